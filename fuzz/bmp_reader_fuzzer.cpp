// SPDX-License-Identifier: MIT
// Reads arbitrary bytes as a BMP file both ways the program can: from memory and through a file.
// Neither may crash, leak or touch memory outside the bytes, and both must come to the same
// bitmap, or both refuse the bytes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "raster/bmp_reader.h"

namespace {

class CMemoryFile final : public IReadableFile {
public:
    explicit CMemoryFile(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint64_t Size() const override { return m_bytes.size(); }

    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (offset > m_bytes.size() || buffer.size() > m_bytes.size() - offset) {
            return false;
        }
        if (!buffer.empty()) {
            std::memcpy(buffer.data(), m_bytes.data() + offset, buffer.size());
        }
        return true;
    }

    std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
        const std::size_t count = std::min(buffer.size(), m_bytes.size() - m_nPosition);
        if (count > 0) {
            std::memcpy(buffer.data(), m_bytes.data() + m_nPosition, count);
        }
        m_nPosition += count;
        return count;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_nPosition = 0;
};

// A run-length file of a few bytes may describe up to 1 GiB of pixels, which stay untouched
// pages until they are compared; larger ones are compared by their description alone.
constexpr std::size_t kComparedPixelBytes = std::size_t{64} << 20;

bool SameBitmap(const CBitmap& a, const CBitmap& b) {
    const bool sameDescription =
        a.Width() == b.Width() && a.Height() == b.Height() && a.Format() == b.Format() &&
        a.IsBottomUp() == b.IsBottomUp() && a.Stride() == b.Stride() &&
        std::ranges::equal(a.Palette(), b.Palette()) && a.Pixels().size() == b.Pixels().size();
    if (!sameDescription || a.Pixels().size() > kComparedPixelBytes) {
        return sameDescription;
    }
    return std::memcmp(a.Pixels().data(), b.Pixels().data(), a.Pixels().size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact copy, so that the address sanitizer sees a read one byte past the end.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::optional<CBitmap> decoded = DecodeBmp(bytes);
    CMemoryFile file(bytes);
    const std::optional<CBitmap> loaded = LoadBmp(file);
    if (decoded.has_value() != loaded.has_value() || (decoded && !SameBitmap(*decoded, *loaded))) {
        std::abort();
    }
    if (decoded && decoded->Pixels().size() <= kComparedPixelBytes) {
        // Every stored value must name a colour that can be shown.
        for (std::int32_t y = 0; y < decoded->Height(); ++y) {
            for (std::int32_t x = 0; x < decoded->Width(); ++x) {
                static_cast<void>(decoded->Pixel(x, y));
            }
        }
    }
    return 0;
}
