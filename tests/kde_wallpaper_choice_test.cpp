// SPDX-License-Identifier: MIT
#include "wallpaper/kde_wallpaper_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/kde_containments.h"

namespace {

// Checks which wallpaper file ChooseKdeWallpaper picks from Plasma's configuration, and which
// containments it lists for that file. A table of cases feeds one parameterised test: each case's
// texts are parsed into CKConfigFile objects and handed to the chooser, and the result is compared
// with the expected path and ids. Separate tests check that the stored value survives beside the
// decoded path, and that a connector's name leads through a screen number to the right desktop.
struct CKdeChoiceCase {
    const char* name;
    // Containments joined in the order the case needs; several cases put the expected desktop
    // last, so that taking the first one in the file would fail.
    std::string applets;
    std::optional<std::string> activities;  // kactivitymanagerdrc, where there is one.
    // Empty where the chooser must return nothing at all; expectedIds is then not compared.
    std::optional<std::string> expectedPath;
    // The containments told to show the file again, the shown one first.
    std::vector<int> expectedIds;
};

// GoogleTest finds this through the argument's namespace and prints a failing parameter by its
// name; without it the struct would be shown as raw bytes.
void PrintTo(const CKdeChoiceCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

const CKdeChoiceCase kCases[] = {
    {"TheDesktopNotThePanel",
     "[ActionPlugins][0]\nRightButton;NoModifier=org.kde.contextmenu\n\n" + KdePanel(1) +
         KdeDesktop(12, kKdeActivityA, 0, kKdeImagePlugin, "Image=file:///home/u/wall.bmp"),
     std::nullopt,
     "/home/u/wall.bmp",
     {12}},
    {"PercentEscapesDecoded",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=file:///home/u/my%20wall%C3%BC.bmp"),
     std::nullopt,
     "/home/u/my wallü.bmp",
     {1}},
    // The shell writes URLs in their readable form, spaces as they are and "%" escaped.
    {"ReadableUrl",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=file:///home/u/two words 100%25.bmp"),
     std::nullopt,
     "/home/u/two words 100%.bmp",
     {1}},
    {"LocalhostUrl",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=file://localhost/home/u/x.bmp"),
     std::nullopt,
     "/home/u/x.bmp",
     {1}},
    {"SchemeAndHostInAnyCase",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=FILE://LocalHost/home/u/x.bmp"),
     std::nullopt,
     "/home/u/x.bmp",
     {1}},
    {"OtherHost",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=file://nas/home/u/x.bmp"),
     std::nullopt,
     std::nullopt,
     {}},
    {"PlainPathWithConfigEscapes",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin,
                "Image=/home/u/\\stab\\there back\\\\slash\\x41.bmp"),
     std::nullopt,
     "/home/u/ tab\there back\\slashA.bmp",
     {1}},
    {"PrimaryScreenFirst",
     KdeDesktop(3, kKdeActivityA, 1, kKdeImagePlugin, "Image=file:///home/u/second.bmp") +
         KdeDesktop(7, kKdeActivityA, 0, kKdeImagePlugin, "Image=file:///home/u/primary.bmp"),
     std::nullopt,
     "/home/u/primary.bmp",
     {7}},
    {"LowestIdOnTheSameScreen",
     KdeDesktop(9, kKdeActivityA, 0, kKdeImagePlugin, "Image=/home/u/nine.bmp") +
         KdeDesktop(4, kKdeActivityA, 0, kKdeImagePlugin, "Image=/home/u/four.bmp"),
     std::nullopt,
     "/home/u/four.bmp",
     {4}},
    {"DesktopOnNoScreenLast",
     KdeDesktop(1, kKdeActivityA, -1, kKdeImagePlugin, "Image=/home/u/none.bmp") +
         KdeDesktop(2, kKdeActivityA, 3, kKdeImagePlugin, "Image=/home/u/three.bmp"),
     std::nullopt,
     "/home/u/three.bmp",
     {2}},
    {"CurrentActivity",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=file:///home/u/a.bmp") +
         KdeDesktop(5, kKdeActivityB, 0, kKdeImagePlugin, "Image=file:///home/u/b.bmp"),
     KdeActivities(kKdeActivityB),
     "/home/u/b.bmp",
     {5}},
    {"UnknownCurrentActivityTakesTheFirstDesktop",
     KdeDesktop(5, kKdeActivityB, 0, kKdeImagePlugin, "Image=file:///home/u/b.bmp") +
         KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=file:///home/u/a.bmp"),
     KdeActivities("9e9e9e9e-0000-4000-8000-000000000000"),
     "/home/u/a.bmp",
     {1}},
    // Every desktop that shows the same value, on any screen or activity, loads the file
    // again; one that names the same file otherwise, or another plugin, is left alone.
    {"EveryDesktopShowingTheSameImage",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=file:///home/u/a.bmp") +
         KdeDesktop(2, kKdeActivityA, 1, kKdeImagePlugin, "Image=/home/u/a.bmp") +
         KdeDesktop(3, kKdeActivityB, 0, kKdeImagePlugin, "Image=file:///home/u/a.bmp") +
         KdeDesktop(4, kKdeActivityB, 1, "org.kde.color", "Image=file:///home/u/a.bmp") +
         KdeDesktop(5, kKdeActivityA, 2, kKdeImagePlugin, "Image=file:///home/u/a.bmp"),
     KdeActivities(kKdeActivityA),
     "/home/u/a.bmp",
     {1, 3, 5}},
    // A containment that never chose a plugin has the image plugin, the shell's default.
    {"DefaultPluginIsTheImagePlugin",
     KdeDesktop(1, kKdeActivityA, 0, nullptr, "Image=file:///home/u/d.bmp"),
     std::nullopt,
     "/home/u/d.bmp",
     {1}},
    {"ColourPluginShowsNoImage",
     KdeDesktop(1, kKdeActivityA, 0, "org.kde.color", "Image=file:///home/u/earlier.bmp"),
     std::nullopt,
     std::nullopt,
     {}},
    {"SlideshowPluginShowsNoSingleImage",
     KdeDesktop(1, kKdeActivityA, 0, "org.kde.slideshow", "Image=file:///home/u/earlier.bmp"),
     std::nullopt,
     std::nullopt,
     {}},
    {"WallpaperPackage",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=file:///usr/share/wallpapers/Next/"),
     std::nullopt,
     std::nullopt,
     {}},
    {"WallpaperPackagePath",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=/usr/share/wallpapers/Next/"),
     std::nullopt,
     std::nullopt,
     {}},
    {"RemoteUrl",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=https://example.org/a.bmp"),
     std::nullopt,
     std::nullopt,
     {}},
    {"EscapedSlashIsNoFileName",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=file:///home/u/a%2Fb.bmp"),
     std::nullopt,
     std::nullopt,
     {}},
    {"NoImageKeyShowsTheDefault",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, ""),
     std::nullopt,
     std::nullopt,
     {}},
    {"ValueForShellExpansion",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image[$e]=$HOME/a.bmp"),
     std::nullopt,
     std::nullopt,
     {}},
    {"OnlyAPanel", KdePanel(1), std::nullopt, std::nullopt, {}},
};

// Holds no state; it gives GetParam() its type.
class CKdeWallpaperChoiceTest : public ::testing::TestWithParam<CKdeChoiceCase> {};

TEST_P(CKdeWallpaperChoiceTest, ChoosesTheImageOfTheShownDesktop) {
    const CKdeChoiceCase& testCase = GetParam();
    // Stays empty for a case without an activities text, so the chooser is told that there is no
    // such file, which differs from passing a parsed empty one.
    std::optional<CKConfigFile> activities;
    if (testCase.activities) {
        activities = CKConfigFile::Parse(*testCase.activities);
    }
    // No screen is passed here, so these cases cover the choice made without a chosen connector.
    const std::optional<CKdeWallpaperChoice> choice =
        ChooseKdeWallpaper(CKConfigFile::Parse(testCase.applets), activities);
    // A mismatch ends the case here, so below this line a choice implies that expectedPath has a
    // value to dereference.
    ASSERT_EQ(choice.has_value(), testCase.expectedPath.has_value());
    if (choice) {
        EXPECT_EQ(choice->path, *testCase.expectedPath);
        // Vectors compare in order, so the shown containment must come first. In
        // EveryDesktopShowingTheSameImage that is 1, followed by 3 and 5, which store the same
        // text.
        EXPECT_EQ(choice->containmentIds, testCase.expectedIds);
    }
}

// The function names each instance after its case instead of its index, so that a single case can
// be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Configurations, CKdeWallpaperChoiceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The value is kept as it was stored, for writing it back unchanged.
TEST(KdeWallpaperChoiceTest, KeepsTheStoredValue) {
    const std::optional<CKdeWallpaperChoice> choice =
        ChooseKdeWallpaper(CKConfigFile::Parse(KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin,
                                                          "Image=file:///a%20b.bmp")),
                           std::nullopt);
    ASSERT_TRUE(choice);
    // The escape stays in image, while path has %20 decoded to a space.
    EXPECT_EQ(choice->image, "file:///a%20b.bmp");
    EXPECT_EQ(choice->path, "/a b.bmp");
}

// The desktop on the screen of a chosen connector, where the shell numbered that screen and
// the shown activity has a desktop there; else the primary screen's.
TEST(KdeWallpaperChoiceTest, TheScreenOfAChosenConnector) {
    // The keys are screen numbers and the values connectors, so the lookup runs from value to key:
    // DP-2 gives 1.
    const CKConfigFile shell =
        CKConfigFile::Parse("[ScreenConnectors]\n0=HDMI-1\n1=DP-2\n2=eDP-1\n");
    // Each desktop has a screen of its own, so the path tells which was chosen. Only the one on
    // screen 2 belongs to the other activity.
    const CKConfigFile applets = CKConfigFile::Parse(
        KdeDesktop(3, kKdeActivityA, 0, kKdeImagePlugin, "Image=file:///home/u/first.bmp") +
        KdeDesktop(4, kKdeActivityA, 1, kKdeImagePlugin, "Image=file:///home/u/second.bmp") +
        KdeDesktop(5, kKdeActivityB, 2, kKdeImagePlugin, "Image=file:///home/u/other.bmp"));
    // There is no [activities] list here; the currentActivity key alone has to be enough.
    const CKConfigFile activities =
        CKConfigFile::Parse(std::string("[main]\ncurrentActivity=") + kKdeActivityA + "\n");
    // The screen and the path are expected separately because they can part: eDP-1 is found as
    // screen 2, yet the choice falls back to screen 0's picture.
    const struct {
        const char* connector;
        std::optional<int> screen;
        const char* path;
    } cases[] = {
        {"HDMI-1", 0, "/home/u/first.bmp"},
        {"DP-2", 1, "/home/u/second.bmp"},
        // Another activity's screen, and a connector that the shell never saw: the primary.
        {"eDP-1", 2, "/home/u/first.bmp"},
        {"VGA-1", std::nullopt, "/home/u/first.bmp"},
    };
    for (const auto& c : cases) {
        // The result goes to the chooser as it is, so an unknown connector arrives there as no
        // screen.
        const std::optional<int> screen = KdeScreenOfConnector(shell, c.connector);
        EXPECT_EQ(screen, c.screen) << c.connector;
        const std::optional<CKdeWallpaperChoice> choice =
            ChooseKdeWallpaper(applets, activities, screen);
        // The choice is dereferenced next; a failure here leaves the whole test, with the
        // remaining connectors untried.
        ASSERT_TRUE(choice) << c.connector;
        EXPECT_EQ(choice->path, c.path) << c.connector;
    }
    // Without the list the shell numbers the outputs that show a picture, the primary first.
    const std::vector<std::string> outputs = {"DP-2", "HDMI-1", "eDP-1"};
    // The number is the position in the list, counted from 0.
    EXPECT_EQ(KdeScreenInOutputOrder(outputs, "DP-2"), 0);
    EXPECT_EQ(KdeScreenInOutputOrder(outputs, "eDP-1"), 2);
    // A name that is not in the list gives no number, rather than the list's size or -1.
    EXPECT_EQ(KdeScreenInOutputOrder(outputs, "VGA-1"), std::nullopt);
    // Without a [ScreenConnectors] group this lookup finds nothing, even for DP-2, which the
    // output order above numbers 0.
    EXPECT_EQ(KdeScreenOfConnector(CKConfigFile::Parse(""), "DP-2"), std::nullopt);
}

}  // namespace
