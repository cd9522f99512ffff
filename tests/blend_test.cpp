// SPDX-License-Identifier: MIT
// The laying of a transparent dial over the wallpaper's pixels, on pictures small enough to
// work out by hand; no two pixels alike, so that a flip or a shift shows.

#include <gtest/gtest.h>

#include "setup/blend.h"

namespace {

CRgbaPicture SmallDial() {
    // 3 x 2: wholly transparent, half, opaque in the top row; opaque, a quarter and
    // transparent in the bottom one.
    return {3, 2, {10, 20, 30, 0,   200, 100, 0,   128, 40, 50, 60, 255,
                   70, 80, 90, 255, 0,   0,   255, 64,  1,  2,  3,  0}};
}

CBitmap Under(const CPixelFormat& format, std::vector<CRgb> palette) {
    std::optional<CBitmap> under = CBitmap::Create(3, 2, format, std::move(palette));
    EXPECT_TRUE(under.has_value());
    for (std::int32_t y = 0; y < 2; ++y) {
        for (std::int32_t x = 0; x < 3; ++x) {
            if (format.IsIndexed()) {
                under->SetRawPixel(x, y, static_cast<std::uint32_t>(5 - (x + 3 * y)));
            } else {
                under->SetPixel(x, y,
                                {static_cast<std::uint8_t>(100 + 20 * x),
                                 static_cast<std::uint8_t>(10 + 100 * y), 240});
            }
        }
    }
    return std::move(*under);
}

TEST(BlendTest, EachPixelIsTheDialOverThePictureByItsCover) {
    const CBitmap under = Under(CPixelFormat::Rgb24(), {});
    const std::optional<CBitmap> blended = BlendOver(SmallDial(), under);
    ASSERT_TRUE(blended.has_value());
    ASSERT_EQ(blended->Format(), CPixelFormat::Rgb24());
    // (dial * a + picture * (255 - a) + 127) / 255, by hand.
    const CRgb expected[2][3] = {
        {{100, 10, 240},
         {(200 * 128 + 120 * 127 + 127) / 255, (100 * 128 + 10 * 127 + 127) / 255,
          (0 * 128 + 240 * 127 + 127) / 255},
         {40, 50, 60}},
        {{70, 80, 90},
         {(0 * 64 + 120 * 191 + 127) / 255, (0 * 64 + 110 * 191 + 127) / 255,
          (255 * 64 + 240 * 191 + 127) / 255},
         {140, 110, 240}},
    };
    for (std::int32_t y = 0; y < 2; ++y) {
        for (std::int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(blended->Pixel(x, y), expected[y][x]) << x << "," << y;
        }
    }
}

// A colour table that holds a colour twice keeps the stored value of a transparent pixel, not
// the first entry of its colour; tables of 16 colours give 24 bits.
TEST(BlendTest, TransparentPixelsKeepTheStoredValue) {
    std::vector<CRgb> twice(256, CRgb{9, 9, 9});
    const CBitmap under = Under(CPixelFormat::Indexed(8), twice);
    const std::optional<CBitmap> blended = BlendOver(SmallDial(), under);
    ASSERT_TRUE(blended.has_value());
    EXPECT_EQ(blended->Format(), CPixelFormat::Indexed(8));
    EXPECT_EQ(blended->RawPixel(0, 0), 5u);
    EXPECT_EQ(blended->RawPixel(2, 1), 0u);

    const CBitmap small = Under(CPixelFormat::Indexed(4), std::vector<CRgb>(16, CRgb{9, 9, 9}));
    const std::optional<CBitmap> wide = BlendOver(SmallDial(), small);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->Format(), CPixelFormat::Rgb24());
    EXPECT_EQ(wide->Pixel(0, 0), (CRgb{9, 9, 9}));
    EXPECT_EQ(wide->Pixel(0, 1), (CRgb{70, 80, 90}));

    // Pixels under the dial that are missing are no picture to lay it on.
    const std::optional<CBitmap> tooSmall =
        BlendOver({4, 2, std::vector<std::uint8_t>(32, 255)}, under);
    EXPECT_FALSE(tooSmall.has_value());
}

}  // namespace
