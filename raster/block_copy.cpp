// SPDX-License-Identifier: MIT
#include "raster/block_copy.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Equal formats with equal colour tables copy their stored values as they are, as the system's
// own copy does, even where a colour stands in the table twice.
bool SameRepresentation(const CBitmap& a, const CBitmap& b) {
    return a.Format() == b.Format() && std::ranges::equal(a.Palette(), b.Palette());
}

// The colour under which a direct-colour pixel is looked up in an 8-bit colour table: the
// system looks such pixels up by the top five bits of each channel, taken in the middle of the
// step that they leave. Tables of 4 and 1 bits, and pixels that come from a colour table
// themselves, are matched by their exact colour.
CRgb LookupColour(const CBitmap& target, const CBitmap& source, const CRgb& colour) {
    if (target.Format().bitCount != 8 || source.Format().IsIndexed()) {
        return colour;
    }
    auto middle = [](std::uint8_t channel) {
        return static_cast<std::uint8_t>((channel & 0xF8) | 4);
    };
    return {middle(colour.r), middle(colour.g), middle(colour.b)};
}

}  // namespace

void BlockCopy(CBitmap& target, std::int64_t x, std::int64_t y, const CBitmap& source) {
    // Positions come from 32-bit sums that may have left the 32-bit range; 64 bits hold them.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(x + source.Width(), target.Width());
    const std::int64_t bottom = std::min<std::int64_t>(y + source.Height(), target.Height());
    if (left >= right || top >= bottom) {
        return;
    }
    const bool same = SameRepresentation(target, source);
    // Searching a colour table is slow and dial pictures have few colours.
    std::unordered_map<std::uint32_t, std::uint32_t> converted;
    for (std::int64_t ty = top; ty < bottom; ++ty) {
        const auto sy = static_cast<std::int32_t>(ty - y);
        for (std::int64_t tx = left; tx < right; ++tx) {
            const auto sx = static_cast<std::int32_t>(tx - x);
            std::uint32_t raw = source.RawPixel(sx, sy);
            if (!same) {
                auto [slot, inserted] = converted.try_emplace(raw, 0);
                if (inserted) {
                    slot->second = target.RawOf(LookupColour(target, source, source.ColourOf(raw)));
                }
                raw = slot->second;
            }
            target.SetRawPixel(static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty), raw);
        }
    }
}
