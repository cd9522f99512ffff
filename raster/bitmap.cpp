// SPDX-License-Identifier: MIT
#include "raster/bitmap.h"

#include <bit>
#include <limits>

namespace {

// Keeps a picture's pixels in their stored form and translates them to and from 8-bit red, green
// and blue. Create checks depth, masks, colour table and size before it takes memory, and the
// pixel methods rely on those checks without repeating them. Reading goes from Row through
// RawPixel to ColourOf; writing goes from RawOf to SetRawPixel. For 16- and 32-bit formats, the
// channel helpers move each value between its mask and 8 bits.
struct CChannel {
    std::uint32_t mask;
    int shift;
    int bits;
};

// The mask must not be zero, or the shift would be 32, too far for a 32-bit value. 0x07E0 gives
// shift 5 and 6 bits.
CChannel ChannelOf(std::uint32_t mask) {
    return {mask, std::countr_zero(mask), std::popcount(mask)};
}

// Moves the lowest set bit to bit 0; an unbroken run then shares no bit with its successor. 0x07E0
// becomes 0x3F, and 0x3F & 0x40 is 0; 0x0500 becomes 5, and 5 & 6 is 4, so it fails. A zero mask
// must be ruled out beforehand.
bool IsContiguous(std::uint32_t mask) {
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// Widens a channel of any width to 8 bits by repeating its bits, so that the full value of the
// channel becomes 255 and zero stays zero.
std::uint8_t Widen(std::uint32_t raw, const CChannel& channel) {
    const std::uint32_t value = (raw & channel.mask) >> channel.shift;
    if (channel.bits >= 8) {
        return static_cast<std::uint8_t>(value >> (channel.bits - 8));
    }
    // Copies are appended until at least 8 bits are filled, then the surplus low bits are dropped.
    // The 5-bit value 22 is written twice, giving the 10-bit number 726, and 726 >> 2 is 181.
    std::uint32_t wide = 0;
    for (int filled = 0; filled < 8; filled += channel.bits) {
        wide = (wide << channel.bits) | value;
    }
    const int total = ((8 + channel.bits - 1) / channel.bits) * channel.bits;
    return static_cast<std::uint8_t>(wide >> (total - 8));
}

std::uint32_t Narrow(std::uint8_t value, const CChannel& channel) {
    std::uint32_t narrow;
    // Up to 8 bits the low bits are cut off, not rounded, so a value from Widen returns to its
    // origin: 181 >> 3 is 22 again.
    if (channel.bits <= 8) {
        narrow = std::uint32_t{value} >> (8 - channel.bits);
    } else {
        // Wider channels are scaled with rounding: for 10 bits, 128 becomes 514. The product can
        // exceed 32 bits, hence the 64-bit arithmetic.
        const std::uint64_t full = (std::uint64_t{1} << channel.bits) - 1;
        narrow = static_cast<std::uint32_t>((std::uint64_t{value} * full + 127) / 255);
    }
    return (narrow << channel.shift) & channel.mask;
}

// At most 3 * 255 * 255 = 195075, so the int sum cannot overflow.
std::uint32_t SquaredDistance(const CRgb& a, const CRgb& b) {
    const int dr = a.r - b.r;
    const int dg = a.g - b.g;
    const int db = a.b - b.b;
    return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

}  // namespace

std::optional<std::uint64_t> CBitmap::StrideFor(std::int64_t width, std::uint16_t bitCount) {
    if (width < 0 || width > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    // A 32-bit width times at most 32 bits fits easily in 64 bits.
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * bitCount;
    // Rounds up to whole 32-bit words: three 24-bit pixels are 72 bits, which take 3 words or 12
    // bytes. A width of 0 gives 0.
    return (bits + 31) / 32 * 4;
}

std::optional<std::uint64_t> CBitmap::PixelBytesFor(std::int64_t width, std::int64_t height,
                                                    std::uint16_t bitCount) {
    const std::optional<std::uint64_t> stride = StrideFor(width, bitCount);
    // Dividing the limit avoids a product that could overflow. The height test must stay ahead of
    // the division, which would otherwise divide by zero.
    if (!stride || width <= 0 || height <= 0 ||
        *stride > kMaxPixelBytes / static_cast<std::uint64_t>(height)) {
        return std::nullopt;
    }
    return *stride * static_cast<std::uint64_t>(height);
}

bool CBitmap::HasValidMasks(const CPixelFormat& format) {
    if (format.bitCount != 16 && format.bitCount != 32) {
        return false;
    }
    const std::uint32_t masks[] = {format.redMask, format.greenMask, format.blueMask};
    // Computed in 64 bits because a shift by 32 would not fit the 32-bit type.
    const std::uint64_t limit = (std::uint64_t{1} << format.bitCount) - 1;
    std::uint32_t seen = 0;
    for (std::uint32_t mask : masks) {
        // The zero test comes first because IsContiguous cannot take an empty mask.
        if (mask == 0 || mask > limit || !IsContiguous(mask) || (seen & mask) != 0) {
            return false;
        }
        seen |= mask;
    }
    return true;
}

std::optional<CBitmap> CBitmap::Create(std::int32_t width, std::int32_t height,
                                       const CPixelFormat& format, std::vector<CRgb> palette,
                                       bool bottomUp) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    switch (format.bitCount) {
        case 1:
        case 4:
        case 8:
            // Unused masks must be zero, so that formats of the same indexed depth compare equal.
            // The table may be shorter than the depth allows, but not longer: at most 16 colours
            // for 4 bits.
            if (format.redMask != 0 || format.greenMask != 0 || format.blueMask != 0 ||
                palette.empty() || palette.size() > (std::size_t{1} << format.bitCount)) {
                return std::nullopt;
            }
            break;
        case 24:
            if (format.redMask != 0 || format.greenMask != 0 || format.blueMask != 0 ||
                !palette.empty()) {
                return std::nullopt;
            }
            break;
        case 16:
        case 32:
            if (!HasValidMasks(format) || !palette.empty()) {
                return std::nullopt;
            }
            break;
        default:
            return std::nullopt;
    }
    const std::optional<std::uint64_t> size = PixelBytesFor(width, height, format.bitCount);
    if (!size) {
        return std::nullopt;
    }
    std::optional<CPixelMemory> pixels = CPixelMemory::Allocate(static_cast<std::size_t>(*size));
    if (!pixels) {
        return std::nullopt;
    }
    // The size is a whole number of rows, so dividing by the height gives back the exact stride.
    return CBitmap(width, height, format, std::move(palette), bottomUp,
                   static_cast<std::size_t>(*size / static_cast<std::uint64_t>(height)),
                   std::move(*pixels));
}

// In a bottom-up bitmap of height 3, row 0 is stored as row 2. y is not checked here.
std::uint8_t* CBitmap::Row(std::int32_t y) {
    const std::size_t storedRow = static_cast<std::size_t>(m_bBottomUp ? m_nHeight - 1 - y : y);
    return m_pixels.Data() + storedRow * m_nStride;
}

const std::uint8_t* CBitmap::Row(std::int32_t y) const {
    return const_cast<CBitmap*>(this)->Row(y);
}

std::uint32_t CBitmap::RawPixel(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* row = Row(y);
    const auto ux = static_cast<std::size_t>(x);
    switch (m_format.bitCount) {
        case 1:
            // The leftmost pixel is in the highest bit: x = 10 reads bit 5 of byte 1.
            return (row[ux >> 3] >> (7 - (ux & 7))) & 1u;
        case 4:
            return (row[ux >> 1] >> ((ux & 1) != 0 ? 0 : 4)) & 0xFu;
        case 8:
            return row[ux];
        case 16:
            return row[ux * 2] | (std::uint32_t{row[ux * 2 + 1]} << 8);
        case 24: {
            const std::uint8_t* p = row + ux * 3;
            return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
        }
        default: {
            const std::uint8_t* p = row + ux * 4;
            return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                   (std::uint32_t{p[3]} << 24);
        }
    }
}

// Bits of raw above the pixel's depth are dropped, and pixels sharing the byte keep their values.
void CBitmap::SetRawPixel(std::int32_t x, std::int32_t y, std::uint32_t raw) {
    std::uint8_t* row = Row(y);
    const auto ux = static_cast<std::size_t>(x);
    switch (m_format.bitCount) {
        case 1: {
            const auto bit = static_cast<std::uint8_t>(0x80u >> (ux & 7));
            row[ux >> 3] =
                static_cast<std::uint8_t>((row[ux >> 3] & ~bit) | ((raw & 1u) != 0 ? bit : 0));
            break;
        }
        case 4: {
            const int shift = (ux & 1) != 0 ? 0 : 4;
            row[ux >> 1] = static_cast<std::uint8_t>((row[ux >> 1] & ~(0xF << shift)) |
                                                     ((raw & 0xFu) << shift));
            break;
        }
        case 8:
            row[ux] = static_cast<std::uint8_t>(raw);
            break;
        case 16:
            row[ux * 2] = static_cast<std::uint8_t>(raw);
            row[ux * 2 + 1] = static_cast<std::uint8_t>(raw >> 8);
            break;
        case 24: {
            std::uint8_t* p = row + ux * 3;
            p[0] = static_cast<std::uint8_t>(raw);
            p[1] = static_cast<std::uint8_t>(raw >> 8);
            p[2] = static_cast<std::uint8_t>(raw >> 16);
            break;
        }
        default: {
            std::uint8_t* p = row + ux * 4;
            p[0] = static_cast<std::uint8_t>(raw);
            p[1] = static_cast<std::uint8_t>(raw >> 8);
            p[2] = static_cast<std::uint8_t>(raw >> 16);
            p[3] = static_cast<std::uint8_t>(raw >> 24);
            break;
        }
    }
}

CRgb CBitmap::ColourOf(std::uint32_t raw) const {
    if (m_format.IsIndexed()) {
        // Indices past a short colour table show black.
        return raw < m_palette.size() ? m_palette[raw] : CRgb{};
    }
    if (m_format.bitCount == 24) {
        return {static_cast<std::uint8_t>(raw >> 16), static_cast<std::uint8_t>(raw >> 8),
                static_cast<std::uint8_t>(raw)};
    }
    return {Widen(raw, ChannelOf(m_format.redMask)), Widen(raw, ChannelOf(m_format.greenMask)),
            Widen(raw, ChannelOf(m_format.blueMask))};
}

std::uint32_t CBitmap::RawOf(const CRgb& colour) const {
    if (m_format.IsIndexed()) {
        std::uint32_t best = 0;
        // Starts above any possible distance, so the first colour is always taken. Equal distances
        // keep the lower index, and an exact match ends the search.
        std::uint32_t bestDistance = std::numeric_limits<std::uint32_t>::max();
        for (std::size_t i = 0; i < m_palette.size() && bestDistance != 0; ++i) {
            const std::uint32_t distance = SquaredDistance(colour, m_palette[i]);
            if (distance < bestDistance) {
                best = static_cast<std::uint32_t>(i);
                bestDistance = distance;
            }
        }
        return best;
    }
    if (m_format.bitCount == 24) {
        return colour.b | (std::uint32_t{colour.g} << 8) | (std::uint32_t{colour.r} << 16);
    }
    // Bits outside the three masks come out as zero, such as the top byte of Rgb32.
    return Narrow(colour.r, ChannelOf(m_format.redMask)) |
           Narrow(colour.g, ChannelOf(m_format.greenMask)) |
           Narrow(colour.b, ChannelOf(m_format.blueMask));
}
