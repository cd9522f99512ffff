#include "raster/line.h"

#include <cstdlib>

void DrawLine(CBitmap& bitmap, CPoint from, CPoint to, const CRgb& colour) {
    const std::uint32_t raw = bitmap.RawOf(colour);
    const std::int64_t dx = std::llabs(to.x - from.x);
    const std::int64_t dy = std::llabs(to.y - from.y);
    const std::int64_t sx = to.x < from.x ? -1 : 1;
    const std::int64_t sy = to.y < from.y ? -1 : 1;
    const bool xMajor = dx >= dy;
    const std::int64_t major = xMajor ? dx : dy;
    const std::int64_t minor = xMajor ? dy : dx;
    // Bresenham's error term, doubled so that it stays integral.
    std::int64_t error = 2 * minor - major;
    std::int64_t x = from.x;
    std::int64_t y = from.y;
    for (std::int64_t step = 0; step < major; ++step) {
        if (x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height()) {
            bitmap.SetRawPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), raw);
        }
        if (error > 0) {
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
