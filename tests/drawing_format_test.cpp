// SPDX-License-Identifier: MIT
#include "raster/drawing_format.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each picture is 3 wide and 2 high, so tests may only touch x 0 to 2 and y 0 to 1. The result of
// Create is dereferenced unchecked, so callers must pass a format and palette that it accepts.
CBitmap Make(const CPixelFormat& format, std::vector<CRgb> palette = {}) {
    std::optional<CBitmap> bitmap = CBitmap::Create(3, 2, format, std::move(palette));
    return std::move(*bitmap);
}

TEST(DrawingFormatTest, SixteenAndThirtyTwoBitPicturesAreHeldInTheirDefaultMasks) {
    // 5-6-5 loses the lowest green bit; the 8-bit channels of a blue-first 32-bit picture keep
    // their colours exactly.
    CBitmap rgb565 = Make(CPixelFormat::Rgb565());
    // Green is odd on purpose, so that the dropped bit shows: 45 >> 1 = 22. Red keeps its 31 but
    // moves from bit 11 to bit 10, as green is one bit narrower.
    rgb565.SetRawPixel(1, 0, (31u << 11) | (45u << 5) | 7u);
    const std::optional<CBitmap> held565 = ToDrawingFormat(std::move(rgb565));
    ASSERT_TRUE(held565.has_value());
    EXPECT_EQ(held565->Format(), CPixelFormat::Rgb555());
    EXPECT_EQ(held565->RawPixel(1, 0), (31u << 10) | (22u << 5) | 7u);

    CBitmap bgr = Make({32, 0x000000FF, 0x0000FF00, 0x00FF0000});
    // The first mask, red, covers the lowest byte, so 0x123456 reads as red 0x56, green 0x34, blue
    // 0x12.
    bgr.SetRawPixel(2, 1, 0x00123456);
    const std::optional<CBitmap> heldBgr = ToDrawingFormat(std::move(bgr));
    ASSERT_TRUE(heldBgr.has_value());
    EXPECT_EQ(heldBgr->Format(), CPixelFormat::Rgb32());
    EXPECT_EQ(heldBgr->Pixel(2, 1), (CRgb{0x56, 0x34, 0x12}));
}

TEST(DrawingFormatTest, AShortColourTableIsFilledUpWithBlack) {
    const std::vector<CRgb> palette = {{10, 20, 30}, {200, 100, 50}, {1, 2, 3}};
    CBitmap indexed = Make(CPixelFormat::Indexed(4), palette);
    // Index 2 is the last of the three given colours; filling up at the end must not renumber it.
    indexed.SetRawPixel(0, 1, 2);
    const std::optional<CBitmap> held = ToDrawingFormat(std::move(indexed));
    ASSERT_TRUE(held.has_value());
    // Four bits address 2^4 = 16 entries, so 13 are added. This must be an ASSERT, because
    // first(3) and subspan(3) below need at least three entries.
    ASSERT_EQ(held->Palette().size(), 16u);
    EXPECT_TRUE(std::ranges::equal(held->Palette().first(3), palette));
    EXPECT_TRUE(std::ranges::all_of(held->Palette().subspan(3),
                                    [](const CRgb& colour) { return colour == CRgb{}; }));
    EXPECT_EQ(held->RawPixel(0, 1), 2u);
}

TEST(DrawingFormatTest, OtherPicturesStayAsTheyAre) {
    for (const CPixelFormat& format :
         {CPixelFormat::Rgb555(), CPixelFormat::Rgb24(), CPixelFormat::Rgb32()}) {
        CBitmap picture = Make(format);
        // 0x1234 is below 0x8000, so it fits the 15 colour bits of 5-5-5 as well as the wider
        // formats.
        picture.SetRawPixel(2, 0, 0x1234);
        const std::optional<CBitmap> held = ToDrawingFormat(std::move(picture));
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(held->Format(), format);
        EXPECT_EQ(held->RawPixel(2, 0), 0x1234u);
    }
    // One bit addresses two entries and both are given, so nothing is added.
    const std::optional<CBitmap> full =
        ToDrawingFormat(Make(CPixelFormat::Indexed(1), {{0, 0, 0}, {9, 9, 9}}));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->Palette().size(), 2u);
}

}  // namespace
