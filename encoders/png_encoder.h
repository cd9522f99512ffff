// SPDX-License-Identifier: MIT
#pragma once

#include "files/file_io.h"
#include "raster/bitmap.h"

// Writes a bitmap as a PNG file. An indexed bitmap keeps its colour table and its bit depth
// (1, 4 or 8 bits per pixel); every other format becomes 8-bit red, green and blue, with the
// significant bits of a 16-bit format recorded. The rows go to the sink as they are
// compressed, converted one at a time where the library cannot take them as they are.
bool WritePng(const CBitmap& bitmap, IByteSink& sink);
