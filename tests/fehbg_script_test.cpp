// SPDX-License-Identifier: MIT
// Reading feh's background script as text: the scripts feh writes, the quoting a shell reads,
// and everything that would need the script to be run.

#include "wallpaper/fehbg_script.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Checks how feh's background script is read from its text and how the command for a new picture
// is built from the result. A table pairs each script with the mode, options and images expected
// from it, or with nothing where it has to be refused, and one loop parses them all and compares
// field by field. The second test starts from a background made by hand, so it does not depend on
// the parser.
struct CScriptCase {
    const char* name;
    std::string script;
    // No value means that the script is refused as a whole, even where a picture could be picked
    // out of it, as in the pipe case.
    std::optional<CFehBackground> expected;
};

TEST(FehbgScriptTest, ReadsTheCommandAsTheShellWould) {
    const std::vector<CScriptCase> cases = {
        // As feh 3.9 writes it, a quote in the name closed, given in double quotes and reopened.
        {"feh 3.9", "#!/bin/sh\nfeh --no-fehbg --bg-fill '/home/u/it'\"'\"'s a  pic.bmp' \n",
         CFehBackground{"--bg-fill", {}, {"/home/u/it's a  pic.bmp"}}},
        {"options with values, two screens",
         "#!/bin/sh\nfeh --no-fehbg --bg-center --image-bg 'red' --no-xinerama '/a.bmp' '/b c.png' "
         "\n",
         CFehBackground{
             "--bg-center", {"--image-bg", "red", "--no-xinerama"}, {"/a.bmp", "/b c.png"}}},
        {"older feh without --no-fehbg", "feh --bg-scale '/w.jpg'",
         CFehBackground{"--bg-scale", {}, {"/w.jpg"}}},
        {"hand-written",
         "# mine\n\n  /usr/bin/feh --xinerama-index=1 --bg-max ~/w\\ 1.png \"/x/\\$y\\\\z\"\n",
         CFehBackground{"--bg-max", {"--xinerama-index=1"}, {"/home/u/w 1.png", "/x/$y\\z"}}},
        {"continued line", "feh --bg-tile \\\n  /t.bmp",
         CFehBackground{"--bg-tile", {}, {"/t.bmp"}}},
        {"image after --", "feh --bg-fill -- -dash.bmp",
         CFehBackground{"--bg-fill", {}, {"-dash.bmp"}}},
        {"no mode", "feh '/a.bmp'", std::nullopt},
        {"no image", "feh --bg-fill", std::nullopt},
        {"another program", "#!/bin/sh\nnitrogen --restore\n", std::nullopt},
        {"another command first", "cd /tmp\nfeh --bg-fill a.bmp", std::nullopt},
        {"variable", "feh --bg-fill $HOME/a.bmp", std::nullopt},
        {"variable in double quotes", "feh --bg-fill \"$HOME/a.bmp\"", std::nullopt},
        {"command substitution", "feh --bg-fill \"`ls`\"", std::nullopt},
        {"pattern", "feh --bg-fill /w/*.jpg", std::nullopt},
        {"second command on the line", "feh --bg-fill /a.bmp; rm -rf /x", std::nullopt},
        {"pipe", "feh --bg-fill /a.bmp | true", std::nullopt},
        {"unknown option", "feh --randomize --bg-fill /w", std::nullopt},
        {"option value missing", "feh --bg-fill /a.bmp --image-bg", std::nullopt},
        {"open quote", "feh --bg-fill '/a.bmp", std::nullopt},
        {"another user's home", "feh --bg-fill ~bob/a.bmp", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const CScriptCase& test : cases) {
        SCOPED_TRACE(test.name);
        // The home folder is an argument, so what ~/ becomes does not depend on who runs the test.
        const std::optional<CFehBackground> parsed = ParseFehbgScript(test.script, "/home/u");
        // A mismatch has to end the test here, because the block below reads test.expected
        // whenever a script was parsed.
        ASSERT_EQ(parsed.has_value(), test.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->mode, test.expected->mode);
            EXPECT_EQ(parsed->options, test.expected->options);
            EXPECT_EQ(parsed->images, test.expected->images);
        }
    }
}

TEST(FehbgScriptTest, AppliesTheSamePlacementWithoutRewritingTheScript) {
    const CFehBackground background{"--bg-center", {"--image-bg", "red"}, {"/a.bmp", "/b.bmp"}};
    // Only the first picture gives way to the new one, and /b.bmp stays for the second screen. The
    // -- ends the options, so a picture whose name starts with a dash is still taken as a file.
    EXPECT_EQ(FehArguments(background, "/new a.bmp"),
              (std::vector<std::string>{"feh", "--no-fehbg", "--bg-center", "--image-bg", "red",
                                        "--", "/new a.bmp", "/b.bmp"}));
}

}  // namespace
