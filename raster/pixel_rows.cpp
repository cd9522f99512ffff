// SPDX-License-Identifier: MIT
#include "raster/pixel_rows.h"

// Converts one bitmap row into packed RGB samples or index bytes, in a buffer that the caller must
// size: at least three bytes per pixel for colours, one for indices. HasBgrRows decides between
// copying the stored bytes and asking the bitmap for each pixel's colour.
void ReadRgbRow(const CBitmap& bitmap, std::int32_t y, std::span<std::uint8_t> rgb) {
    const std::uint8_t* row = bitmap.Row(y);
    const auto width = static_cast<std::size_t>(bitmap.Width());
    const CPixelFormat& format = bitmap.Format();
    // The two common formats are copied byte by byte; the per-pixel path below would give the
    // same samples, several times slower.
    if (HasBgrRows(bitmap)) {
        // 3 bytes for 24 bits, 4 for 32, where the fourth byte is skipped.
        const std::size_t step = format.bitCount / 8;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + x * step;
            rgb[3 * x] = pixel[2];
            rgb[3 * x + 1] = pixel[1];
            rgb[3 * x + 2] = pixel[0];
        }
        return;
    }
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
        const CRgb colour = bitmap.Pixel(x, y);
        const auto at = 3 * static_cast<std::size_t>(x);
        rgb[at] = colour.r;
        rgb[at + 1] = colour.g;
        rgb[at + 2] = colour.b;
    }
}

void ReadIndexRow(const CBitmap& bitmap, std::int32_t y, std::span<std::uint8_t> indices) {
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
        // The cast keeps the low eight bits, so an index must fit in a byte.
        indices[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(bitmap.RawPixel(x, y));
    }
}

bool HasBgrRows(const CBitmap& bitmap) {
    const CPixelFormat& format = bitmap.Format();
    return format == CPixelFormat::Rgb24() || format == CPixelFormat::Rgb32();
}
