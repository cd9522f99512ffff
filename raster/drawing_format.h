// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>

#include "raster/bitmap.h"

// Brings a decoded BMP picture into the form in which the system's own loader holds a picture
// for drawing, so that copies and lines work on the same stored values as they would there:
//
// - 16-bit pictures are held as 5-5-5 and 32-bit pictures as 8-8-8, whatever masks their file
//   gave; each pixel keeps its colour as far as the held format can show it.
// - A colour table shorter than the depth allows is filled up with black to its full length,
//   so that colours are matched against every entry that a pixel can name.
//
// Every other picture comes back unchanged. Empty when there is no memory for the new pixels.
std::optional<CBitmap> ToDrawingFormat(CBitmap picture);

// Whether a picture of this format and this many colours comes back from ToDrawingFormat as it
// is.
bool IsHeldForDrawingAsItIs(const CPixelFormat& format, std::size_t paletteSize);
