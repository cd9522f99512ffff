// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "raster/bitmap.h"

// The fixed colour table that a GIF file of a bitmap without a colour table of its own gets:
// the 216 colours of a 6 x 6 x 6 cube (each channel 0, 51, 102, 153, 204 or 255) at the
// indices red * 36 + green * 6 + blue, then 40 greys that fill the gaps between the cube's six
// greys, so that black, white and 46 evenly spaced greys (every 17/3 of a level) are exact.
// A fixed table keeps the write to one pass over the picture, and the cube keeps black (the
// hands' colour), white and the primaries exact.
const std::array<CRgb, 256>& FixedGifPalette();

// The index of a colour of the fixed table nearest to `colour` in red, green, blue space.
std::uint8_t NearestFixedGifIndex(const CRgb& colour);
