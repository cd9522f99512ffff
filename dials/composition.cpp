// SPDX-License-Identifier: MIT
#include "dials/composition.h"

#include "raster/block_copy.h"
#include "raster/line.h"

void CopyDial(CBitmap& wallpaper, const CBitmap& dialPicture, std::int32_t originX,
              std::int32_t originY, CDial dial) {
    const std::optional<CPoint> corner = DialCorner(originX, originY, dial);
    if (corner) {
        BlockCopy(wallpaper, corner->x, corner->y, dialPicture);
    }
}

void DrawHands(CBitmap& wallpaper, std::int32_t originX, std::int32_t originY,
               const CDateFields& date, int dayCount) {
    for (const CDial dial : {CDial::Month, CDial::Day, CDial::Weekday}) {
        const std::optional<CHandSegment> hand =
            HandSegment(originX, originY, dial, HandAngle(dial, date, dayCount));
        if (hand) {
            DrawLine(wallpaper, hand->centre, hand->end, CRgb{0, 0, 0});
        }
    }
}
