// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

#include "raster/bitmap.h"

// The colour table that a file of an indexed bitmap needs: the bitmap's own table, extended
// with black so that it names every index a pixel holds and has at least `minimumSize`
// entries. A BMP colour table may be shorter than the pixels' indices reach, and such pixels
// show black; most other formats reject an index past the end of their table instead.
std::vector<CRgb> ColourTableForFile(const CBitmap& bitmap, std::size_t minimumSize);
