// SPDX-License-Identifier: MIT
// Values of pcmanfm-qt's settings file, in the escaping that Qt's settings class writes.

#include "wallpaper/qt_settings_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Checks how ReadQtSettingsText gets one key of one group out of a settings text. The first test
// wraps each row's line in a small file with a single group and compares the decoded value; the
// second looks keys up among several groups. A result without a value stands for a refused value,
// a missing key or a missing group, while an empty string is a value in its own right.
struct CValueCase {
    const char* name;
    std::string line;
    std::optional<std::string> expected;
};

TEST(QtSettingsFileTest, DecodesValuesAsQtWritesThem) {
    // In the surrogate row, d83d and de00 join to U+1F600, which is f0 9f 98 80 in UTF-8. The
    // literal after \xac is split because the compiler would otherwise take the following 1 as
    // another hex digit.
    const std::vector<CValueCase> cases = {
        {"plain", "Wallpaper=/usr/share/w.png", "/usr/share/w.png"},
        {"spaces around", "Wallpaper =  /a b.png  ", "/a b.png"},
        // Written by pcmanfm-qt 1.2 for /h/w a,b;'"é\x.bmp: quoted for the comma and semicolon,
        // the é as a UTF-16 escape, the backslash doubled.
        {"pcmanfm-qt", "Wallpaper=\"/h/w a,b;'\\\"\\xe9\\\\x.bmp\"", "/h/w a,b;'\"\xc3\xa9\\x.bmp"},
        {"escape then hex digit", "Wallpaper=/\\x20ac\\x31.png",
         "/\xe2\x82\xac"
         "1.png"},
        {"surrogate pair", "Wallpaper=/\\xd83d\\xde00.png", "/\xf0\x9f\x98\x80.png"},
        {"raw UTF-8", "Wallpaper=/\xc3\xa9.png", "/\xc3\xa9.png"},
        {"raw Latin-1", "Wallpaper=/\xe9.png", "/\xc3\xa9.png"},
        {"octal and C escapes", "Wallpaper=/a\\101\\tb", "/aA\tb"},
        {"leading @", "Wallpaper=@@home.png", "@home.png"},
        {"empty", "Wallpaper=", ""},
        {"comment after the value", "Wallpaper=/a.png ; old", "/a.png"},
        {"invalid", "Wallpaper=@Invalid()", std::nullopt},
        {"typed", "Wallpaper=@ByteArray(/a.png)", std::nullopt},
        {"list", "Wallpaper=/a.png, /b.png", std::nullopt},
        {"open quote", "Wallpaper=\"/a.png", std::nullopt},
        {"lone surrogate", "Wallpaper=/\\xd83d.png", std::nullopt},
    };
    for (const CValueCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ReadQtSettingsText("[Desktop]\n" + test.line + "\n", "Desktop", "Wallpaper"),
                  test.expected);
    }
}

TEST(QtSettingsFileTest, FindsTheKeyInItsGroup) {
    // Both [Desktop2] and WallpaperMode begin with a name that is looked up, so matching by prefix
    // would give a wrong value.
    const std::string file =
        "[System]\nWallpaper=/wrong.png\n\n[Desktop]\r\nWallpaperMode=stretch\r\n"
        "; Wallpaper=/commented.png\r\nWallpaper=/first.png\r\nWallpaper=/last.png\r\n"
        "[Desktop2]\nWallpaper=/other.png\n";
    // Of two equal keys the later one wins, and the carriage return before the newline is not part
    // of the value.
    EXPECT_EQ(ReadQtSettingsText(file, "Desktop", "Wallpaper"), "/last.png");
    EXPECT_EQ(ReadQtSettingsText(file, "Desktop", "WallpaperMode"), "stretch");
    EXPECT_EQ(ReadQtSettingsText(file, "Desktop", "Missing"), std::nullopt);
    EXPECT_EQ(ReadQtSettingsText(file, "Volume", "Wallpaper"), std::nullopt);
}

}  // namespace
