// SPDX-License-Identifier: MIT
#include "raster/bmp_reader.h"

#include <algorithm>

#include "raster/byte_cursor.h"

namespace {

// Turns the bytes of a BMP file into a bitmap in two stages: the headers are checked and reduced
// to a layout, then the pixels are fetched as that layout says. LoadBmp runs both stages;
// ReadBmpLayout stops after the first, and a caller can then fetch parts of an uncompressed
// picture with LoadBmpArea. ParseBmpHeaders works on bytes in memory alone, and the later steps
// rely on its checks: they divide by the height and size buffers from the byte counts without
// looking again. Run-length pictures are read as a stream and unpacked by DecodeRle.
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

// Picks the pixel format from the bit count and compression. The masks count only for
// kBiBitfields; for other compressions whatever the header held there is ignored.
CBmpResult<CPixelFormat> FormatFor(std::uint16_t bitCount, std::uint32_t compression,
                                   std::uint32_t redMask, std::uint32_t greenMask,
                                   std::uint32_t blueMask) {
    // The bit count is judged before the compression, so a count that no BMP has gives BadBitCount
    // whatever the compression field says. It also bounds the shift that later sizes the colour
    // table.
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return CBmpError::BadBitCount;
    }
    switch (compression) {
        case kBiRgb:
            if (bitCount == 16) {
                return CPixelFormat::Rgb555();
            }
            if (bitCount == 32) {
                return CPixelFormat::Rgb32();
            }
            // Only 1, 4, 8 and 24 bits get here, so whatever is not 24 is indexed.
            return bitCount == 24 ? CPixelFormat::Rgb24() : CPixelFormat::Indexed(bitCount);
        case kBiRle8:
        case kBiRle4:
            // Each run-length scheme fits one depth only: Rle8 needs 8 bits and Rle4 needs 4, so
            // Rle8 with 4-bit pixels is refused.
            if (bitCount != (compression == kBiRle8 ? 8 : 4)) {
                return CBmpError::BadCompression;
            }
            return CPixelFormat::Indexed(bitCount);
        case kBiBitfields: {
            if (bitCount != 16 && bitCount != 32) {
                return CBmpError::BadCompression;
            }
            const CPixelFormat format{bitCount, redMask, greenMask, blueMask};
            if (!CBitmap::HasValidMasks(format)) {
                return CBmpError::BadMasks;
            }
            return format;
        }
        default:
            return CBmpError::BadCompression;
    }
}

CBmpResult<CBitmap> CreateBitmapFor(const CBmpLayout& layout) {
    // The headers' checks leave nothing for Create to refuse but a lack of memory.
    std::optional<CBitmap> bitmap = CBitmap::Create(layout.width, layout.height, layout.format,
                                                    layout.palette, layout.bottomUp);
    if (!bitmap) {
        return CBmpError::OutOfMemory;
    }
    // Without the move, *bitmap would be an lvalue and the result would be built from a copy of
    // the picture.
    return std::move(*bitmap);
}

// Decodes a run-length stream into a bottom-up bitmap whose pixels are all index 0. Runs and
// deltas that leave the picture make the whole file invalid, as does a stream that stops
// before its last row without saying that the bitmap ends.
std::optional<CBmpError> DecodeRle(std::span<const std::uint8_t> stream,
                                   CBmpCompression compression, CBitmap& bitmap) {
    const bool fourBit = compression == CBmpCompression::Rle4;
    // Positions are 64-bit so that adding a delta to a position near the largest 32-bit width
    // cannot overflow before it is compared.
    const std::int64_t width = bitmap.Width();
    const std::int64_t height = bitmap.Height();
    std::int64_t x = 0;
    std::int64_t y = 0;  // Counted from the bottom row, as the stream is.
    // Writes one index and steps right, or returns false outside the picture. x may rest at width
    // after a full row and y at height after the last end of line; only a further pixel there is
    // an error. Stream rows count from the bottom, so in a picture 10 high, y = 0 goes to row 9.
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
        // Codes come in pairs of bytes, so a lone last byte is a cut stream.
        if (!count || !value) {
            return CBmpError::RunsCut;
        }
        if (*count > 0) {
            for (int i = 0; i < *count; ++i) {
                // A 4-bit run alternates the two halves of its byte, high half first: count 3 with
                // value 0x1F gives 1, 15, 1. The alternation starts anew with each run, whatever
                // column it begins in.
                const std::uint32_t index =
                    fourBit ? ((i & 1) == 0 ? *value >> 4 : *value & 0xFu) : *value;
                if (!put(index)) {
                    return CBmpError::RunOutsidePicture;
                }
            }
            continue;
        }
        // A count of zero makes the second byte an escape: 0, 1 and 2 are commands, and 3 to 255
        // are the length of a literal run.
        switch (*value) {
            case 0:  // End of line.
                x = 0;
                // This may bring y to height, which is how a stream without an end marker shows
                // that its last row is finished.
                ++y;
                break;
            case 1:  // End of bitmap.
                // The end may come early; pixels not reached keep the index 0 they started with.
                return std::nullopt;
            case 2: {  // Delta.
                const std::optional<std::uint8_t> dx = cursor.U8();
                const std::optional<std::uint8_t> dy = cursor.U8();
                if (!dx || !dy) {
                    return CBmpError::RunsCut;
                }
                x += *dx;
                y += *dy;
                // x may equal width, the same place a full row leaves it, but y must name an
                // existing row. The jump only goes right and up, since both offsets are unsigned.
                if (x > width || y >= height) {
                    return CBmpError::RunOutsidePicture;
                }
                break;
            }
            default: {  // A literal run, padded to a whole 16-bit word.
                const int pixels = *value;
                // Two 4-bit pixels share a byte and an odd last one takes a byte to itself: 5
                // pixels take 3 bytes, and so one byte of padding follows.
                const int bytes = fourBit ? (pixels + 1) / 2 : pixels;
                std::uint8_t packed = 0;
                for (int i = 0; i < pixels; ++i) {
                    // In 4-bit data a new byte is fetched only for even i; the odd pixel uses the
                    // low half of the byte kept in packed.
                    if (!fourBit || (i & 1) == 0) {
                        const std::optional<std::uint8_t> next = cursor.U8();
                        if (!next) {
                            return CBmpError::RunsCut;
                        }
                        packed = *next;
                    }
                    const std::uint32_t index =
                        fourBit ? ((i & 1) == 0 ? packed >> 4 : packed & 0xFu) : packed;
                    if (!put(index)) {
                        return CBmpError::RunOutsidePicture;
                    }
                }
                // Without this skip the next code pair would be read one byte too early. A stream
                // that ends before its padding byte counts as cut.
                if ((bytes & 1) != 0 && !cursor.Skip(1)) {
                    return CBmpError::RunsCut;
                }
                break;
            }
        }
    }
    // Some writers end after the last row's end of line without an end-of-bitmap marker.
    if (y < height) {
        return CBmpError::RunsCut;
    }
    return std::nullopt;
}

}  // namespace

// Returns string literals, so the caller never frees the text. The last return serves values that
// match no enumerator.
const char* BmpErrorName(CBmpError error) {
    switch (error) {
        case CBmpError::ReadFailed:
            return "the file could not be read";
        case CBmpError::NotBmp:
            return "not a BMP file";
        case CBmpError::HeaderCut:
            return "the headers or the colour table are cut short";
        case CBmpError::UnknownHeader:
            return "an info header of unknown size";
        case CBmpError::BadDimensions:
            return "no valid width and height";
        case CBmpError::BadPlanes:
            return "a plane count other than 1";
        case CBmpError::BadBitCount:
            return "an unknown bit count";
        case CBmpError::BadCompression:
            return "a compression unknown or unfit for the pixels";
        case CBmpError::BadMasks:
            return "invalid bit-field masks";
        case CBmpError::BadColourTable:
            return "more colours than the pixels can index";
        case CBmpError::BadPixelOffset:
            return "the pixels start inside the headers or past the end";
        case CBmpError::TooLarge:
            return "more pixels than a bitmap may hold";
        case CBmpError::PixelsCut:
            return "the file ends inside the pixel array";
        case CBmpError::RunOutsidePicture:
            return "a run leaves the picture";
        case CBmpError::RunsCut:
            return "the runs stop before the picture ends";
        case CBmpError::OutOfMemory:
            return "no memory for the pixels";
    }
    return "an unknown reason";
}

CBmpResult<CBmpLayout> ParseBmpHeaders(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    // Bytes past the limit are dropped here, so the result does not depend on how much more a
    // caller passes in.
    head = head.first(std::min(head.size(), kBmpHeadBytes));
    CByteCursor cursor(head);

    const std::optional<std::uint16_t> magic = cursor.U16();
    // A wrong signature is reported before any shortage, so a two-byte file of other content is
    // NotBmp, not HeaderCut.
    if (magic && *magic != kBmpMagic) {
        return CBmpError::NotBmp;
    }
    // The skipped 8 bytes hold the file's own statement of its size and two reserved fields; the
    // checks below use fileSize instead.
    if (!magic || !cursor.Skip(8)) {
        return CBmpError::HeaderCut;
    }
    const std::optional<std::uint32_t> pixelOffset = cursor.U32();
    const std::optional<std::uint32_t> headerSize = cursor.U32();
    if (!pixelOffset || !headerSize) {
        return CBmpError::HeaderCut;
    }
    // The header's size counts from its own size field, which has just been read: 2 + 8 + 4 + 4
    // bytes are behind the cursor, so the header starts at 14.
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
        if (!width || !height || !planes || !bits) {
            return CBmpError::HeaderCut;
        }
        if (*planes != 1) {
            return CBmpError::BadPlanes;
        }
        // The core header knows no 16- or 32-bit pixels.
        if (*bits != 1 && *bits != 4 && *bits != 8 && *bits != 24) {
            return CBmpError::BadBitCount;
        }
        // A core header has unsigned sizes and no compression or colour count, so the defaults
        // stand: bottom-up rows, kBiRgb and a full colour table.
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
            return CBmpError::HeaderCut;
        }
        const std::optional<std::uint32_t> colours = cursor.U32();
        if (!colours || !cursor.Skip(4)) {
            return CBmpError::HeaderCut;
        }
        if (*planes != 1) {
            return CBmpError::BadPlanes;
        }
        // This value has no positive counterpart in 32 bits, so negating it below would overflow.
        if (*height == INT32_MIN) {
            return CBmpError::BadDimensions;
        }
        layout.width = *width;
        // The sign of the height gives the row order: -600 means 600 rows stored from the top.
        // Zero passes through here and is refused with the other dimensions below.
        layout.bottomUp = *height > 0;
        layout.height = *height > 0 ? *height : -*height;
        bitCount = *bits;
        compression = *compressionField;
        colourCount = *colours;
        // From V2 on the masks are part of the header; a plain info header with bit fields is
        // followed by them.
        const bool masksInHeader = *headerSize > kInfoHeaderSize;
        // In both cases the masks start right after the first 40 header bytes, so one loop reads
        // them.
        if (masksInHeader || compression == kBiBitfields) {
            for (std::uint32_t& mask : masks) {
                const std::optional<std::uint32_t> value = cursor.U32();
                if (!value) {
                    return CBmpError::HeaderCut;
                }
                mask = *value;
            }
        }
        // Moves to the end of the header, past fields that are not used. The smallest size with
        // masks is 52, which is 40 + 12, so the subtraction cannot go below zero: 14 + 52 - 66 is
        // 0, and a 124-byte header leaves 72 to skip.
        if (masksInHeader && !cursor.Skip(headerStart + *headerSize - cursor.Position())) {
            return CBmpError::HeaderCut;
        }
    } else {
        return CBmpError::UnknownHeader;
    }

    if (layout.width <= 0 || layout.height <= 0) {
        return CBmpError::BadDimensions;
    }
    const CBmpResult<CPixelFormat> format =
        FormatFor(bitCount, compression, masks[0], masks[1], masks[2]);
    if (!format) {
        return format.error();
    }
    layout.format = *format;
    if (compression == kBiRle8 || compression == kBiRle4) {
        // Compressed pictures are always stored bottom-up.
        if (!layout.bottomUp) {
            return CBmpError::BadCompression;
        }
        layout.compression = compression == kBiRle8 ? CBmpCompression::Rle8 : CBmpCompression::Rle4;
    }

    // The bitmap that the pixels fill, whatever their compression, must be one that may be held.
    const std::optional<std::uint64_t> decodedBytes =
        CBitmap::PixelBytesFor(layout.width, layout.height, bitCount);
    if (!decodedBytes) {
        return CBmpError::TooLarge;
    }

    // Other formats may carry a colour table too. It is not read, and simply lies in the gap
    // allowed before the pixels.
    if (format->IsIndexed()) {
        const std::uint32_t maxColours = 1u << bitCount;
        if (colourCount > maxColours) {
            return CBmpError::BadColourTable;
        }
        // A count of 0 stands for the full table, so 8-bit pixels then need 256 entries.
        const std::uint32_t entries = core || colourCount == 0 ? maxColours : colourCount;
        layout.palette.reserve(entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::optional<std::uint8_t> blue = cursor.U8();
            const std::optional<std::uint8_t> green = cursor.U8();
            const std::optional<std::uint8_t> red = cursor.U8();
            // Entries are stored blue, green, red, with a fourth unused byte except after a core
            // header, where they take 3 bytes each.
            if (!blue || !green || !red || (!core && !cursor.Skip(1))) {
                return CBmpError::HeaderCut;
            }
            layout.palette.push_back({*red, *green, *blue});
        }
    }

    // The pixels may not overlap what was read above, nor start past the end of the file.
    if (*pixelOffset < cursor.Position() || *pixelOffset > fileSize) {
        return CBmpError::BadPixelOffset;
    }
    layout.pixelOffset = *pixelOffset;
    // Cannot wrap below zero, because an offset past fileSize was refused just above.
    const std::uint64_t available = fileSize - *pixelOffset;
    if (layout.compression == CBmpCompression::None) {
        if (*decodedBytes > available) {
            return CBmpError::PixelsCut;
        }
        // This must stay the exact size of the whole array, since BmpRowOffset divides it by the
        // height to get the bytes per row.
        layout.pixelBytes = *decodedBytes;
    } else {
        // No useful stream takes more than two bytes a pixel and two a row, whatever junk may
        // follow it; reading further would only waste memory.
        const auto pixels =
            static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
        // The worst useful stream spends a two-byte run on each pixel, an end of line on each row
        // and one end-of-bitmap code: 10 by 4 pixels give 80 + 8 + 2 = 90 bytes.
        const std::uint64_t useful = 2 * pixels + 2 * static_cast<std::uint64_t>(layout.height) + 2;
        layout.pixelBytes = std::min({available, useful, CBitmap::kMaxPixelBytes});
    }
    return layout;
}

CBmpResult<CBmpLayout> ReadBmpLayout(IReadableFile& file) {
    const std::uint64_t fileSize = file.Size();
    // A file shorter than kBmpHeadBytes is read whole, so the read never asks for bytes past its
    // end. Headers that do not fit are then found by the parser.
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kBmpHeadBytes)));
    if (!file.ReadAt(0, head)) {
        return CBmpError::ReadFailed;
    }
    return ParseBmpHeaders(head, fileSize);
}

// Valid only for uncompressed layouts, with y from 0 to height - 1. With 24 pixel bytes in 2 rows
// the stride is 12; if the rows are bottom-up and start at 54, row 0 is the second one stored and
// begins at 66.
std::uint64_t BmpRowOffset(const CBmpLayout& layout, std::int32_t y) {
    const std::uint64_t stride = layout.pixelBytes / static_cast<std::uint64_t>(layout.height);
    const std::int32_t stored = layout.bottomUp ? layout.height - 1 - y : y;
    return layout.pixelOffset + static_cast<std::uint64_t>(stored) * stride;
}

CBmpResult<CBitmap> LoadBmpArea(IReadableFile& file, const CBmpLayout& layout, std::int32_t left,
                                std::int32_t top, std::int32_t width, std::int32_t height) {
    // Only the size changes in the copy; file offsets must still be worked out from the full
    // layout, whose height and byte count give the stride.
    CBmpLayout area = layout;
    area.width = width;
    area.height = height;
    CBmpResult<CBitmap> bitmap = CreateBitmapFor(area);
    if (!bitmap) {
        return bitmap;
    }
    if (width == layout.width) {
        // Whole rows are stored one after the other in the file's own order, as the bitmap
        // stores them.
        const std::int32_t lowest = layout.bottomUp ? top + height - 1 : top;
        if (!file.ReadAt(BmpRowOffset(layout, lowest), bitmap->Pixels())) {
            return CBmpError::ReadFailed;
        }
        return bitmap;
    }
    // Each row's part, up to the byte that holds its last pixel.
    const std::uint64_t leftByte =
        std::uint64_t{static_cast<std::uint32_t>(left)} * layout.format.bitCount / 8;
    // Rounded up to whole bytes: 10 one-bit pixels take 2. The product is formed in 64 bits, as a
    // large width times the bit count may not fit in 32.
    const std::uint64_t bytes =
        (std::uint64_t{static_cast<std::uint32_t>(width)} * layout.format.bitCount + 7) / 8;
    for (std::int32_t y = 0; y < height; ++y) {
        // Row takes y from the top of the part, BmpRowOffset from the top of the picture, so both
        // row orders work without a separate case.
        if (!file.ReadAt(BmpRowOffset(layout, top + y) + leftByte,
                         {bitmap->Row(y), static_cast<std::size_t>(bytes)})) {
            return CBmpError::ReadFailed;
        }
    }
    return bitmap;
}

CBmpResult<CBitmap> LoadBmp(IReadableFile& file) {
    const CBmpResult<CBmpLayout> layout = ReadBmpLayout(file);
    if (!layout) {
        return layout.error();
    }
    // An uncompressed picture is simply the area that covers all of it, which takes the
    // single-read path.
    if (layout->compression == CBmpCompression::None) {
        return LoadBmpArea(file, *layout, 0, 0, layout->width, layout->height);
    }
    CBmpResult<CBitmap> bitmap = CreateBitmapFor(*layout);
    if (!bitmap) {
        return bitmap;
    }
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(layout->pixelBytes));
    if (!file.ReadAt(layout->pixelOffset, stream)) {
        return CBmpError::ReadFailed;
    }
    // A decoding error drops the partly filled bitmap; the caller gets only the reason.
    if (const std::optional<CBmpError> error = DecodeRle(stream, layout->compression, *bitmap)) {
        return *error;
    }
    return bitmap;
}
