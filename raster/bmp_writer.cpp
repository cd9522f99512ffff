// SPDX-License-Identifier: MIT
#include "raster/bmp_writer.h"

#include <utility>
#include <vector>

namespace {

// Writes a bitmap as a BMP file to a byte sink, from first byte to last with no seeking back.
// BmpHeadersFor works out all sizes beforehand and builds the headers in memory, and WriteBmp
// sends them and then the rows. The headers announce bottom-up rows, so WriteBmp must send them in
// that order whatever order the bitmap keeps. The first write that fails ends the work with false,
// and what was already sent stays in the sink.
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

class CHeaderBuilder {
public:
    // Appends the low 16 bits, low byte first, and drops higher ones: 0x4D42 becomes 0x42, 0x4D,
    // the letters "BM".
    void U16(std::uint32_t value) {
        m_bytes.push_back(static_cast<std::uint8_t>(value));
        m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value) {
        U16(value & 0xFFFFu);
        U16(value >> 16);
    }
    // Callable only on an rvalue, because it empties the builder.
    std::vector<std::uint8_t> Bytes() && { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

bool HasDefaultMasks(const CPixelFormat& format) {
    return (format.bitCount == 16 && format == CPixelFormat::Rgb555()) ||
           (format.bitCount == 32 && format == CPixelFormat::Rgb32());
}

}  // namespace

std::vector<std::uint8_t> BmpHeadersFor(std::int32_t width, std::int32_t height,
                                        const CPixelFormat& format, std::span<const CRgb> palette) {
    const bool bitfields =
        (format.bitCount == 16 || format.bitCount == 32) && !HasDefaultMasks(format);
    const auto paletteSize = static_cast<std::uint32_t>(palette.size());
    // Also the offset of the pixels. An 8-bit picture with 256 colours gives 14 + 40 + 1024 =
    // 1078; a 16-bit one with its own masks gives 14 + 40 + 12 = 66.
    const std::uint32_t headersSize =
        kFileHeaderSize + kInfoHeaderSize + (bitfields ? 12 : 0) + paletteSize * 4;
    // The bitmap's own size checks keep the pixels far below 4 GiB.
    const auto pixelBytes = static_cast<std::uint32_t>(
        CBitmap::PixelBytesFor(width, height, format.bitCount).value_or(0));

    CHeaderBuilder header;
    header.U16(0x4D42);
    header.U32(headersSize + pixelBytes);
    header.U32(0);
    header.U32(headersSize);
    header.U32(kInfoHeaderSize);
    header.U32(static_cast<std::uint32_t>(width));
    // A positive height declares the rows bottom-up.
    header.U32(static_cast<std::uint32_t>(height));
    header.U16(1);
    header.U16(format.bitCount);
    header.U32(bitfields ? kBiBitfields : kBiRgb);
    header.U32(pixelBytes);
    header.U32(0);
    header.U32(0);
    header.U32(paletteSize);
    header.U32(0);
    if (bitfields) {
        header.U32(format.redMask);
        header.U32(format.greenMask);
        header.U32(format.blueMask);
    }
    for (const CRgb& colour : palette) {
        // The low byte goes out first, so the file holds blue, green, red and a zero: red 255,
        // green 128, blue 0 is stored as 0, 128, 255, 0.
        header.U32(colour.b | (std::uint32_t{colour.g} << 8) | (std::uint32_t{colour.r} << 16));
    }
    return std::move(header).Bytes();
}

bool WriteBmp(const CBitmap& bitmap, IByteSink& sink) {
    if (!sink.Write(
            BmpHeadersFor(bitmap.Width(), bitmap.Height(), bitmap.Format(), bitmap.Palette()))) {
        return false;
    }

    if (bitmap.IsBottomUp()) {
        return sink.Write(bitmap.Pixels());
    }
    // Top-down rows are sent one by one from the last, each with its full stride so that row
    // padding is kept.
    for (std::int32_t y = bitmap.Height() - 1; y >= 0; --y) {
        if (!sink.Write({bitmap.Row(y), bitmap.Stride()})) {
            return false;
        }
    }
    return true;
}
