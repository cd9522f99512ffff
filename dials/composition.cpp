// SPDX-License-Identifier: MIT
#include "dials/composition.h"

#include <algorithm>

#include "raster/block_copy.h"
#include "raster/line.h"

// Puts dial pictures and hands onto a wallpaper bitmap and works out which pixels they can touch.
// Positions come from the hand geometry in 64-bit coordinates of the whole picture, and the corner
// is subtracted only at the drawing call. A dial or hand that has no position is skipped without
// an error, so the others are still drawn.
void CopyDial(CBitmap& wallpaper, const CBitmap& dialPicture, std::int32_t originX,
              std::int32_t originY, CDial dial, CPoint corner) {
    const std::optional<CPoint> dialCorner = DialCorner(originX, originY, dial);
    if (dialCorner) {
        BlockCopy(wallpaper, dialCorner->x - corner.x, dialCorner->y - corner.y, dialPicture);
    }
}

void DrawHands(CBitmap& wallpaper, std::int32_t originX, std::int32_t originY,
               const CDateFields& date, int dayCount, CPoint corner) {
    for (const CDial dial : {CDial::Month, CDial::Day, CDial::Weekday}) {
        const std::optional<CHandSegment> hand =
            HandSegment(originX, originY, dial, HandAngle(dial, date, dayCount));
        if (hand) {
            // The corner comes off after the end point was truncated. With a centre at x = 43,
            // June's hand ends at 42.9999994, cut to 42, so a corner at 100 gives -58; moved
            // first, -57.0000006 would be cut to -57.
            DrawLine(wallpaper, {hand->centre.x - corner.x, hand->centre.y - corner.y},
                     {hand->end.x - corner.x, hand->end.y - corner.y}, CRgb{0, 0, 0});
        }
    }
}

CPixelArea AreaOfDials(std::int32_t originX, std::int32_t originY, const CSize (&pictures)[3]) {
    // A hand runs from its dial's centre at most its length in any direction; the last one
    // ends furthest right and furthest down.
    const std::int64_t handsRight =
        2 * std::int64_t{kDialPitch} + kDialCentreOffset + kHandLength + 1;
    // The final 1 is there because right and bottom are exclusive: 43 + 25 + 1 = 69 rows, and 172
    // + 43 + 25 + 1 = 241 columns.
    const std::int64_t handsBottom = std::int64_t{kDialCentreOffset} + kHandLength + 1;
    // Every dial picture has its top-left corner one pitch right of the one before it.
    const std::int64_t right = std::max({handsRight, std::int64_t{pictures[0].width},
                                         kDialPitch + std::int64_t{pictures[1].width},
                                         2 * kDialPitch + std::int64_t{pictures[2].width}});
    const std::int64_t bottom =
        std::max({handsBottom, std::int64_t{pictures[0].height}, std::int64_t{pictures[1].height},
                  std::int64_t{pictures[2].height}});
    return {originX, originY, originX + right, originY + bottom};
}

CPixelArea AreaOfDials(std::int32_t originX, std::int32_t originY, const CBitmap& month,
                       const CBitmap& day, const CBitmap& weekday) {
    const CSize sizes[3] = {{month.Width(), month.Height()},
                            {day.Width(), day.Height()},
                            {weekday.Width(), weekday.Height()}};
    return AreaOfDials(originX, originY, sizes);
}
