// SPDX-License-Identifier: MIT
// Reading the background commands of a sway configuration as sway runs them, and the command
// that applies a background again.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "wallpaper/sway_command.h"
#include "wallpaper/sway_config.h"

namespace {

// A few files of a home folder and the system, for includes and the existence checks.
class CSwayConfigTest : public ::testing::Test {
protected:
    CSwayConfigTest() {
        m_context.environment = {{"HOME", "/home/u"}, {"PICS", "/home/u/Pictures"}};
        m_context.readIncluded = [this](const std::string& pattern) {
            m_patterns.push_back(pattern);
            std::vector<std::pair<std::string, std::string>> files;
            for (const auto& [path, text] : m_included) {
                if (path.starts_with(pattern.substr(0, pattern.find('*')))) {
                    files.emplace_back(path, text);
                }
            }
            return files;
        };
        m_context.fileExists = [this](const std::string& path) {
            return m_existing.contains(path);
        };
    }

    std::vector<CSwayBackground> Read(const std::string& text) {
        return ReadSwayBackgrounds(text, "/home/u/.config/sway/config", m_context);
    }

    CSwayConfigContext m_context;
    std::map<std::string, std::string> m_included;
    std::set<std::string> m_existing = {"/home/u/w.png", "/home/u/a b.png",
                                        "/home/u/Pictures/x.jpg", "/home/u/.config/sway/rel.png",
                                        "/usr/share/bg.png"};
    std::vector<std::string> m_patterns;
};

void ExpectBackground(const CSwayBackground& actual, const std::string& output,
                      const std::string& path, const std::string& mode) {
    EXPECT_EQ(actual.output, output);
    EXPECT_EQ(actual.path, path);
    EXPECT_EQ(actual.mode, mode);
}

TEST_F(CSwayConfigTest, ReadsTheFormsOfTheBackgroundCommand) {
    const std::vector<CSwayBackground> backgrounds = Read(
        "# comment: output * bg /nope.png fill\n"
        "set $wp ~/w.png\n"
        "set $wallpaper_dir $PICS\n"
        "output * bg $wp fill\n"
        "output HDMI-A-1 resolution 1920x1080 position 0,0 background \"~/a b.png\" Center "
        "#000000\n"
        "output \"Dell Inc. U2415 CFV9N7\" {\n"
        "    mode 2560x1440\n"
        "    bg $wallpaper_dir/x.jpg stretch\n"
        "}\n"
        "output eDP-1\n"
        "{\n"
        "  bg rel.png tile\n"
        "}\n"
        "output DP-2 bg ~/a\\ b.png fit\n"
        "output DP-3 bg '/usr/share/bg.png' \\\n"
        "    fill\n"
        "output DP-4 bg #203040 solid_color\n");
    ASSERT_EQ(backgrounds.size(), 7u);
    ExpectBackground(backgrounds[0], "*", "/home/u/w.png", "fill");
    ExpectBackground(backgrounds[1], "HDMI-A-1", "/home/u/a b.png", "Center");
    ExpectBackground(backgrounds[2], "Dell Inc. U2415 CFV9N7", "/home/u/Pictures/x.jpg", "stretch");
    ExpectBackground(backgrounds[3], "eDP-1", "/home/u/.config/sway/rel.png", "tile");
    ExpectBackground(backgrounds[4], "DP-2", "/home/u/a b.png", "fit");
    ExpectBackground(backgrounds[5], "DP-3", "/usr/share/bg.png", "fill");
    ExpectBackground(backgrounds[6], "DP-4", "", "solid_color");
}

TEST_F(CSwayConfigTest, DropsWhatSwayDropsAndMarksWhatCannotBeFollowed) {
    const std::vector<CSwayBackground> backgrounds = Read(
        "output A bg /missing.png fill\n"          // dropped: sway cannot open it
        "output B bg /missing.png fill #102030\n"  // the fallback colour instead
        "output C bg /home/u/w.png\n"              // no mode: rejected
        "output D bg $(ls ~/w.png) fill\n"         // would run a command
        "output E bg ~/*.png fill\n"               // would match a pattern
        "output F bg ~bob/w.png fill\n"            // another user's home
        "output G mode 800x600\n");                // no background at all
    ASSERT_EQ(backgrounds.size(), 4u);
    ExpectBackground(backgrounds[0], "B", "", "fill");
    ExpectBackground(backgrounds[1], "D", "", "fill");
    ExpectBackground(backgrounds[2], "E", "", "fill");
    ExpectBackground(backgrounds[3], "F", "", "fill");
}

TEST_F(CSwayConfigTest, FollowsIncludesInOrderOnce) {
    m_included = {
        {"/home/u/.config/sway/config.d/10-bg",
         "output * bg ~/w.png fill\ninclude ~/.config/sway/config\n"},
        {"/etc/sway/config.d/50-system", "output * bg /usr/share/bg.png center\n"},
    };
    const std::vector<CSwayBackground> backgrounds = Read(
        "include /etc/sway/config.d/*\n"
        "include config.d/*\n"
        "output X bg ~/a\\ b.png fit\n");
    // The include of the main file from an included one is asked for, and read no second time.
    EXPECT_EQ(m_patterns,
              (std::vector<std::string>{"/etc/sway/config.d/*", "/home/u/.config/sway/config.d/*",
                                        "/home/u/.config/sway/config"}));
    ASSERT_EQ(backgrounds.size(), 3u);
    ExpectBackground(backgrounds[0], "*", "/usr/share/bg.png", "center");
    ExpectBackground(backgrounds[1], "*", "/home/u/w.png", "fill");
    ExpectBackground(backgrounds[2], "X", "/home/u/a b.png", "fit");
}

TEST(SwayPathTest, ExpandsAsTheShellWouldWithoutRunningAnything) {
    const std::map<std::string, std::string> environment = {{"HOME", "/h"}, {"X", "x y"}};
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/plain/a.png", "/plain/a.png"},
        {"~", "/h"},
        {"~/a.png", "/h/a.png"},
        {"/a/~b", "/a/~b"},
        {"$HOME/a", "/h/a"},
        {"${HOME}/a", "/h/a"},
        {"$UNSET/a", "/a"},
        {"'$HOME' b", "$HOME b"},
        {"\"$X\\$\\\"\"", "x y$\""},
        {"a\\ b\\;c", "a b;c"},
        {"/a$", "/a$"},
        {"$(id)", std::nullopt},
        {"`id`", std::nullopt},
        {"\"`id`\"", std::nullopt},
        {"$((1+1))", std::nullopt},
        {"${HOME:-/x}", std::nullopt},
        {"$1", std::nullopt},
        {"a;b", std::nullopt},
        {"a|b", std::nullopt},
        {"/w/*.png", std::nullopt},
        {"'open", std::nullopt},
        {"\"open", std::nullopt},
        {"end\\", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ExpandSwayPath(text, environment), expected);
    }
}

// Which texts the command may not carry at all; what sway makes of the others is tested against
// the real sway in the on-screen test.
TEST(SwayCommandTest, RefusesWhatCannotBePassed) {
    EXPECT_TRUE(SwayBackgroundCommand("HDMI-A-1", "/a b.png", "fill"));
    EXPECT_FALSE(SwayBackgroundCommand("HDMI-A-1", "", "fill"));
    EXPECT_FALSE(SwayBackgroundCommand("HDMI-A-1", "/a\nb.png", "fill"));
    EXPECT_FALSE(SwayBackgroundCommand("HDMI-A-1", "/a.png", "fill; exit"));
    EXPECT_FALSE(SwayBackgroundCommand("A\"B", "/a.png", "fill"));
    EXPECT_FALSE(SwayBackgroundCommand("", "/a.png", "fill"));
    const auto command = SwayBackgroundCommand("Dell Inc. U2415 X", "/a.png", "fill");
    ASSERT_TRUE(command);
    EXPECT_EQ(*command,
              (std::vector<std::string>{"swaymsg", "--", "output", "\"Dell Inc. U2415 X\"", "bg",
                                        "/a.png", "fill"}));
}

// The configuration line that keeps a new background names the very file when the
// configuration's reading takes it back, for names that carry what each of sway's steps acts
// on; the real sway reads the same line in the on-screen test.
TEST_F(CSwayConfigTest, TheConfigurationLineNamesTheFileExactly) {
    const struct {
        std::string output;
        std::string path;
        std::string mode;
    } cases[] = {
        {"*", "/home/u/plain.bmp", "fill"},
        {"HEADLESS-1", "/home/u/it's \"q\" a b  c;d,e $HOME ${X} ~ `id` $(id) *.bmp", "center"},
        {"*", "/home/u/back\\slash \\\" \\' \\? \\$ \\n \\t \\0 end\\", "stretch"},
        {"*", "/home/u/what? \"?\" 'x'\\'.bmp", "fit"},
        {"Dell Inc. U2415 X", "/home/u/\xC3\xBC \xE2\x80\xA8.bmp", "tile"},
        // Names that are only a mode's name, taken from the configuration's folder.
        {"*", "fill", "fill"},
        {"*", "tile", "center"},
        {"*", "Fit", "center"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<std::string> line = SwayBackgroundConfigLine(c.output, c.path, c.mode);
        ASSERT_TRUE(line);
        const std::string expected =
            c.path.starts_with('/') ? c.path : "/home/u/.config/sway/" + c.path;
        m_existing.insert(expected);
        const std::vector<CSwayBackground> backgrounds = Read("set $mode center\n" + *line + "\n");
        ASSERT_EQ(backgrounds.size(), 1u) << *line;
        ExpectBackground(backgrounds[0], c.output, expected, c.mode);
    }
    EXPECT_FALSE(SwayBackgroundConfigLine("*", "/a\nb.png", "fill"));
    EXPECT_FALSE(SwayBackgroundConfigLine("*", "/a.png", "fill; exit"));
}

}  // namespace
