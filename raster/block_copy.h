// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "raster/bitmap.h"

// Copies the whole source picture onto the target with its top-left corner at (x, y). What
// falls outside the target is clipped away; every copied pixel replaces the one under it, its
// colour converted to the target's format where the formats differ.
void BlockCopy(CBitmap& target, std::int64_t x, std::int64_t y, const CBitmap& source);
