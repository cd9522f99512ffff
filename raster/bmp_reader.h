// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "files/file_io.h"
#include "files/result.h"
#include "raster/bitmap.h"

enum class CBmpCompression { None, Rle8, Rle4 };

// Why a BMP file was refused: the first thing found wrong in it, looked at from its start.
enum class CBmpError {
    ReadFailed,         // The system could not read the file.
    NotBmp,             // No "BM" signature.
    HeaderCut,          // The headers, masks or colour table end before they say they do.
    UnknownHeader,      // An info header of a size that no BMP header has.
    BadDimensions,      // A width or height of zero, or one that cannot be turned positive.
    BadPlanes,          // A plane count other than 1.
    BadBitCount,        // A bit count that no BMP pixel has.
    BadCompression,     // A compression unknown, or unfit for the bit count or the row order.
    BadMasks,           // Bit-field masks that are empty, overlap, have gaps or leave the pixel.
    BadColourTable,     // More colours than the pixels can index.
    BadPixelOffset,     // Pixels that start inside the headers or past the end of the file.
    TooLarge,           // More pixels than a bitmap may hold.
    PixelsCut,          // A file that ends before its pixel array does.
    RunOutsidePicture,  // A run-length code that leaves the picture.
    RunsCut,            // A run-length stream that stops in a code or before the picture ends.
    OutOfMemory,        // No memory for the pixels.
};

// What a reason says, in a few words.
const char* BmpErrorName(CBmpError error);

// What the reader gives: a value, or the reason why there is none.
template <typename T>
using CBmpResult = CResult<T, CBmpError>;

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
// the given total size. Every check of a size is made here, so that nothing is allocated for a
// file that cannot be read.
CBmpResult<CBmpLayout> ParseBmpHeaders(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// Reads the headers and the colour table of a BMP file, and nothing of its pixels.
CBmpResult<CBmpLayout> ReadBmpLayout(IReadableFile& file);

// Reads a part of an uncompressed BMP file straight into a bitmap of its own with the file's
// format, colour table and row order: `width` pixels of `height` rows from (left, top),
// counted from the top-left corner of the picture. The part must lie inside the picture, and
// its left edge at a whole byte of the file's rows. Whole rows come with one read.
CBmpResult<CBitmap> LoadBmpArea(IReadableFile& file, const CBmpLayout& layout, std::int32_t left,
                                std::int32_t top, std::int32_t width, std::int32_t height);

// Where a row of an uncompressed BMP file starts in the file, for row y counted from the top.
std::uint64_t BmpRowOffset(const CBmpLayout& layout, std::int32_t y);

// Reads a BMP file, on disk or held in memory (files/span_file.h), reading an uncompressed
// pixel array straight into the bitmap.
CBmpResult<CBitmap> LoadBmp(IReadableFile& file);
