// SPDX-License-Identifier: MIT
// The user's choice of an output as the program and the setup read it back.

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "wallpaper/output_choice.h"

namespace {

TEST(OutputChoiceTest, TheFirstLineNamesTheOutput) {
    const struct {
        std::string text;
        std::optional<std::string> name;
    } cases[] = {
        {"HDMI-1\n", "HDMI-1"},
        {"HDMI-1", "HDMI-1"},
        {"  DP-2\r\nVGA-1\n", "DP-2"},
        {"Dell Inc. U2415 7MT0186\n", "Dell Inc. U2415 7MT0186"},
        {"", std::nullopt},
        {" \t\r\n", std::nullopt},
        {"\nHDMI-1\n", std::nullopt},
        {"HDMI\x01-1\n", std::nullopt},
        {std::string(257, 'A'), std::nullopt},
        {std::string(256, 'A'), std::string(256, 'A')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputChoiceOfText(c.text), c.name) << c.text;
    }
}

TEST(OutputChoiceTest, ReadFromTheSettingsFolderOnly) {
    CTemporaryFolder folder;
    const std::string settings = folder.Path().string() + "/";
    EXPECT_FALSE(ReadOutputChoice(settings));
    EXPECT_FALSE(ReadOutputChoice(""));
    WriteWholeFile(folder / kOutputChoiceFileName, std::string("HEADLESS-2\n"));
    EXPECT_EQ(ReadOutputChoice(settings), "HEADLESS-2");
    // A folder where the file should be is no choice, and is not waited on.
    std::filesystem::remove(folder / kOutputChoiceFileName);
    std::filesystem::create_directory(folder / kOutputChoiceFileName);
    EXPECT_FALSE(ReadOutputChoice(settings));
}

}  // namespace
