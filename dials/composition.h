#pragma once

#include <cstdint>

#include "dials/date_fields.h"
#include "dials/hand_geometry.h"
#include "raster/bitmap.h"

// The wallpaper may be some rows of the picture alone: `firstRow` is the picture's row that the
// bitmap's top row is. Places are worked out on the whole picture and then moved by whole rows,
// so that the rows held come out exactly as they would on the whole picture.

// Copies one dial picture onto the wallpaper at its place beside the month dial's corner.
void CopyDial(CBitmap& wallpaper, const CBitmap& dialPicture, std::int32_t originX,
              std::int32_t originY, CDial dial, std::int32_t firstRow = 0);

// Draws the month, day and weekday hands, in that order, in black over the dials.
void DrawHands(CBitmap& wallpaper, std::int32_t originX, std::int32_t originY,
               const CDateFields& date, int dayCount, std::int32_t firstRow = 0);

// The rows of the picture, counted from the top, that CopyDial and DrawHands can change, from
// `first` up to but not including `end`, for dial pictures at most `tallestDial` rows high.
struct CRowSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
};
CRowSpan RowsOfDials(std::int32_t originY, std::int32_t tallestDial);
