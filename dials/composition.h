// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "dials/date_fields.h"
#include "dials/hand_geometry.h"
#include "raster/bitmap.h"

// The wallpaper may be a part of the picture alone: `corner` is the picture's pixel that the
// bitmap's top-left pixel is. Places are worked out on the whole picture and then moved by
// whole pixels, so that the part held comes out exactly as it would on the whole picture.

// Copies one dial picture onto the wallpaper at its place beside the month dial's corner.
void CopyDial(CBitmap& wallpaper, const CBitmap& dialPicture, std::int32_t originX,
              std::int32_t originY, CDial dial, CPoint corner = {});

// Draws the month, day and weekday hands, in that order, in black over the dials.
void DrawHands(CBitmap& wallpaper, std::int32_t originX, std::int32_t originY,
               const CDateFields& date, int dayCount, CPoint corner = {});

// A part of the picture: the pixels from (left, top) up to but not including (right, bottom).
struct CPixelArea {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    bool Contains(const CPixelArea& other) const {
        return other.left >= left && other.top >= top && other.right <= right &&
               other.bottom <= bottom;
    }
    bool Meets(const CPixelArea& other) const {
        return other.left < right && other.right > left && other.top < bottom && other.bottom > top;
    }
    friend bool operator==(const CPixelArea&, const CPixelArea&) = default;
};

// The width and height of a picture in pixels.
struct CSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const CSize&, const CSize&) = default;
};

// The part of the picture that CopyDial and DrawHands can change with dial pictures of these
// sizes, in the order month, day, weekday.
CPixelArea AreaOfDials(std::int32_t originX, std::int32_t originY, const CSize (&pictures)[3]);
CPixelArea AreaOfDials(std::int32_t originX, std::int32_t originY, const CBitmap& month,
                       const CBitmap& day, const CBitmap& weekday);
