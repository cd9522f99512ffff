// SPDX-License-Identifier: MIT
#include "wallpaper/config_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Pins down the helpers that read configuration text: trimming removes just the characters it is
// handed, integer parsing accepts the whole text or yields nothing, and the config folder is
// worked out from XDG_CONFIG_HOME and the home folder.
TEST(ConfigTextTest, TrimsOnlyTheGivenCharacters) {
    EXPECT_EQ(Trim(" \t a b \t ", " \t"), "a b");
    EXPECT_EQ(Trim(" \t ", " \t"), "");
    EXPECT_EQ(Trim("", " \t"), "");
    // The carriage return is not in the given set, so it stays and also shields nothing further
    // in.
    EXPECT_EQ(Trim("\ra\r", " \t"), "\ra\r");
    EXPECT_EQ(TrimStart("  a  ", " "), "a  ");
    EXPECT_EQ(TrimEnd("  a \r ", " \r"), "  a");
}

TEST(ConfigTextTest, ParsesAWholeDecimalInteger) {
    // 2147483648 is one past the largest 32-bit int and must give nothing rather than wrap.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1x", std::nullopt},
        {"0x10", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseWholeInteger(text), expected) << '"' << text << '"';
    }
}

TEST(ConfigTextTest, UserConfigFolderFollowsTheBaseDirectories) {
    EXPECT_EQ(UserConfigFolder("/xdg", "/home/u"), "/xdg");
    EXPECT_EQ(UserConfigFolder("", "/home/u"), "/home/u/.config");
    // A relative XDG_CONFIG_HOME is ignored, as the base directories ask.
    EXPECT_EQ(UserConfigFolder("relative", "/home/u"), "/home/u/.config");
    // An absolute XDG folder is enough without a home.
    EXPECT_EQ(UserConfigFolder("/xdg", ""), "/xdg");
    EXPECT_EQ(UserConfigFolder("", ""), std::nullopt);
}

}  // namespace
