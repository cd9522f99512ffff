// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "raster/bitmap.h"

// Brings a decoded BMP picture into the form in which the system's own loader holds a picture
// for drawing, so that a copy from it takes the colours that the system's copy would take:
//
// - 16-bit pictures are held as 5-5-5 and 32-bit pictures as 8-8-8, whatever masks their file
//   gave; each pixel keeps its colour as far as the held format can show it.
// - A colour table shorter than the depth allows is filled up with black to its full length,
//   so that colours are matched against every entry that a pixel can name.
//
// Every other picture comes back unchanged. Empty when there is no memory for the new pixels.
//
// Only the pictures that are copied from are held so. A picture that is drawn on and written
// back keeps its file's own format, so that its pixels outside what is drawn stay as they were.
std::optional<CBitmap> ToDrawingFormat(CBitmap picture);
