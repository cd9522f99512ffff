// SPDX-License-Identifier: MIT
#include "setup/screen_copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "setup/setup_messages.h"

namespace {

// The size that the whole picture is scaled to, at least a pixel a side.
CSize ScaledSize(const CScreenView& view, CSize picture) {
    auto side = [](std::int32_t length, double scale) {
        return static_cast<std::int32_t>(std::max(1.0, std::round(length * scale)));
    };
    return {side(picture.width, view.scaleX), side(picture.height, view.scaleY)};
}

// Where the scaled picture's corner lands: the picture's middle on the screen's middle, the
// half pixel that is left over to the top-left.
std::int64_t Offset(std::int32_t screen, std::int32_t scaled) {
    const std::int64_t spare = std::int64_t{screen} - scaled;
    return spare >= 0 ? spare / 2 : -((-spare + 1) / 2);
}

// The screen-sized picture with the scaled one laid on it; repeated from the top-left corner
// where the desktop tiles it. Both are 24-bit bitmaps, so that the picture's rows go over in
// spans of whole pixels.
std::optional<CBitmap> LayOnScreen(const CBitmap& scaled, CFitMode fit, CSize screen) {
    constexpr std::size_t kPixelBytes = 3;
    std::optional<CBitmap> shown =
        CBitmap::Create(screen.width, screen.height, CPixelFormat::Rgb24(), {});
    if (!shown || scaled.Format() != CPixelFormat::Rgb24()) {
        return std::nullopt;
    }
    const bool tiles = fit == CFitMode::Tile;
    const std::int64_t left = tiles ? 0 : Offset(screen.width, scaled.Width());
    const std::int64_t top = tiles ? 0 : Offset(screen.height, scaled.Height());
    for (std::int32_t y = 0; y < screen.height; ++y) {
        std::int64_t from = y - top;
        if (tiles) {
            from %= scaled.Height();
        } else if (from < 0 || from >= scaled.Height()) {
            continue;
        }
        const std::uint8_t* source = scaled.Row(static_cast<std::int32_t>(from));
        std::uint8_t* target = shown->Row(y);
        // Each span is a run of the screen's columns that shows one run of the picture's.
        for (std::int64_t x = std::max<std::int64_t>(0, left); x < screen.width;) {
            const std::int64_t column = tiles ? x % scaled.Width() : x - left;
            if (column >= scaled.Width()) {
                break;
            }
            const std::int64_t count =
                std::min<std::int64_t>(scaled.Width() - column, screen.width - x);
            std::memcpy(target + std::size_t(x) * kPixelBytes,
                        source + std::size_t(column) * kPixelBytes,
                        std::size_t(count) * kPixelBytes);
            x += count;
        }
    }
    return shown;
}

}  // namespace

CPictureResult DecodeAsShown(const std::string& source, CFitMode fit, CSize screen) {
    if (!IsWithinPictureBound(screen)) {
        return _("the screen is ") + std::to_string(screen.width) + " x " +
               std::to_string(screen.height) + _(" pixels, and the setup makes copies of up to ") +
               std::to_string(kMaxPictureSide) + _(" pixels a side");
    }
    const CPictureResult scaled =
        DecodePictureAt(source, [&](CSize picture) -> std::optional<CSize> {
            const std::optional<CScreenView> view = ViewOnScreen(fit, picture, screen);
            if (!view) {
                return std::nullopt;
            }
            return ScaledSize(*view, picture);
        });
    if (!scaled) {
        return scaled.error();
    }
    std::optional<CBitmap> shown = LayOnScreen(*scaled, fit, screen);
    if (!shown) {
        return std::string(_("a copy of the screen's size cannot be made"));
    }
    return std::move(*shown);
}

CPictureResult DecodeCopy(const std::string& source, CFitMode fit,
                          const std::optional<CSize>& screen) {
    if (screen && fit != CFitMode::Unknown) {
        return DecodeAsShown(source, fit, *screen);
    }
    return DecodePicture(source);
}

bool IsNearOwnSize(const CScreenView& view) {
    auto near = [](double scale) { return scale >= 0.9 && scale <= 1.1; };
    return near(view.scaleX) && near(view.scaleY);
}
