// SPDX-License-Identifier: MIT
// How much of a picture each fitting shows, for the cases that the on-screen corner test does
// not reach: pictures smaller than the screen, taller than it, and exact fits.

#include <gtest/gtest.h>

#include "setup/screen_fit.h"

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

}  // namespace
