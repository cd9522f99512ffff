// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

// The orientation that an EXIF block (the body of a JPEG's APP1 segment, from "Exif" on) gives
// its picture, 1 (upright) to 8; 1 where the block names none, names another value, or is cut
// short: a damaged block turns nothing.
int ExifOrientation(std::span<const std::uint8_t> block);

// Whether a picture of that orientation is shown with its width and height swapped.
bool OrientationSwapsSides(int orientation);
