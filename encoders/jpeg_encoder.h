// SPDX-License-Identifier: MIT
#pragma once

#include "files/file_io.h"
#include "raster/bitmap.h"

// The quality a JPEG file is written with: the default of the platform encoders whose format
// list this system follows.
inline constexpr int kJpegQuality = 75;

// Writes a bitmap as a baseline JPEG file of red, green and blue at kJpegQuality, through a
// destination of the library's kind that hands each filled block of output to the sink. Rows
// of 24 bits, or 32 bits with the default masks, go to the library as they are; others are
// converted one at a time.
bool WriteJpeg(const CBitmap& bitmap, IByteSink& sink);
