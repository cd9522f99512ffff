// SPDX-License-Identifier: MIT
#include "raster/block_copy.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks BlockCopy, which lays one bitmap on another at an offset, clips it at the edges and
// converts colours to the target's format. Filled and Gradient build small sources and targets,
// and each test then compares the target pixel by pixel or by its stored values. Stored values
// matter because two table entries can hold the same colour, which a comparison of colours would
// not tell apart.
constexpr CRgb kWhite{255, 255, 255};

// Fills by colour, so an indexed bitmap gets the nearest entry of its palette. The size, format
// and palette must be ones that Create accepts, as the result is used without a test.
CBitmap Filled(std::int32_t width, std::int32_t height, const CPixelFormat& format,
               std::vector<CRgb> palette, const CRgb& colour) {
    std::optional<CBitmap> bitmap = CBitmap::Create(width, height, format, std::move(palette));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            bitmap->SetPixel(x, y, colour);
        }
    }
    return std::move(*bitmap);
}

// A 3 x 2 source whose pixels all differ: (x, y) has red 40x + 1, green 100y + 1.
CBitmap Gradient() {
    // The black fill is only a start; the loops below overwrite all six pixels.
    CBitmap source = Filled(3, 2, CPixelFormat::Rgb24(), {}, {});
    for (std::int32_t y = 0; y < 2; ++y) {
        for (std::int32_t x = 0; x < 3; ++x) {
            source.SetPixel(x, y, {static_cast<std::uint8_t>(40 * x + 1), static_cast<std::uint8_t>(100 * y + 1), 7});
        }
    }
    return source;
}

TEST(BlockCopyTest, CopiesAndClipsAtEveryEdge) {
    const CBitmap source = Gradient();
    // The 3 x 2 source meets a 5 x 4 target inside, across each edge and wholly outside. The last
    // x is 2^31 - 1 + 86: cut to 32 bits it would turn negative, so offsets have to stay 64 bits
    // wide while clipping.
    const struct {
        std::int64_t x;
        std::int64_t y;
    } places[] = {{0, 0}, {2, 1}, {-1, 0}, {0, -1}, {4, 0}, {0, 3}, {-2, -1}, {5, 0}, {0, 4},
                  {-3, 0}, {std::numeric_limits<std::int32_t>::min(), 0},
                  {std::int64_t{std::numeric_limits<std::int32_t>::max()} + 86, 0}};
    for (const auto& place : places) {
        CBitmap target = Filled(5, 4, CPixelFormat::Rgb24(), {}, kWhite);
        BlockCopy(target, place.x, place.y, source);
        for (std::int32_t y = 0; y < 4; ++y) {
            for (std::int32_t x = 0; x < 5; ++x) {
                const std::int64_t sx = x - place.x;
                const std::int64_t sy = y - place.y;
                const bool covered = sx >= 0 && sx < 3 && sy >= 0 && sy < 2;
                // Worked out from the definition, pixel by pixel, without any clipping arithmetic
                // that could share a mistake with the copy.
                const CRgb expected = covered ? source.Pixel(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)) : kWhite;
                EXPECT_EQ(target.Pixel(x, y), expected) << "at " << place.x << "," << place.y << " pixel " << x << "," << y;
            }
        }
    }
}

TEST(BlockCopyTest, ConvertsColoursToTheTargetFormat) {
    const std::vector<CRgb> palette = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}, {0, 0, 180}};
    const CBitmap red = Filled(2, 2, CPixelFormat::Rgb24(), {}, {220, 10, 10});
    const CBitmap blueIndexed = Filled(2, 2, CPixelFormat::Indexed(4), {{1, 2, 3}, {8, 16, 248}}, {8, 16, 248});

    CBitmap indexed = Filled(4, 2, CPixelFormat::Indexed(8), palette, kWhite);
    BlockCopy(indexed, 0, 0, red);
    // (220, 10, 10) is nearest to entry 2, (200, 0, 0); column 2 lies beyond the copied block and
    // keeps white.
    EXPECT_EQ(indexed.RawPixel(0, 0), 2u);
    EXPECT_EQ(indexed.RawPixel(2, 0), 1u);
    BlockCopy(indexed, 2, 0, blueIndexed);
    EXPECT_EQ(indexed.RawPixel(3, 1), 3u);
    EXPECT_EQ(indexed.Format(), CPixelFormat::Indexed(8));
    EXPECT_TRUE(std::ranges::equal(indexed.Palette(), palette));

    CBitmap rgb565 = Filled(2, 2, CPixelFormat::Rgb565(), {}, kWhite);
    BlockCopy(rgb565, 0, 0, blueIndexed);
    // The channels narrow to 1, 4 and 31, which makes 0x089F.
    EXPECT_EQ(rgb565.RawPixel(1, 1), (8u >> 3 << 11) | (16u >> 2 << 5) | (248u >> 3));

    CBitmap rgb32 = Filled(2, 2, CPixelFormat::Rgb32(), {}, kWhite);
    BlockCopy(rgb32, 1, 1, red);
    EXPECT_EQ(rgb32.Pixel(1, 1), (CRgb{220, 10, 10}));
    EXPECT_EQ(rgb32.Pixel(0, 0), kWhite);
}

TEST(BlockCopyTest, DirectColoursMeetAnEightBitTableByTheirTopFiveBits) {
    // (2, 2, 2) is nearest to black, but an 8-bit table is searched for the middle of its
    // five-bit step, (4, 4, 4), which is nearer to (6, 6, 6). Smaller tables take the exact
    // colour. GDI copies the same way.
    const std::vector<CRgb> palette = {{0, 0, 0}, {6, 6, 6}};
    // The squared distance of (2, 2, 2) is 12 to black and 48 to (6, 6, 6); for (4, 4, 4) it is
    // the other way round.
    const CBitmap grey = Filled(2, 1, CPixelFormat::Rgb24(), {}, {2, 2, 2});
    CBitmap eightBit = Filled(2, 1, CPixelFormat::Indexed(8), palette, {});
    BlockCopy(eightBit, 0, 0, grey);
    EXPECT_EQ(eightBit.RawPixel(0, 0), 1u);
    CBitmap fourBit = Filled(2, 1, CPixelFormat::Indexed(4), palette, {});
    BlockCopy(fourBit, 0, 0, grey);
    EXPECT_EQ(fourBit.RawPixel(0, 0), 0u);
    // A colour from a colour table is matched exactly even in an 8-bit table.
    const CBitmap indexedGrey = Filled(2, 1, CPixelFormat::Indexed(4), {{2, 2, 2}}, {2, 2, 2});
    // eightBit still holds index 1 from the first copy, so a 0 here proves that this copy wrote
    // it.
    BlockCopy(eightBit, 0, 0, indexedGrey);
    EXPECT_EQ(eightBit.RawPixel(0, 0), 0u);
}

TEST(BlockCopyTest, SameFormatsCopyStoredValuesEvenWithoutAMatchingColour) {
    // Two tables that both hold black and white: an identical table copies indices as they are.
    const std::vector<CRgb> palette = {{9, 9, 9}, {9, 9, 9}};
    CBitmap source = Filled(2, 1, CPixelFormat::Indexed(1), palette, {});
    // Both entries have the same colour, so a search by colour would give 0; only copying the
    // index keeps the 1.
    source.SetRawPixel(1, 0, 1);
    CBitmap target = Filled(2, 1, CPixelFormat::Indexed(1), palette, {});
    BlockCopy(target, 0, 0, source);
    EXPECT_EQ(target.RawPixel(1, 0), 1u);
}

}  // namespace
