// SPDX-License-Identifier: MIT
#include "raster/line.h"

#include <cstdlib>

namespace {

// Where the line passes exactly halfway between two pixels, the system's own lines take the
// pixel one step further along the minor axis in some directions and not in others: lines that
// head up or run flat take it when they go left, or go right along a longer x axis; lines that
// head down take it when they go left or straight down along a longer y axis. Matching that rule
// makes our hands the very pixels that the desktop's own drawing would set.
bool StepsMinorOnTies(std::int64_t dx, std::int64_t dy, bool xMajor) {
    if (dy <= 0) {
        return dx < 0 || xMajor;
    }
    return dx <= 0 && !xMajor;
}

// The stored value that the pen draws with, as the system's own pen takes it. A two-colour
// picture that holds the pen's colour takes that entry; otherwise the white background takes its
// nearest entry and the pen the other one. Other pictures take the nearest colour they can show,
// and so does a one-bit picture whose table has a single colour: that colour is all it can show.
std::uint32_t PenValue(const CBitmap& bitmap, const CRgb& colour) {
    if (bitmap.Format().bitCount != 1 || bitmap.Palette().size() < 2) {
        return bitmap.RawOf(colour);
    }
    for (std::uint32_t index = 0; index < 2; ++index) {
        if (bitmap.ColourOf(index) == colour) {
            return index;
        }
    }
    constexpr CRgb kBackground{255, 255, 255};
    return colour == kBackground ? bitmap.RawOf(kBackground) : 1 - bitmap.RawOf(kBackground);
}

}  // namespace

void DrawLine(CBitmap& bitmap, CPoint from, CPoint to, const CRgb& colour) {
    const std::uint32_t raw = PenValue(bitmap, colour);
    const std::int64_t dx = to.x - from.x;
    const std::int64_t dy = to.y - from.y;
    const std::int64_t sx = dx < 0 ? -1 : 1;
    const std::int64_t sy = dy < 0 ? -1 : 1;
    // A diagonal counts as steep; either way each of its steps moves along both axes.
    const bool xMajor = std::llabs(dx) > std::llabs(dy);
    const std::int64_t major = xMajor ? std::llabs(dx) : std::llabs(dy);
    const std::int64_t minor = xMajor ? std::llabs(dy) : std::llabs(dx);
    const std::int64_t tieBias = StepsMinorOnTies(dx, dy, xMajor) ? 1 : 0;
    // Bresenham's error term, doubled so that it stays integral.
    std::int64_t error = 2 * minor - major;
    std::int64_t x = from.x;
    std::int64_t y = from.y;
    for (std::int64_t step = 0; step < major; ++step) {
        if (x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height()) {
            bitmap.SetRawPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), raw);
        }
        if (error + tieBias > 0) {
            if (xMajor) {
                y += sy;
            } else {
                x += sx;
            }
            error -= 2 * major;
        }
        error += 2 * minor;
        if (xMajor) {
            x += sx;
        } else {
            y += sy;
        }
    }
}
