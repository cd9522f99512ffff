// SPDX-License-Identifier: MIT
#include "raster/bmp_reader.h"

#include <algorithm>
#include <cstring>

#include "raster/byte_cursor.h"

namespace {

constexpr std::uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

bool IsKnownInfoHeaderSize(std::uint32_t size) {
    // BITMAPINFOHEADER and its V2, V3, V4 and V5 successors.
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

std::optional<CPixelFormat> FormatFor(std::uint16_t bitCount, std::uint32_t compression,
                                      std::uint32_t redMask, std::uint32_t greenMask,
                                      std::uint32_t blueMask) {
    switch (compression) {
        case kBiRgb:
            switch (bitCount) {
                case 1:
                case 4:
                case 8:
                    return CPixelFormat::Indexed(bitCount);
                case 16:
                    return CPixelFormat::Rgb555();
                case 24:
                    return CPixelFormat::Rgb24();
                case 32:
                    return CPixelFormat::Rgb32();
                default:
                    return std::nullopt;
            }
        case kBiRle8:
            return bitCount == 8 ? std::optional(CPixelFormat::Indexed(8)) : std::nullopt;
        case kBiRle4:
            return bitCount == 4 ? std::optional(CPixelFormat::Indexed(4)) : std::nullopt;
        case kBiBitfields:
            if (bitCount != 16 && bitCount != 32) {
                return std::nullopt;
            }
            return CPixelFormat{bitCount, redMask, greenMask, blueMask};
        default:
            return std::nullopt;
    }
}

std::optional<CBitmap> CreateBitmapFor(const CBmpLayout& layout) {
    return CBitmap::Create(layout.width, layout.height, layout.format, layout.palette,
                           layout.bottomUp);
}

// Decodes a run-length stream into a bottom-up bitmap whose pixels are all index 0. Runs and
// deltas that leave the picture make the whole file invalid, as does a stream that stops
// before its last row without saying that the bitmap ends.
bool DecodeRle(std::span<const std::uint8_t> stream, CBmpCompression compression, CBitmap& bitmap) {
    const bool fourBit = compression == CBmpCompression::Rle4;
    const std::int64_t width = bitmap.Width();
    const std::int64_t height = bitmap.Height();
    std::int64_t x = 0;
    std::int64_t y = 0;  // Counted from the bottom row, as the stream is.
    auto put = [&](std::uint32_t index) {
        if (x >= width || y >= height) {
            return false;
        }
        bitmap.SetRawPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(height - 1 - y),
                           index);
        ++x;
        return true;
    };
    CByteCursor cursor(stream);
    while (!cursor.AtEnd()) {
        const std::optional<std::uint8_t> count = cursor.U8();
        const std::optional<std::uint8_t> value = cursor.U8();
        if (!count || !value) {
            return false;
        }
        if (*count > 0) {
            for (int i = 0; i < *count; ++i) {
                const std::uint32_t index =
                    fourBit ? ((i & 1) == 0 ? *value >> 4 : *value & 0xFu) : *value;
                if (!put(index)) {
                    return false;
                }
            }
            continue;
        }
        switch (*value) {
            case 0:  // End of line.
                x = 0;
                ++y;
                break;
            case 1:  // End of bitmap.
                return true;
            case 2: {  // Delta.
                const std::optional<std::uint8_t> dx = cursor.U8();
                const std::optional<std::uint8_t> dy = cursor.U8();
                if (!dx || !dy) {
                    return false;
                }
                x += *dx;
                y += *dy;
                if (x > width || y >= height) {
                    return false;
                }
                break;
            }
            default: {  // A literal run, padded to a whole 16-bit word.
                const int pixels = *value;
                const int bytes = fourBit ? (pixels + 1) / 2 : pixels;
                std::uint8_t packed = 0;
                for (int i = 0; i < pixels; ++i) {
                    if (!fourBit || (i & 1) == 0) {
                        const std::optional<std::uint8_t> next = cursor.U8();
                        if (!next) {
                            return false;
                        }
                        packed = *next;
                    }
                    const std::uint32_t index =
                        fourBit ? ((i & 1) == 0 ? packed >> 4 : packed & 0xFu) : packed;
                    if (!put(index)) {
                        return false;
                    }
                }
                if ((bytes & 1) != 0 && !cursor.Skip(1)) {
                    return false;
                }
                break;
            }
        }
    }
    // Some writers end after the last row's end of line without an end-of-bitmap marker.
    return y >= height;
}

}  // namespace

std::optional<CBmpLayout> ParseBmpHeaders(std::span<const std::uint8_t> head,
                                          std::uint64_t fileSize) {
    head = head.first(std::min(head.size(), kBmpHeadBytes));
    CByteCursor cursor(head);

    const std::optional<std::uint16_t> magic = cursor.U16();
    if (!magic || *magic != kBmpMagic || !cursor.Skip(8)) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> pixelOffset = cursor.U32();
    const std::optional<std::uint32_t> headerSize = cursor.U32();
    if (!pixelOffset || !headerSize) {
        return std::nullopt;
    }
    const std::size_t headerStart = cursor.Position() - 4;

    CBmpLayout layout;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colourCount = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    const bool core = *headerSize == kCoreHeaderSize;
    if (core) {
        const std::optional<std::uint16_t> width = cursor.U16();
        const std::optional<std::uint16_t> height = cursor.U16();
        const std::optional<std::uint16_t> planes = cursor.U16();
        const std::optional<std::uint16_t> bits = cursor.U16();
        // The core header knows no 16- or 32-bit pixels.
        if (!width || !height || !planes || !bits || *planes != 1 ||
            (*bits != 1 && *bits != 4 && *bits != 8 && *bits != 24)) {
            return std::nullopt;
        }
        layout.width = *width;
        layout.height = *height;
        bitCount = *bits;
    } else if (IsKnownInfoHeaderSize(*headerSize)) {
        const std::optional<std::int32_t> width = cursor.I32();
        const std::optional<std::int32_t> height = cursor.I32();
        const std::optional<std::uint16_t> planes = cursor.U16();
        const std::optional<std::uint16_t> bits = cursor.U16();
        const std::optional<std::uint32_t> compressionField = cursor.U32();
        // Image size and resolution say nothing that the other fields do not.
        if (!width || !height || !planes || !bits || !compressionField || !cursor.Skip(12)) {
            return std::nullopt;
        }
        const std::optional<std::uint32_t> colours = cursor.U32();
        if (!colours || !cursor.Skip(4) || *planes != 1) {
            return std::nullopt;
        }
        if (*height == INT32_MIN) {
            return std::nullopt;
        }
        layout.width = *width;
        layout.bottomUp = *height > 0;
        layout.height = *height > 0 ? *height : -*height;
        bitCount = *bits;
        compression = *compressionField;
        colourCount = *colours;
        // From V2 on the masks are part of the header; a plain info header with bit fields is
        // followed by them.
        const bool masksInHeader = *headerSize > kInfoHeaderSize;
        if (masksInHeader || compression == kBiBitfields) {
            for (std::uint32_t& mask : masks) {
                const std::optional<std::uint32_t> value = cursor.U32();
                if (!value) {
                    return std::nullopt;
                }
                mask = *value;
            }
        }
        if (masksInHeader && !cursor.Skip(headerStart + *headerSize - cursor.Position())) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }

    if (layout.width <= 0 || layout.height <= 0) {
        return std::nullopt;
    }
    const std::optional<CPixelFormat> format =
        FormatFor(bitCount, compression, masks[0], masks[1], masks[2]);
    if (!format) {
        return std::nullopt;
    }
    layout.format = *format;
    if (compression == kBiRle8 || compression == kBiRle4) {
        // Compressed pictures are always stored bottom-up.
        if (!layout.bottomUp) {
            return std::nullopt;
        }
        layout.compression = compression == kBiRle8 ? CBmpCompression::Rle8 : CBmpCompression::Rle4;
    }

    if (format->IsIndexed()) {
        const std::uint32_t maxColours = 1u << bitCount;
        if (colourCount > maxColours) {
            return std::nullopt;
        }
        const std::uint32_t entries = core || colourCount == 0 ? maxColours : colourCount;
        layout.palette.reserve(entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::optional<std::uint8_t> blue = cursor.U8();
            const std::optional<std::uint8_t> green = cursor.U8();
            const std::optional<std::uint8_t> red = cursor.U8();
            if (!blue || !green || !red || (!core && !cursor.Skip(1))) {
                return std::nullopt;
            }
            layout.palette.push_back({*red, *green, *blue});
        }
    }

    // The pixels may not overlap what was read above, nor start past the end of the file.
    if (*pixelOffset < cursor.Position() || *pixelOffset > fileSize) {
        return std::nullopt;
    }
    layout.pixelOffset = *pixelOffset;
    const std::uint64_t available = fileSize - *pixelOffset;
    if (layout.compression == CBmpCompression::None) {
        const std::optional<std::uint64_t> stride = CBitmap::StrideFor(layout.width, bitCount);
        const auto rows = static_cast<std::uint64_t>(layout.height);
        if (!stride || *stride > available / rows) {
            return std::nullopt;
        }
        layout.pixelBytes = *stride * rows;
    } else {
        // No useful stream takes more than two bytes a pixel and two a row, whatever junk may
        // follow it; reading further would only waste memory.
        const auto pixels =
            static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
        const std::uint64_t useful = 2 * pixels + 2 * static_cast<std::uint64_t>(layout.height) + 2;
        layout.pixelBytes = std::min({available, useful, CBitmap::kMaxPixelBytes});
    }
    return layout;
}

std::optional<CBitmap> DecodeBmp(std::span<const std::uint8_t> file) {
    const std::optional<CBmpLayout> layout = ParseBmpHeaders(file, file.size());
    if (!layout) {
        return std::nullopt;
    }
    std::optional<CBitmap> bitmap = CreateBitmapFor(*layout);
    if (!bitmap) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> pixels =
        file.subspan(static_cast<std::size_t>(layout->pixelOffset),
                     static_cast<std::size_t>(layout->pixelBytes));
    if (layout->compression == CBmpCompression::None) {
        std::memcpy(bitmap->Pixels().data(), pixels.data(), pixels.size());
    } else if (!DecodeRle(pixels, layout->compression, *bitmap)) {
        return std::nullopt;
    }
    return bitmap;
}

std::optional<CBitmap> LoadBmp(IReadableFile& file) {
    const std::uint64_t fileSize = file.Size();
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kBmpHeadBytes)));
    if (!file.ReadAt(0, head)) {
        return std::nullopt;
    }
    const std::optional<CBmpLayout> layout = ParseBmpHeaders(head, fileSize);
    if (!layout) {
        return std::nullopt;
    }
    std::optional<CBitmap> bitmap = CreateBitmapFor(*layout);
    if (!bitmap) {
        return std::nullopt;
    }
    if (layout->compression == CBmpCompression::None) {
        // The bitmap's rows are laid out as the file's, so they are read in place.
        if (!file.ReadAt(layout->pixelOffset, bitmap->Pixels())) {
            return std::nullopt;
        }
        return bitmap;
    }
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(layout->pixelBytes));
    if (!file.ReadAt(layout->pixelOffset, stream) ||
        !DecodeRle(stream, layout->compression, *bitmap)) {
        return std::nullopt;
    }
    return bitmap;
}
