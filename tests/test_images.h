// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "raster/bitmap.h"
#include "tests/test_files.h"

// A picture as plain colours, rows from the top, for comparing decoded bitmaps with reference
// renderings.
struct CRgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<CRgb> pixels;

    const CRgb& At(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Reads a PNG file of any colour type and depth as 8-bit RGB.
std::optional<CRgbImage> ReadPngRgb(const std::string& path);

// The fields of a small BMP file, each written as given, so that a test can start from a valid
// file and break exactly one field. Sizes and offsets that are left empty are computed from
// the other fields, which keeps a fixture consistent unless a test says otherwise.
struct CBmpFixture {
    std::array<char, 2> magic = {'B', 'M'};
    // bfSize; the real length of the file when empty.
    std::optional<std::uint32_t> fileSizeField;
    // bfOffBits; right after the colour table when empty.
    std::optional<std::uint32_t> pixelOffset;
    // 12 writes the OS/2 core header (16-bit sizes, 3-byte colour entries); 40, 52, 56, 108 and
    // 124 write the Windows headers.
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    // biClrUsed; the number of palette entries when empty.
    std::optional<std::uint32_t> colorsUsed;
    // Red, green, blue and alpha masks. Headers of 52 bytes and more hold them (alpha from 56
    // bytes on); after a 40-byte header the first three follow it when the compression is
    // bit fields.
    std::array<std::uint32_t, 4> masks = {0, 0, 0, 0};
    std::vector<CRgb> palette;
    // Written at the pixel offset, after any gap up to it.
    std::vector<std::uint8_t> pixels;
};

inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitFields = 3;

std::vector<std::uint8_t> BuildBmp(const CBmpFixture& fixture);

// Packs stored pixel values (colour indices or packed channels) into a BMP pixel array: rows
// padded to 32 bits, sub-byte pixels from the high bits down, multi-byte pixels little-endian.
// `rawAt` is asked for pixels by their place counted from the top of the picture.
std::vector<std::uint8_t> PackPixelRows(
    std::int32_t width, std::int32_t height, std::uint16_t bitCount, bool bottomUp,
    const std::function<std::uint32_t(std::int32_t x, std::int32_t y)>& rawAt);
