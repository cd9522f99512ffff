// SPDX-License-Identifier: MIT
#include "raster/colour_table.h"

#include <algorithm>

std::vector<CRgb> ColourTableForFile(const CBitmap& bitmap, std::size_t minimumSize) {
    std::vector<CRgb> table(bitmap.Palette().begin(), bitmap.Palette().end());
    const std::size_t fullSize = std::size_t{1} << bitmap.Format().bitCount;
    std::size_t needed = std::max(table.size(), minimumSize);
    // Only a table shorter than the bit depth allows can leave an index unnamed, and only then
    // are the pixels worth a look.
    for (std::int32_t y = 0; y < bitmap.Height() && needed < fullSize; ++y) {
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            needed = std::max<std::size_t>(needed, bitmap.RawPixel(x, y) + std::size_t{1});
        }
    }
    table.resize(needed, CRgb{});
    return table;
}
