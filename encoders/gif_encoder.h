// SPDX-License-Identifier: MIT
#pragma once

#include "files/file_io.h"
#include "raster/bitmap.h"

// Writes a bitmap as a GIF file, one image without transparency or interlacing. An indexed
// bitmap keeps its colour table (extended with black to a power of two, as the format needs);
// every other bitmap goes through the fixed table of gif_palette.h, each pixel taking its
// nearest colour there, without dithering. The rows go to the sink as they are compressed.
// A picture wider or taller than 65535 pixels, the format's limit, is not written.
bool WriteGif(const CBitmap& bitmap, IByteSink& sink);
