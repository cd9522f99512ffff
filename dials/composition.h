// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "dials/date_fields.h"
#include "dials/hand_geometry.h"
#include "raster/bitmap.h"

// Copies one dial picture onto the wallpaper at its place beside the month dial's corner.
void CopyDial(CBitmap& wallpaper, const CBitmap& dialPicture, std::int32_t originX,
              std::int32_t originY, CDial dial);

// Draws the month, day and weekday hands, in that order, in black over the dials.
void DrawHands(CBitmap& wallpaper, std::int32_t originX, std::int32_t originY,
               const CDateFields& date, int dayCount);
