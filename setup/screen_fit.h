// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#include "dials/hand_geometry.h"
#include "wallpaper/desktop_setting.h"

struct CSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A rectangle of whole pixels, left and top inside it, right and bottom just past it.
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
};

// Where the desktop puts the picture on the screen: a picture pixel (x, y) lands at
// (x * scaleX + offsetX, y * scaleY + offsetY); and the whole picture pixels that the screen
// shows.
struct CScreenView {
    double scaleX = 1;
    double scaleY = 1;
    double offsetX = 0;
    double offsetY = 0;
    CPixelArea shown;
};

// How a desktop that fits pictures this way shows this picture on a screen of this size.
// Empty for a mode we cannot tell or sizes that are not pictures.
std::optional<CScreenView> ViewOnScreen(CFitMode fit, CSize picture, CSize screen);

// The area of the screen that a part of the picture covers, to the pixel that it touches.
CPixelArea OnScreen(const CScreenView& view, const CPixelArea& onPicture);

// The area that the three dials and their hands cover for the month dial's corner at `origin`,
// with the dial pictures of these sizes, in the order month, day, weekday.
CPixelArea DialStrip(CPoint origin, const CSize (&pictures)[3]);

enum class CCorner { TopLeft, TopRight, BottomLeft, BottomRight };

// The month dial's corner that puts the strip `margin` pixels from that corner of `area`.
// Empty when the strip and its margins do not fit in the area.
std::optional<CPoint> OriginAtCorner(const CPixelArea& area, CCorner corner, std::int32_t margin,
                                     const CSize (&pictures)[3]);
