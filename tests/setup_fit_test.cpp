// SPDX-License-Identifier: MIT
// How much of a picture each fitting shows, for the cases that the on-screen corner test does
// not reach: pictures smaller than the screen, taller than it, and exact fits.

#include <gtest/gtest.h>

#include <cstdlib>

#include "raster/bmp_writer.h"
#include "setup/screen_copy.h"
#include "setup/screen_fit.h"
#include "tests/support/memory_sink.h"
#include "tests/test_files.h"

namespace {

TEST(ScreenFitTest, ThePartOfThePictureThatEachFittingShows) {
    const struct {
        CFitMode fit;
        CSize picture;
        CSize screen;
        CPixelArea shown;
    } cases[] = {
        // Smaller than the screen: centred, tiled and fitted all show it whole.
        {CFitMode::Centre, {300, 200}, {1280, 720}, {0, 0, 300, 200}},
        {CFitMode::Tile, {300, 200}, {1280, 720}, {0, 0, 300, 200}},
        {CFitMode::Fit, {300, 200}, {1280, 720}, {0, 0, 300, 200}},
        // Zoom of a picture smaller than the screen still cuts what sticks out: scaled by 4.27
        // to the screen's width, rows 15.6 to 184.4 show, and only whole rows count.
        {CFitMode::Zoom, {300, 200}, {1280, 720}, {0, 16, 300, 184}},
        // A tall picture under zoom loses rows at the top and the bottom; with the same
        // aspect as the screen nothing is lost.
        {CFitMode::Zoom, {1000, 2000}, {1280, 720}, {0, 719, 1000, 1281}},
        {CFitMode::Zoom, {1920, 1080}, {1280, 720}, {0, 0, 1920, 1080}},
        // Centred and larger than the screen on one axis only.
        {CFitMode::Centre, {2000, 500}, {1280, 720}, {360, 0, 1640, 500}},
    };
    for (const auto& c : cases) {
        const std::optional<CScreenView> view = ViewOnScreen(c.fit, c.picture, c.screen);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->shown.left, c.shown.left) << static_cast<int>(c.fit);
        EXPECT_EQ(view->shown.top, c.shown.top) << static_cast<int>(c.fit);
        EXPECT_EQ(view->shown.right, c.shown.right) << static_cast<int>(c.fit);
        EXPECT_EQ(view->shown.bottom, c.shown.bottom) << static_cast<int>(c.fit);
    }
    EXPECT_FALSE(ViewOnScreen(CFitMode::Unknown, {300, 200}, {1280, 720}));
    EXPECT_FALSE(ViewOnScreen(CFitMode::Zoom, {0, 200}, {1280, 720}));
}

// A 400 x 300 picture whose red rises to the right and green downwards, so that a copy turned
// or flipped shows at its corners.
CRgb Gradient(std::int32_t x, std::int32_t y) {
    return {static_cast<std::uint8_t>(x * 255 / 399), static_cast<std::uint8_t>(y * 255 / 299),
            128};
}

TEST(ScreenFitTest, TheCopyIsThePictureAsTheScreenShowsIt) {
    CTemporaryFolder folder;
    const std::string picture = (folder / "gradient.bmp").string();
    std::optional<CBitmap> bitmap = CBitmap::Create(400, 300, CPixelFormat::Rgb24(), {});
    ASSERT_TRUE(bitmap.has_value());
    for (std::int32_t y = 0; y < 300; ++y) {
        for (std::int32_t x = 0; x < 400; ++x) {
            bitmap->SetPixel(x, y, Gradient(x, y));
        }
    }
    CMemorySink sink;
    ASSERT_TRUE(WriteBmp(*bitmap, sink));
    WriteWholeFile(picture, sink.m_bytes);

    // A point of the copy and the point of the picture that the screen shows there; x -1 for
    // the desktop's own colour beside the picture.
    struct CPoint2 {
        std::int32_t x, y, fromX, fromY;
    };
    const struct {
        CFitMode fit;
        CSize screen;
        std::vector<CPoint2> points;
    } cases[] = {
        // Halved to 200 x 150: rows 25 to 124 of it show.
        {CFitMode::Zoom, {200, 100}, {{0, 0, 0, 50}, {199, 99, 399, 248}, {199, 0, 399, 50}}},
        // A third, 133 x 100, in the middle: 33 columns of black at the left.
        {CFitMode::Fit,
         {200, 100},
         {{0, 0, -1, 0}, {32, 99, -1, 0}, {33, 0, 0, 0}, {165, 99, 399, 299}, {166, 50, -1, 0}}},
        {CFitMode::Stretch, {200, 100}, {{0, 0, 0, 0}, {199, 99, 399, 299}, {199, 0, 399, 0}}},
        // Unscaled, its middle on the screen's.
        {CFitMode::Centre, {200, 100}, {{0, 0, 100, 100}, {199, 99, 299, 199}}},
        {CFitMode::Centre, {600, 400}, {{99, 49, -1, 0}, {100, 50, 0, 0}, {499, 349, 399, 299}}},
        // Repeated from the top-left corner.
        {CFitMode::Tile,
         {600, 400},
         {{0, 0, 0, 0}, {399, 299, 399, 299}, {400, 300, 0, 0}, {599, 399, 199, 99}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fit));
        const CPictureResult copy = DecodeAsShown(picture, c.fit, c.screen);
        ASSERT_TRUE(copy.has_value()) << copy.error();
        ASSERT_EQ(copy->Width(), c.screen.width);
        ASSERT_EQ(copy->Height(), c.screen.height);
        for (const CPoint2& point : c.points) {
            SCOPED_TRACE(std::to_string(point.x) + "," + std::to_string(point.y));
            const CRgb shown = copy->Pixel(point.x, point.y);
            const CRgb wanted =
                point.fromX < 0 ? CRgb{0, 0, 0} : Gradient(point.fromX, point.fromY);
            // Scaling averages a few neighbours; a flip is off by far more.
            EXPECT_LE(std::abs(shown.r - wanted.r), 4);
            EXPECT_LE(std::abs(shown.g - wanted.g), 4);
            EXPECT_LE(std::abs(shown.b - wanted.b), 4);
        }
    }
    // Where the fitting is not told the copy stays at the picture's own size.
    const CPictureResult whole = DecodeCopy(picture, CFitMode::Unknown, CSize{200, 100});
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_EQ(whole->Width(), 400);
    EXPECT_EQ(whole->Height(), 300);
}

TEST(ScreenFitTest, OnlyAScaleWithinATenthOfOneKeepsTheDialsReadable) {
    const struct {
        CFitMode fit;
        CSize picture;
        bool near;
    } cases[] = {
        {CFitMode::Zoom, {2048, 1152}, true},   // 94 %
        {CFitMode::Zoom, {1800, 1013}, true},   // 107 %
        {CFitMode::Zoom, {2200, 1238}, false},  // 87 %
        {CFitMode::Zoom, {1700, 956}, false},   // 113 %
        {CFitMode::Zoom, {4096, 4096}, false},  // 47 %
        {CFitMode::Fit, {3840, 2160}, false},
        {CFitMode::Stretch, {1920, 1300}, false},  // 100 % across, 83 % down
        {CFitMode::Centre, {3840, 2160}, true},
        {CFitMode::Tile, {640, 480}, true},
    };
    for (const auto& c : cases) {
        const std::optional<CScreenView> view = ViewOnScreen(c.fit, c.picture, {1920, 1080});
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(IsNearOwnSize(*view), c.near) << c.picture.width << " x " << c.picture.height;
    }
}

}  // namespace
