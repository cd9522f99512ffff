// SPDX-License-Identifier: MIT
// Which output the dials go onto, and the part of the picture that it shows, where the corner
// then puts them.

#include <gtest/gtest.h>

#include "setup/screen_output.h"

namespace {

const CSize kStrip[3] = {{86, 86}, {86, 86}, {86, 86}};

TEST(ScreenOutputTest, TheNamedOutputElseThePrimaryElseTheFirst) {
    const std::vector<CScreenOutput> two = {{"DP-1", {0, 0}, {1280, 1024}, false},
                                            {"HDMI-1", {1280, 0}, {1920, 1080}, true}};
    const std::vector<CScreenOutput> none = {{"Virtual-1", {0, 0}, {1024, 768}, false},
                                             {"Virtual-2", {1024, 0}, {800, 600}, false}};
    const struct {
        const std::vector<CScreenOutput>* outputs;
        std::optional<std::string> name;
        std::optional<std::string> picked;
    } cases[] = {
        {&two, std::nullopt, "HDMI-1"},
        {&two, "DP-1", "DP-1"},
        {&two, "HDMI-1", "HDMI-1"},
        // A name that no output has now picks nothing: the caller tells the user.
        {&two, "VGA-1", std::nullopt},
        {&two, "hdmi-1", std::nullopt},
        {&none, std::nullopt, "Virtual-1"},
        {&none, "Virtual-2", "Virtual-2"},
    };
    for (const auto& c : cases) {
        const std::optional<CScreenOutput> picked = PickScreenOutput(*c.outputs, c.name);
        EXPECT_EQ(picked ? std::optional(picked->name) : std::nullopt, c.picked)
            << c.name.value_or("(none)");
    }
    EXPECT_FALSE(PickScreenOutput({}, std::nullopt));
    EXPECT_EQ(OutputText(two[1]), "HDMI-1, 1920 x 1080, primary");
    EXPECT_EQ(OutputText(two[0]), "DP-1, 1280 x 1024");
}

TEST(ScreenOutputTest, TheCornerIsOfWhatTheOutputShows) {
    // Side by side, the second one lower and smaller; and the same two with the smaller one
    // on the left, where the desktop starts at a negative position.
    const std::vector<CScreenOutput> wide = {{"HDMI-1", {0, 0}, {1920, 1080}, true},
                                             {"DP-1", {1920, 0}, {1920, 1080}, false}};
    const std::vector<CScreenOutput> mixed = {{"HDMI-1", {0, 0}, {1920, 1080}, true},
                                              {"DP-1", {1920, 56}, {1280, 1024}, false}};
    const std::vector<CScreenOutput> leftOf = {{"eDP-1", {0, 0}, {1920, 1080}, true},
                                               {"DP-2", {-1280, 0}, {1280, 1024}, false}};
    const struct {
        const char* what;
        CFitMode fit;
        CSize picture;
        const std::vector<CScreenOutput>* outputs;
        std::size_t output;
        CPixelArea shown;
        CPoint bottomRight;
    } cases[] = {
        // The corner's origin is 40 + 258 from the right and 40 + 86 from the bottom of what
        // the output shows. Spanning first: one picture across both, each output showing its
        // own half.
        {"primary", CFitMode::Span, {3840, 1080}, &wide, 0, {0, 0, 1920, 1080}, {1622, 954}},
        {"other", CFitMode::Span, {3840, 1080}, &wide, 1, {1920, 0, 3840, 1080}, {3542, 954}},
        // The desktop is 3200 x 1080; the lower output starts 56 rows down.
        {"lower", CFitMode::Span, {3200, 1080}, &mixed, 1, {1920, 56, 3200, 1080}, {2902, 954}},
        // A picture of half the desktop's size is shown at twice its size: the other output
        // shows its pixels from 960 across and from 28 down.
        {"scaled", CFitMode::Span, {1600, 540}, &mixed, 1, {960, 28, 1600, 540}, {1302, 414}},
        {"left of", CFitMode::Span, {3200, 1080}, &leftOf, 1, {0, 0, 1280, 1024}, {982, 898}},
        {"right of", CFitMode::Span, {3200, 1080}, &leftOf, 0, {1280, 0, 3200, 1080}, {2902, 954}},
        // A picture for each output, or one repeated on each: fitted to the output's own size.
        {"centred", CFitMode::Centre, {1920, 1080}, &mixed, 1, {320, 28, 1600, 1052}, {1302, 926}},
        {"zoom", CFitMode::Zoom, {1280, 1024}, &mixed, 1, {0, 0, 1280, 1024}, {982, 898}},
    };
    for (const auto& c : cases) {
        const std::optional<CScreenView> view =
            ViewOnOutput(c.fit, c.picture, *c.outputs, (*c.outputs)[c.output]);
        ASSERT_TRUE(view.has_value()) << c.what;
        EXPECT_EQ(view->shown, c.shown) << c.what;
        EXPECT_EQ(OriginAtCorner(view->shown, CCorner::BottomRight, 40, kStrip), c.bottomRight)
            << c.what;
        // The shown part lands on the output's own pixels, from its top-left corner.
        const CPixelArea onScreen = OnScreen(*view, view->shown);
        const CSize size = (*c.outputs)[c.output].size;
        EXPECT_GE(onScreen.left, 0) << c.what;
        EXPECT_GE(onScreen.top, 0) << c.what;
        EXPECT_LE(onScreen.right, size.width) << c.what;
        EXPECT_LE(onScreen.bottom, size.height) << c.what;
    }
    // An output that is not among the outputs has no place on the spanned desktop.
    EXPECT_FALSE(ViewOnOutput(CFitMode::Span, {3840, 1080}, wide, {"VGA-1", {0, 0}, {800, 600}}));
    EXPECT_FALSE(ViewOnOutput(CFitMode::Unknown, {3840, 1080}, wide, wide[0]));
}

}  // namespace
