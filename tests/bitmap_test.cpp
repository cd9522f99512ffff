// SPDX-License-Identifier: MIT
#include "raster/bitmap.h"

#include <gtest/gtest.h>

namespace {

// Exercises CBitmap on pictures of a few pixels worked out by hand: which sizes, masks and colour
// tables Create refuses, how rows are padded and ordered, and how colours turn into stored values
// and back. The tests share no state; each gets its bitmaps from Create, which returns an empty
// optional on refusal, so the result is tested before or by the way it is used. The first two
// tests run from tables of cases, and a new case is a new row there.
TEST(BitmapTest, RefusesBadSizesAndFormatsBeforeAllocating) {
    const std::vector<CRgb> two = {{0, 0, 0}, {255, 255, 255}};
    const struct {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        CPixelFormat format;
        std::vector<CRgb> palette;
    } cases[] = {
        {"zero width", 0, 1, CPixelFormat::Rgb24(), {}},
        {"negative height", 1, -1, CPixelFormat::Rgb24(), {}},
        {"2 bits", 1, 1, CPixelFormat::Indexed(2), two},
        {"indexed without colours", 1, 1, CPixelFormat::Indexed(8), {}},
        {"too many colours", 1, 1, CPixelFormat::Indexed(1), {{}, {}, {}}},
        {"24 bits with colours", 1, 1, CPixelFormat::Rgb24(), two},
        {"empty mask", 1, 1, {16, 0x7C00, 0, 0x1F}, {}},
        {"overlapping masks", 1, 1, {16, 0xF800, 0x0FE0, 0x1F}, {}},
        {"gapped mask", 1, 1, {32, 0xFF00FF, 0xFF00, 0xFF000000}, {}},
        {"mask past 16 bits", 1, 1, {16, 0x1F0000, 0x7E0, 0x1F}, {}},
        {"1 GiB and a row", 16384, 16385, CPixelFormat::Rgb32(), {}},
        {"absurd", 2147483647, 2147483647, CPixelFormat::Rgb32(), {}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CBitmap::Create(c.width, c.height, c.format, c.palette)) << c.name;
    }
    // The same two colours and bit depths pass once nothing else is wrong, so the refusals above
    // come from the one bad value.
    EXPECT_TRUE(CBitmap::Create(3, 2, CPixelFormat::Indexed(1), two));
    // Masks need not start at bit 0: these three are contiguous and disjoint and leave the low
    // byte unused.
    EXPECT_TRUE(CBitmap::Create(1, 1, {32, 0xFF000000, 0xFF0000, 0xFF00}, {}));
}

TEST(BitmapTest, RowsArePaddedToWholeWordsInStorageOrder) {
    // Rows are rounded up to 32 bits: 33 pixels of 1 bit need two words, 8 bytes, and 5 pixels of
    // 24 bits take 15 bytes, padded to 16.
    const struct {
        std::uint16_t bits;
        std::int32_t width;
        std::size_t stride;
    } cases[] = {{1, 1, 4}, {1, 33, 8}, {4, 9, 8}, {8, 5, 8}, {16, 3, 8}, {24, 5, 16}, {32, 3, 12}};
    for (const auto& c : cases) {
        // Indexed formats need at least one colour and direct ones accept none, as the refusals
        // above show.
        const std::vector<CRgb> palette(c.bits <= 8 ? 2 : 0);
        const CPixelFormat format = c.bits <= 8    ? CPixelFormat::Indexed(c.bits)
                                    : c.bits == 16 ? CPixelFormat::Rgb565()
                                    : c.bits == 24 ? CPixelFormat::Rgb24()
                                                   : CPixelFormat::Rgb32();
        std::optional<CBitmap> bitmap = CBitmap::Create(c.width, 3, format, palette);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->Stride(), c.stride) << c.bits << " bits, width " << c.width;
        EXPECT_EQ(bitmap->Pixels().size(), c.stride * 3);
    }
    std::optional<CBitmap> bottomUp = CBitmap::Create(2, 3, CPixelFormat::Rgb24(), {}, true);
    std::optional<CBitmap> topDown = CBitmap::Create(2, 3, CPixelFormat::Rgb24(), {}, false);
    // Stored bottom-up, the top row comes last of the three, two strides into the buffer.
    EXPECT_EQ(bottomUp->Row(0), bottomUp->Pixels().data() + 2 * bottomUp->Stride());
    EXPECT_EQ(topDown->Row(0), topDown->Pixels().data());
}

TEST(BitmapTest, PixelsRoundTripInEveryFormat) {
    const std::vector<CRgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const CPixelFormat formats[] = {
        CPixelFormat::Indexed(1), CPixelFormat::Indexed(4), CPixelFormat::Indexed(8),
        CPixelFormat::Rgb555(),   CPixelFormat::Rgb565(),   CPixelFormat::Rgb24(),
        CPixelFormat::Rgb32(),    {32, 0x3FF00000, 0xFFC00, 0x3FF},
    };
    for (const CPixelFormat& format : formats) {
        std::vector<CRgb> colours = {{0, 0, 0}, {255, 0, 0}};
        // A 1-bit table has room for two colours only.
        if (format.bitCount > 1) {
            colours.push_back({0, 255, 0});
            colours.push_back({0, 0, 255});
        }
        std::vector<CRgb> table;
        if (format.IsIndexed()) {
            table.assign(palette.begin(), palette.begin() + static_cast<long>(colours.size()));
        }
        std::optional<CBitmap> bitmap = CBitmap::Create(11, 2, format, table);
        ASSERT_TRUE(bitmap) << format.bitCount;
        // Neighbouring pixels of one byte must not disturb each other.
        for (std::int32_t x = 0; x < 11; ++x) {
            bitmap->SetPixel(x, x % 2, colours[static_cast<std::size_t>(x) % colours.size()]);
        }
        for (std::int32_t x = 0; x < 11; ++x) {
            EXPECT_EQ(bitmap->Pixel(x, x % 2), colours[static_cast<std::size_t>(x) % colours.size()])
                << format.bitCount << " bits, x " << x;
            // The pixel in the other row was never set, so it must still be the black of a new
            // bitmap.
            EXPECT_EQ(bitmap->Pixel(x, 1 - x % 2), (CRgb{0, 0, 0})) << format.bitCount;
        }
    }
}

TEST(BitmapTest, ChannelsWidenToFullRangeAndNarrowByTruncation) {
    std::optional<CBitmap> rgb555 = CBitmap::Create(1, 1, CPixelFormat::Rgb555(), {});
    EXPECT_EQ(rgb555->ColourOf(0x7FFF), (CRgb{255, 255, 255}));
    EXPECT_EQ(rgb555->ColourOf(0x0001), (CRgb{0, 0, 8}));
    // Blue is 16 of 31, which widens to 132; 31 must reach 255, not 248.
    EXPECT_EQ(rgb555->ColourOf(0x0010), (CRgb{0, 0, 132}));
    // 7 loses its low three bits and becomes 0, 8 becomes 1: 31 << 10 | 0 | 1 is 0x7C01.
    EXPECT_EQ(rgb555->RawOf({255, 7, 8}), 0x7C01u);
    std::optional<CBitmap> rgb565 = CBitmap::Create(1, 1, CPixelFormat::Rgb565(), {});
    EXPECT_EQ(rgb565->ColourOf(0x07E0), (CRgb{0, 255, 0}));
    EXPECT_EQ(rgb565->RawOf({0, 4, 0}), 0x0020u);
}

TEST(BitmapTest, ColoursMapToTheNearestEntryOfTheTableFirstOnTies) {
    const std::vector<CRgb> palette = {{0, 0, 0}, {100, 100, 100}, {100, 100, 100}, {250, 0, 0}};
    std::optional<CBitmap> bitmap = CBitmap::Create(1, 1, CPixelFormat::Indexed(4), palette);
    EXPECT_EQ(bitmap->RawOf({0, 0, 0}), 0u);
    EXPECT_EQ(bitmap->RawOf({90, 110, 100}), 1u);
    EXPECT_EQ(bitmap->RawOf({200, 30, 30}), 3u);
    // Each channel is 50 away from both entry 0 and entry 1, and the earlier entry wins.
    EXPECT_EQ(bitmap->RawOf({50, 50, 50}), 0u);
    // Indices past a short table show black.
    EXPECT_EQ(bitmap->ColourOf(9), (CRgb{0, 0, 0}));
}

}  // namespace
