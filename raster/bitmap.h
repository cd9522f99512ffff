// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "raster/pixel_memory.h"

struct CRgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const CRgb&, const CRgb&) = default;
};

// How one pixel is stored: 1, 4 and 8 bits index the colour table; 16 and 32 bits hold the
// channels under their masks; 24 bits are blue, green, red bytes.
struct CPixelFormat {
    std::uint16_t bitCount = 24;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;

    static CPixelFormat Indexed(std::uint16_t bitCount) { return {bitCount, 0, 0, 0}; }
    static CPixelFormat Rgb555() { return {16, 0x7C00, 0x03E0, 0x001F}; }
    static CPixelFormat Rgb565() { return {16, 0xF800, 0x07E0, 0x001F}; }
    static CPixelFormat Rgb24() { return {24, 0, 0, 0}; }
    static CPixelFormat Rgb32() { return {32, 0x00FF0000, 0x0000FF00, 0x000000FF}; }

    bool IsIndexed() const { return bitCount <= 8; }
    friend bool operator==(const CPixelFormat&, const CPixelFormat&) = default;
};

// A raster image in its own pixel format. Rows are kept in the order and with the padding of a
// BMP file's pixel array, so that a file's pixels load and save without being rearranged.
class CBitmap {
public:
    // The one place where sizes and formats are checked before any memory is taken: the format
    // must be one of those above with masks that are non-empty, contiguous and disjoint, an
    // indexed format needs 1 to 2^bitCount colours, and the pixels may take at most
    // kMaxPixelBytes. The pixels start out as zero bytes.
    static std::optional<CBitmap> Create(std::int32_t width, std::int32_t height,
                                         const CPixelFormat& format, std::vector<CRgb> palette,
                                         bool bottomUp = true);

    static constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{1} << 30;

    // The row size of a BMP pixel array: whole 32-bit words. Empty on overflow.
    static std::optional<std::uint64_t> StrideFor(std::int64_t width, std::uint16_t bitCount);

    // The size of the pixels of a bitmap: whole rows of StrideFor. Empty for a width or height
    // below 1, and for more than kMaxPixelBytes.
    static std::optional<std::uint64_t> PixelBytesFor(std::int64_t width, std::int64_t height,
                                                      std::uint16_t bitCount);

    // Whether the masks of a 16- or 32-bit format are non-empty, contiguous, disjoint and
    // within the pixel's bits, as Create asks of them.
    static bool HasValidMasks(const CPixelFormat& format);

    std::int32_t Width() const { return m_nWidth; }
    std::int32_t Height() const { return m_nHeight; }
    const CPixelFormat& Format() const { return m_format; }
    std::span<const CRgb> Palette() const { return m_palette; }
    std::size_t Stride() const { return m_nStride; }
    bool IsBottomUp() const { return m_bBottomUp; }

    // All rows, in storage order (bottom row first when bottom-up), padding included.
    std::span<std::uint8_t> Pixels() { return {m_pixels.Data(), m_pixels.Size()}; }
    std::span<const std::uint8_t> Pixels() const { return {m_pixels.Data(), m_pixels.Size()}; }

    // Row y counted from the top of the picture.
    std::uint8_t* Row(std::int32_t y);
    const std::uint8_t* Row(std::int32_t y) const;

    // The stored value of a pixel (a colour index, or the packed channels) and its colour.
    // Coordinates must lie inside the bitmap.
    std::uint32_t RawPixel(std::int32_t x, std::int32_t y) const;
    void SetRawPixel(std::int32_t x, std::int32_t y, std::uint32_t raw);
    CRgb ColourOf(std::uint32_t raw) const;
    // The stored value that shows a colour best: the nearest colour of the table, or the
    // channels cut to the bits the format has.
    std::uint32_t RawOf(const CRgb& colour) const;

    CRgb Pixel(std::int32_t x, std::int32_t y) const { return ColourOf(RawPixel(x, y)); }
    void SetPixel(std::int32_t x, std::int32_t y, const CRgb& colour) {
        SetRawPixel(x, y, RawOf(colour));
    }

private:
    CBitmap(std::int32_t width, std::int32_t height, const CPixelFormat& format,
            std::vector<CRgb> palette, bool bottomUp, std::size_t stride, CPixelMemory pixels)
        : m_nWidth(width),
          m_nHeight(height),
          m_format(format),
          m_palette(std::move(palette)),
          m_bBottomUp(bottomUp),
          m_nStride(stride),
          m_pixels(std::move(pixels)) {}

    std::int32_t m_nWidth;
    std::int32_t m_nHeight;
    CPixelFormat m_format;
    std::vector<CRgb> m_palette;
    bool m_bBottomUp;
    std::size_t m_nStride;
    CPixelMemory m_pixels;
};
