// SPDX-License-Identifier: MIT
#include "setup/exif_orientation.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kTiffStart = 6;  // "Exif" and two zero bytes.

// Reads the TIFF structure inside the block in its own byte order; every read is checked
// against the block's end.
class CTiffCursor {
public:
    CTiffCursor(std::span<const std::uint8_t> tiff, bool bigEndian)
        : m_tiff(tiff), m_bBigEndian(bigEndian) {}

    // Gives the number of `bytes` bytes at an offset from the start of the TIFF structure, or
    // nothing where it would pass the end. At most 4 bytes fit the result.
    std::optional<std::uint32_t> Read(std::size_t offset, std::size_t bytes) const {
        // The offset is tested first, so the subtraction cannot wrap, and no sum of offset and
        // length is formed that could overflow.
        if (offset > m_tiff.size() || m_tiff.size() - offset < bytes) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            // The most significant byte is taken first in either order: little-endian bytes 12 01
            // are read as 01, then 12, and give 0x0112.
            const std::uint32_t byte = m_tiff[offset + (m_bBigEndian ? i : bytes - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    std::span<const std::uint8_t> m_tiff;
    bool m_bBigEndian;
};

}  // namespace

// Every way out without a valid orientation gives 1, upright, so damaged or absent data never
// stops the picture from being shown.
int ExifOrientation(std::span<const std::uint8_t> block) {
    constexpr std::uint8_t kSignature[kTiffStart] = {'E', 'x', 'i', 'f', 0, 0};
    // The 8 bytes after the signature are the TIFF header, so the two byte order marks can be read
    // below without a further check.
    if (block.size() < kTiffStart + 8 ||
        !std::equal(std::begin(kSignature), std::end(kSignature), block.begin())) {
        return 1;
    }
    const std::span<const std::uint8_t> tiff = block.subspan(kTiffStart);
    const bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I')) {
        return 1;
    }
    const CTiffCursor cursor(tiff, bigEndian);
    const std::optional<std::uint32_t> magic = cursor.Read(2, 2);
    const std::optional<std::uint32_t> first = cursor.Read(4, 4);
    if (magic != 42u || !first) {
        return 1;
    }
    // The first directory describes the main picture; its entries are 12 bytes each.
    const std::optional<std::uint32_t> count = cursor.Read(*first, 2);
    if (!count) {
        return 1;
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Offsets count from the TIFF header, not from the block. With the directory at 8, its
        // count is at 8 and its entries are at 10, 22, 34.
        const std::size_t entry = std::size_t{*first} + 2 + std::size_t{i} * 12;
        const std::optional<std::uint32_t> tag = cursor.Read(entry, 2);
        // A count larger than the data ends here, at the first entry past the end.
        if (!tag) {
            return 1;
        }
        if (*tag != kOrientationTag) {
            continue;
        }
        const std::optional<std::uint32_t> type = cursor.Read(entry + 2, 2);
        const std::optional<std::uint32_t> values = cursor.Read(entry + 4, 4);
        // A short fills the first two bytes of the 4-byte value field in both byte orders, so only
        // those are read.
        const std::optional<std::uint32_t> value = cursor.Read(entry + 8, 2);
        // The first orientation entry decides: if it is malformed or outside 1 to 8, no later one
        // is looked for.
        if (type != kShortType || values != 1u || !value || *value < 1 || *value > 8) {
            return 1;
        }
        return static_cast<int>(*value);
    }
    return 1;
}

// Orientations 5 to 8 include a quarter turn, so a picture stored as 4000 by 3000 is shown as 3000
// by 4000.
bool OrientationSwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}
