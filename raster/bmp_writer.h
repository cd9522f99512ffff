// SPDX-License-Identifier: MIT
#pragma once

#include "files/file_io.h"
#include "raster/bitmap.h"

// Writes a bitmap as a BMP file in its own pixel format: a plain info header, the masks where
// they are not the format's defaults, the colour table, and the rows bottom-up. The rows go to
// the sink straight from the bitmap, without a second copy of the picture.
bool WriteBmp(const CBitmap& bitmap, IByteSink& sink);
