#include "dials/composition.h"

#include "raster/block_copy.h"
#include "raster/line.h"

namespace {

void DrawHand(CBitmap& wallpaper, std::int32_t originX, std::int32_t originY, CDial dial,
              double angle) {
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
    DrawLine(wallpaper, *centre, *end, CRgb{0, 0, 0});
}

}  // namespace

void CopyDial(CBitmap& wallpaper, const CBitmap& dialPicture, std::int32_t originX,
              std::int32_t originY, CDial dial) {
    const std::optional<CPoint> corner = DialCorner(originX, originY, dial);
    if (corner) {
        BlockCopy(wallpaper, corner->x, corner->y, dialPicture);
    }
}

void DrawHands(CBitmap& wallpaper, std::int32_t originX, std::int32_t originY,
               const CDateFields& date, int dayCount) {
    DrawHand(wallpaper, originX, originY, CDial::Month, MonthHandAngle(date.month));
    DrawHand(wallpaper, originX, originY, CDial::Day, DayHandAngle(date.day, dayCount));
    DrawHand(wallpaper, originX, originY, CDial::Weekday, WeekdayHandAngle(date.weekday));
}
