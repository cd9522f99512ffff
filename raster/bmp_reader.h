// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "files/file_io.h"
#include "raster/bitmap.h"

enum class CBmpCompression { None, Rle8, Rle4 };

// What a BMP file's headers say, checked for consistency with the file's size.
struct CBmpLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool bottomUp = true;
    CPixelFormat format;
    std::vector<CRgb> palette;
    CBmpCompression compression = CBmpCompression::None;
    // Where the pixel array starts, and how many bytes of it to read: the whole uncompressed
    // array, or the compressed stream up to the end of the file or as far as any stream that
    // fills the picture can reach, whichever comes first.
    std::uint64_t pixelOffset = 0;
    std::uint64_t pixelBytes = 0;
};

// Every header with its largest colour table fits in this many bytes from the file's start.
inline constexpr std::size_t kBmpHeadBytes = 4096;

// Reads the headers from the first bytes of a file (at most kBmpHeadBytes are looked at) of
// the given total size.
std::optional<CBmpLayout> ParseBmpHeaders(std::span<const std::uint8_t> head,
                                          std::uint64_t fileSize);

// Decodes a whole BMP file held in memory.
std::optional<CBitmap> DecodeBmp(std::span<const std::uint8_t> file);

// Decodes a BMP file from an open file, reading its pixel array straight into the bitmap.
std::optional<CBitmap> LoadBmp(IReadableFile& file);
