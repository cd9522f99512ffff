// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "raster/bitmap.h"

struct CPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const CPoint&, const CPoint&) = default;
};

// Draws a solid line one pixel wide from `from` towards `to`: the start pixel is set, the end
// pixel is not, so that lines joined end to start set each pixel once. Pixels outside the
// bitmap are clipped away.
void DrawLine(CBitmap& bitmap, CPoint from, CPoint to, const CRgb& colour);
