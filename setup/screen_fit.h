// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#include "dials/composition.h"
#include "dials/hand_geometry.h"
#include "wallpaper/desktop_setting.h"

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

enum class CCorner { TopLeft, TopRight, BottomLeft, BottomRight };

// The month dial's corner that puts the strip `margin` pixels from that corner of `area`.
// Empty when the strip and its margins do not fit in the area.
std::optional<CPoint> OriginAtCorner(const CPixelArea& area, CCorner corner, std::int32_t margin,
                                     const CSize (&pictures)[3]);
