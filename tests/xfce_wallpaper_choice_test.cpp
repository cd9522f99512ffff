// SPDX-License-Identifier: MIT
#include "wallpaper/xfce_wallpaper_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The monitor's name follows the word "monitor" with no separator, so ("HDMI-1", 0) gives
// "/backdrop/screen0/monitorHDMI-1/workspace0/last-image" and the output named "screen" gives
// "monitorscreen".
std::string ImageProperty(const std::string& monitor, int workspace) {
    return "/backdrop/screen0/monitor" + monitor + "/workspace" + std::to_string(workspace) +
           "/last-image";
}

// The rows of kCases fill these members by position, so moving a member here means changing every
// row as well.
struct CXfceChoiceCase {
    const char* name;
    // Its three lists hold, in order, image paths, integers and booleans, each entry paired with
    // the name of its property.
    CXfceBackdropProperties properties;
    // What the X server says, or nothing where there is no display.
    std::optional<CXScreenState> screen;
    // Has to be set wherever expectedPath is, since an empty optional equals no string and the
    // comparison would fail.
    std::optional<std::string> expectedProperty;
    // This member alone tells the test whether a choice is expected; leaving it empty means that
    // nothing may be chosen.
    std::optional<std::string> expectedPath;
    // Compared element by element, so the order counts: the row with "/wall.bmp" expects HDMI-1
    // before "screen", although its input lists "screen" first.
    std::vector<std::string> expectedSameFile;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// the type. A failing row is then reported by its name instead of by its bytes.
void PrintTo(const CXfceChoiceCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The strings from here on must stay above kCases: its rows copy them while the file's variables
// are initialised, which happens from top to bottom.
const std::string kScreenZero = ImageProperty("screen", 0);
const std::string kScreenOne = ImageProperty("screen", 1);
// A monitor that was connected once: xfdesktop keeps its properties.
const std::string kLeftoverZero = ImageProperty("HDMI-1", 0);
// Belongs in the list of booleans, while kSingleNumber belongs in the list of integers.
const std::string kSingleMode = "/backdrop/single-workspace-mode";
const std::string kSingleNumber = "/backdrop/single-workspace-number";
// Written out because ImageProperty can only end in "last-image". Monitor and workspace must match
// those of kScreenZero, as the style rows test what the style does to that very image.
const std::string kStyleZero = "/backdrop/screen0/monitorscreen/workspace0/image-style";

// One output named "screen", as the virtual X server has, showing the given workspace.
CXScreenState Screen(std::optional<int> workspace, std::vector<std::string> outputs = {"screen"}) {
    // Only the workspace and the active outputs are set here; a test that needs sizes or the
    // detailed output list has to fill them in itself, as the last test does.
    CXScreenState state;
    state.currentWorkspace = workspace;
    state.activeOutputs = std::move(outputs);
    return state;
}

// As the screen, std::nullopt stands for no display at all, while Screen(std::nullopt) is a
// display that announces no workspace. In several rows the entry that should lose comes first, so
// that simply taking the first one would fail.
const CXfceChoiceCase kCases[] = {
    // xfdesktop starts in single-workspace mode, showing workspace 0 everywhere.
    {"SingleWorkspaceModeByDefault",
     {{{kScreenZero, "/zero.bmp"}, {kScreenOne, "/one.bmp"}}, {}, {}},
     Screen(1),
     kScreenZero,
     "/zero.bmp",
     {kScreenZero}},
    {"SingleWorkspaceModeOn",
     {{{kScreenZero, "/zero.bmp"}, {kScreenOne, "/one.bmp"}}, {}, {{kSingleMode, true}}},
     Screen(1),
     kScreenZero,
     "/zero.bmp",
     {kScreenZero}},
    {"SingleWorkspaceNumber",
     {{{kScreenZero, "/zero.bmp"}, {kScreenOne, "/one.bmp"}}, {{kSingleNumber, 1}}, {}},
     Screen(0),
     kScreenOne,
     "/one.bmp",
     {kScreenOne}},
    {"WorkspaceThatTheWindowManagerAnnounces",
     {{{kScreenZero, "/zero.bmp"}, {kScreenOne, "/one.bmp"}}, {}, {{kSingleMode, false}}},
     Screen(1),
     kScreenOne,
     "/one.bmp",
     {kScreenOne}},
    {"LowestWorkspaceWithoutWindowManager",
     {{{kScreenOne, "/one.bmp"}, {kScreenZero, "/zero.bmp"}}, {}, {{kSingleMode, false}}},
     Screen(std::nullopt),
     kScreenZero,
     "/zero.bmp",
     {kScreenZero}},
    {"LowestWorkspaceWithoutDisplay",
     {{{kScreenOne, "/one.bmp"}, {ImageProperty("screen", 2), "/two.bmp"}},
      {},
      {{kSingleMode, false}}},
     std::nullopt,
     kScreenOne,
     "/one.bmp",
     {kScreenOne}},
    {"ActiveOutputBeforeALeftoverMonitor",
     {{{kLeftoverZero, "/hdmi.bmp"}, {kScreenZero, "/zero.bmp"}}, {}, {}},
     Screen(0),
     kScreenZero,
     "/zero.bmp",
     {kScreenZero}},
    {"PrimaryOutputFirst",
     {{{ImageProperty("DP-1", 0), "/dp.bmp"}, {ImageProperty("eDP-1", 0), "/edp.bmp"}}, {}, {}},
     Screen(0, {"eDP-1", "DP-1"}),
     ImageProperty("eDP-1", 0),
     "/edp.bmp",
     {ImageProperty("eDP-1", 0)}},
    {"FirstMonitorByNameWithoutDisplay",
     {{{kScreenZero, "/zero.bmp"}, {kLeftoverZero, "/hdmi.bmp"}}, {}, {}},
     std::nullopt,
     kLeftoverZero,
     "/hdmi.bmp",
     {kLeftoverZero}},
    {"OnlyALeftoverMonitor",
     {{{kLeftoverZero, "/hdmi.bmp"}}, {}, {}},
     Screen(0),
     kLeftoverZero,
     "/hdmi.bmp",
     {kLeftoverZero}},
    {"ImageStyleNone",
     {{{kScreenZero, "/zero.bmp"}}, {{kStyleZero, 0}}, {}},
     Screen(0),
     std::nullopt,
     std::nullopt,
     {}},
    {"ImageStyleZoomed",
     {{{kScreenZero, "/zero.bmp"}}, {{kStyleZero, 5}}, {}},
     Screen(0),
     kScreenZero,
     "/zero.bmp",
     {kScreenZero}},
    {"NoImageForTheShownWorkspace",
     {{{kScreenOne, "/one.bmp"}}, {{kSingleNumber, 0}}, {}},
     Screen(0),
     std::nullopt,
     std::nullopt,
     {}},
    {"NothingSet",
     {{}, {{"/backdrop/screen0/monitorscreen/workspace0/color-style", 0}}, {}},
     Screen(0),
     std::nullopt,
     std::nullopt,
     {}},
    // Names that only look like image properties.
    {"NotAnImageProperty",
     {{{"/backdrop/screen0/monitorscreen/workspace0/last-image-old", "/a.bmp"},
       {"/backdrop/screen0/monitor/workspace0/last-image", "/b.bmp"},
       {"/backdrop/screen0/monitorscreen/workspace-1/last-image", "/c.bmp"},
       {"/backdrop/screen0/monitorscreen/workspacex/last-image", "/d.bmp"},
       {"/backdrop/screen1/monitorscreen/workspace0/last-image", "/e.bmp"}},
      {},
      {}},
     Screen(0),
     std::nullopt,
     std::nullopt,
     {}},
    // Every backdrop that shows the same file, on any monitor or workspace, is written again.
    {"EveryBackdropShowingTheSameFile",
     {{{kScreenZero, "/wall.bmp"},
       {ImageProperty("screen", 3), "/wall.bmp"},
       {ImageProperty("HDMI-1", 2), "/wall.bmp"},
       {kScreenOne, "/other.bmp"}},
      {},
      {}},
     Screen(0),
     kScreenZero,
     "/wall.bmp",
     {ImageProperty("HDMI-1", 2), kScreenZero, ImageProperty("screen", 3)}},
};

class CXfceWallpaperChoiceTest : public ::testing::TestWithParam<CXfceChoiceCase> {};

// Runs once for each row of kCases and compares the whole result: the property, its path and the
// properties that share the file.
TEST_P(CXfceWallpaperChoiceTest, ChoosesTheImageOfTheShownMonitorAndWorkspace) {
    const CXfceChoiceCase& testCase = GetParam();
    const std::optional<CXfceWallpaperChoice> choice =
        ChooseXfceWallpaper(testCase.properties, testCase.screen);
    // Checks both directions, a missing choice and an unwanted one. It has to stop the test,
    // because the block below is skipped without a choice and a missing one would otherwise pass
    // unseen.
    ASSERT_EQ(choice.has_value(), testCase.expectedPath.has_value());
    if (choice) {
        EXPECT_EQ(choice->property, testCase.expectedProperty);
        EXPECT_EQ(choice->path, testCase.expectedPath);
        EXPECT_EQ(choice->sameFileProperties, testCase.expectedSameFile);
    }
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Backdrops, CXfceWallpaperChoiceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The user's choice of an output puts it before the primary one, and the monitor chosen is
// that output's; a name that no output has leaves the primary first.
TEST(XfceWallpaperChoiceTest, AChosenOutputGoesFirst) {
    // Both outputs have an image for workspace 0, so the path that comes back tells which output
    // was put first.
    const CXfceBackdropProperties properties{
        {{ImageProperty("HDMI-1", 0), "/hdmi.bmp"}, {ImageProperty("DP-2", 0), "/dp.bmp"}}, {}, {}};
    // HDMI-1 starts in front: "DP-2" has to move, "HDMI-1" is there already, and "VGA-1" matches
    // no output and must change nothing.
    const struct {
        const char* chosen;
        const char* path;
        std::vector<std::string> order;
        // The width of the output expected in front: 1280 for DP-2 and 1920 for HDMI-1.
        std::int32_t width;
    } cases[] = {
        {"DP-2", "/dp.bmp", {"DP-2", "HDMI-1"}, 1280},
        {"HDMI-1", "/hdmi.bmp", {"HDMI-1", "DP-2"}, 1920},
        {"VGA-1", "/hdmi.bmp", {"HDMI-1", "DP-2"}, 1920},
    };
    for (const auto& c : cases) {
        // Built anew for each case because PutOutputFirst changes the state in place; a shared one
        // would carry the order of one case into the next.
        CXScreenState screen = Screen(0, {"HDMI-1", "DP-2"});
        // Starts with the size of HDMI-1, so the DP-2 case passes only if the width is changed to
        // 1280 along with the order.
        screen.shownWidth = 1920;
        screen.shownHeight = 1080;
        // Names the same outputs in the same order as activeOutputs, so that the checks below can
        // tell whether both lists were reordered together.
        screen.outputs = {{"HDMI-1", 0, 0, 1920, 1080, true}, {"DP-2", 1920, 0, 1280, 1024, false}};
        PutOutputFirst(screen, c.chosen);
        EXPECT_EQ(screen.activeOutputs, c.order) << c.chosen;
        EXPECT_EQ(screen.outputs.front().name, c.order.front()) << c.chosen;
        EXPECT_EQ(screen.shownWidth, c.width) << c.chosen;
        const std::optional<CXfceWallpaperChoice> choice = ChooseXfceWallpaper(properties, screen);
        // Stops before the choice is dereferenced, which would be undefined if it were empty.
        ASSERT_TRUE(choice) << c.chosen;
        EXPECT_EQ(choice->path, c.path) << c.chosen;
    }
}

}  // namespace
