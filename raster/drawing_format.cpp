// SPDX-License-Identifier: MIT
#include "raster/drawing_format.h"

#include <cstring>
#include <utility>

namespace {

// Rebuilds a picture only where its masks or colour table differ from the form used for drawing.
// HeldFormat names the format to convert to, or nothing if the present one will do;
// ToDrawingFormat then converts the pixels, fills up a short colour table or passes the picture
// through.
std::optional<CPixelFormat> HeldFormat(const CPixelFormat& format) {
    if (format.bitCount == 16 && format != CPixelFormat::Rgb555()) {
        return CPixelFormat::Rgb555();
    }
    if (format.bitCount == 32 && format != CPixelFormat::Rgb32()) {
        return CPixelFormat::Rgb32();
    }
    return std::nullopt;
}

// Expects a table no longer than the depth allows, since resize would cut a longer one. A 4-bit
// picture with 10 colours gets 6 black entries.
std::optional<CBitmap> WithFullColourTable(const CBitmap& picture) {
    std::vector<CRgb> palette(picture.Palette().begin(), picture.Palette().end());
    palette.resize(std::size_t{1} << picture.Format().bitCount, CRgb{});
    std::optional<CBitmap> held =
        CBitmap::Create(picture.Width(), picture.Height(), picture.Format(), std::move(palette),
                        picture.IsBottomUp());
    if (held) {
        // The same format, size and row order: the stored values carry over byte for byte.
        std::memcpy(held->Pixels().data(), picture.Pixels().data(), picture.Pixels().size());
    }
    return held;
}

// Goes through each pixel's colour, because the stored bits mean something else under other masks.
// The target has no colour table, as both held formats are direct colour.
std::optional<CBitmap> Converted(const CBitmap& picture, const CPixelFormat& format) {
    std::optional<CBitmap> held =
        CBitmap::Create(picture.Width(), picture.Height(), format, {}, picture.IsBottomUp());
    if (!held) {
        return std::nullopt;
    }
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            held->SetPixel(x, y, picture.Pixel(x, y));
        }
    }
    return held;
}

}  // namespace

std::optional<CBitmap> ToDrawingFormat(CBitmap picture) {
    const CPixelFormat& format = picture.Format();
    if (const std::optional<CPixelFormat> held = HeldFormat(format)) {
        return Converted(picture, *held);
    }
    if (format.IsIndexed() && picture.Palette().size() < (std::size_t{1} << format.bitCount)) {
        return WithFullColourTable(picture);
    }
    // The parameter is the function's own, so returning it moves it into the result.
    return picture;
}
