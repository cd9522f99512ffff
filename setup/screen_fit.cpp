// SPDX-License-Identifier: MIT
#include "setup/screen_fit.h"

#include <algorithm>
#include <cmath>

namespace {

// The whole pixels of [0, length) that lie in [from, to).
std::pair<std::int64_t, std::int64_t> WholePixels(double from, double to, std::int32_t length) {
    // A hair of slack keeps a picture that fits exactly from losing its last row to rounding.
    constexpr double kSlack = 1e-9;
    // Rounding the start up and the end down leaves out pixels that are only partly inside: 0.4 to
    // 9.6 gives [1, 9).
    const auto first = static_cast<std::int64_t>(std::ceil(from - kSlack));
    const auto last = static_cast<std::int64_t>(std::floor(to + kSlack));
    // Where the picture is smaller than the screen, the range runs past both of its ends, so it is
    // cut back to the pixels that exist.
    return {std::clamp<std::int64_t>(first, 0, length), std::clamp<std::int64_t>(last, 0, length)};
}

}  // namespace

std::optional<CScreenView> ViewOnScreen(CFitMode fit, CSize picture, CSize screen) {
    // Positive sizes keep both ratios finite and above zero, which matters because the scales are
    // divisors further down.
    if (picture.width <= 0 || picture.height <= 0 || screen.width <= 0 || screen.height <= 0) {
        return std::nullopt;
    }
    const double ratioX = double(screen.width) / picture.width;
    const double ratioY = double(screen.height) / picture.height;
    CScreenView view;
    switch (fit) {
        case CFitMode::Zoom:
        case CFitMode::Span:
            // The larger ratio covers the screen and lets the other axis overflow: 1000 x 1000 on
            // 1920 x 1080 scales by 1.92, which makes offsetY -420 and leaves rows 219 to 781
            // wholly shown.
            view.scaleX = view.scaleY = std::max(ratioX, ratioY);
            break;
        case CFitMode::Fit:
            // The smaller ratio keeps the whole picture visible: the same square scales by 1.08
            // and gets an offsetX of 420.
            view.scaleX = view.scaleY = std::min(ratioX, ratioY);
            break;
        case CFitMode::Stretch:
            view.scaleX = ratioX;
            view.scaleY = ratioY;
            break;
        case CFitMode::Centre:
            // The scales keep their default of 1; only the offsets are still to be worked out.
            break;
        case CFitMode::Tile: {
            // The first copy sits in the top-left corner; the others repeat it.
            const auto [right, bottom] = std::pair(std::min(picture.width, screen.width),
                                                   std::min(picture.height, screen.height));
            // Returns before the centring below, so the offsets stay 0 and the area describes the
            // first copy alone.
            view.shown = {0, 0, right, bottom};
            return view;
        }
        case CFitMode::Unknown:
            return std::nullopt;
    }
    // Every other mode puts the picture's middle on the screen's middle.
    view.offsetX = (screen.width - picture.width * view.scaleX) / 2;
    view.offsetY = (screen.height - picture.height * view.scaleY) / 2;
    // The screen's edges, 0 and its size, are taken back into picture pixels by undoing the scale
    // and offset.
    const auto [left, right] = WholePixels(
        -view.offsetX / view.scaleX, (screen.width - view.offsetX) / view.scaleX, picture.width);
    const auto [top, bottom] = WholePixels(
        -view.offsetY / view.scaleY, (screen.height - view.offsetY) / view.scaleY, picture.height);
    view.shown = {left, top, right, bottom};
    return view;
}

// Rounds outwards, the opposite of WholePixels: at scale 1.5 and offset 0, columns [1, 3) cover
// 1.5 to 4.5 and become [1, 5). The result is not cut to the screen.
CPixelArea OnScreen(const CScreenView& view, const CPixelArea& onPicture) {
    auto at = [](std::int64_t position, double scale, double offset, double (*round)(double)) {
        return static_cast<std::int64_t>(round(static_cast<double>(position) * scale + offset));
    };
    return {at(onPicture.left, view.scaleX, view.offsetX, std::floor),
            at(onPicture.top, view.scaleY, view.offsetY, std::floor),
            at(onPicture.right, view.scaleX, view.offsetX, std::ceil),
            at(onPicture.bottom, view.scaleY, view.offsetY, std::ceil)};
}

std::optional<CPoint> OriginAtCorner(const CPixelArea& area, CCorner corner, std::int32_t margin,
                                     const CSize (&pictures)[3]) {
    // Laid out from (0, 0), the strip's edges are distances from the origin, so subtracting them
    // below turns an edge's place into the origin's.
    const CPixelArea strip = AreaOfDials(0, 0, pictures);
    const std::int64_t width = strip.right - strip.left;
    const std::int64_t height = strip.bottom - strip.top;
    // The margin is widened before it is doubled so that the product cannot overflow 32 bits. An
    // exact fit is accepted.
    if (area.right - area.left < width + 2 * std::int64_t{margin} ||
        area.bottom - area.top < height + 2 * std::int64_t{margin}) {
        return std::nullopt;
    }
    const bool left = corner == CCorner::TopLeft || corner == CCorner::BottomLeft;
    const bool top = corner == CCorner::TopLeft || corner == CCorner::TopRight;
    // With area.right 1920, margin 20 and strip.right 300, x is 1600 and the strip ends at 1900.
    return CPoint{left ? area.left + margin - strip.left : area.right - margin - strip.right,
                  top ? area.top + margin - strip.top : area.bottom - margin - strip.bottom};
}
