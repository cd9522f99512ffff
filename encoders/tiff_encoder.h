// SPDX-License-Identifier: MIT
#pragma once

#include "files/file_io.h"
#include "raster/bitmap.h"

// Writes a bitmap as a TIFF file in Intel byte order, LZW-compressed, in strips. An indexed
// bitmap keeps its colour table and bit depth (a palette image of 1, 4 or 8 bits); every other
// format becomes 8-bit red, green and blue with horizontal differencing. The rows are
// converted one at a time and go to the sink as they are compressed.
//
// libtiff fills in the header's pointer to the image directory only after the image data,
// which a sink that only goes forward cannot take. So the file is compressed twice: the first
// time only to learn where the directory will be, the second time with that pointer written
// into the header from the start, and checked against what libtiff writes there in the end.
// That costs a second compression but keeps no copy of the picture or of the file in memory.
bool WriteTiff(const CBitmap& bitmap, IByteSink& sink);
