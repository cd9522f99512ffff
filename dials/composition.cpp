#include "dials/composition.h"

#include <algorithm>

#include "raster/block_copy.h"
#include "raster/line.h"

namespace {

void DrawHand(CBitmap& wallpaper, std::int32_t originX, std::int32_t originY, CDial dial,
              double angle, std::int32_t firstRow) {
    const std::optional<CPoint> centre = DialCentre(originX, originY, dial);
    if (!centre) {
        return;
    }
    const std::optional<CPoint> end =
        HandEndPoint(static_cast<std::int32_t>(centre->x), static_cast<std::int32_t>(centre->y),
                     angle, kHandLength);
    if (!end) {
        return;
    }
    DrawLine(wallpaper, {centre->x, centre->y - firstRow}, {end->x, end->y - firstRow},
             CRgb{0, 0, 0});
}

}  // namespace

void CopyDial(CBitmap& wallpaper, const CBitmap& dialPicture, std::int32_t originX,
              std::int32_t originY, CDial dial, std::int32_t firstRow) {
    const std::optional<CPoint> corner = DialCorner(originX, originY, dial);
    if (corner) {
        BlockCopy(wallpaper, corner->x, corner->y - firstRow, dialPicture);
    }
}

void DrawHands(CBitmap& wallpaper, std::int32_t originX, std::int32_t originY,
               const CDateFields& date, int dayCount, std::int32_t firstRow) {
    DrawHand(wallpaper, originX, originY, CDial::Month, MonthHandAngle(date.month), firstRow);
    DrawHand(wallpaper, originX, originY, CDial::Day, DayHandAngle(date.day, dayCount), firstRow);
    DrawHand(wallpaper, originX, originY, CDial::Weekday, WeekdayHandAngle(date.weekday), firstRow);
}

CRowSpan RowsOfDials(std::int32_t originY, std::int32_t tallestDial) {
    // Every dial picture has its top at the origin's row; a hand runs from its centre, half a
    // dial down, at most its length up or down.
    const std::int64_t handsEnd = std::int64_t{kDialCentreOffset} + kHandLength + 1;
    return {originY, std::int64_t{originY} + std::max<std::int64_t>(tallestDial, handsEnd)};
}
