// SPDX-License-Identifier: MIT
#include "files/path_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lead bytes of code page 932.
bool IsCp932LeadByte(std::uint8_t byte) {
    // The gap from 0xA0 to 0xDF is left out because bytes there stand alone, so a backslash after
    // one of them is still a separator.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

constexpr CPathSyntax kPosix{};
constexpr CPathSyntax kWindows{true, true, nullptr};
// Same rules as kWindows plus the lead byte test; with the null pointer above, each byte is judged
// on its own.
constexpr CPathSyntax kWindows932{true, true, &IsCp932LeadByte};

TEST(PathSyntaxTest, FolderOfAnExecutable) {
    const struct {
        const char* path;
        CPathSyntax syntax;
        // The folder keeps its last separator exactly as written, so a file name can be appended
        // directly. It is empty when the path has no separator, and a drive colon does not count
        // as one: "C:clock.exe" gives "".
        const char* folder;
    } cases[] = {
        {"C:\\Dials\\clock.exe", kWindows, "C:\\Dials\\"},
        {"D:\\clock.exe", kWindows, "D:\\"},
        {"\\\\server\\share\\dials\\clock.exe", kWindows, "\\\\server\\share\\dials\\"},
        {"C:/Dials/clock.exe", kWindows, "C:/Dials/"},
        {"C:\\Dials/sub\\clock.exe", kWindows, "C:\\Dials/sub\\"},
        {"C:clock.exe", kWindows, ""},
        {"clock.exe", kWindows, ""},
        {"/opt/calendar-dials/calendar-dials", kPosix, "/opt/calendar-dials/"},
        {"/calendar-dials", kPosix, "/"},
        {"/home/u/odd\\name/calendar-dials", kPosix, "/home/u/odd\\name/"},
        {"/a:b/calendar-dials", kPosix, "/a:b/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOf(c.path, c.syntax), c.folder) << c.path;
    }
}

TEST(PathSyntaxTest, SecondByteOfADoubleByteCharacterIsNoSeparator) {
    // 0x95 0x5C is one character of code page 932 whose second byte is a backslash.
    const std::string path = "C:\\\x95\x5C\\clock.exe";
    EXPECT_EQ(FolderOf(path, kWindows932), "C:\\\x95\x5C\\");
    // The literal is split because a hex escape takes in every hex digit that follows: the c of
    // "clock" would otherwise become part of \x5C.
    const std::string folderEndingInIt =
        "C:\\ab\x95\x5C"
        "clock.exe";
    // The pair 0x95 0x5C is stepped over as one character, which leaves the backslash after the
    // drive as the last separator.
    EXPECT_EQ(FolderOf(folderEndingInIt, kWindows932), "C:\\");
    // Without the code page the same bytes split inside the character.
    EXPECT_EQ(FolderOf(folderEndingInIt, kWindows), "C:\\ab\x95\x5C");
}

TEST(PathSyntaxTest, ExtensionComesFromTheFileNameOnly) {
    const struct {
        const char* path;
        CPathSyntax syntax;
        // The extension runs from the last dot of the file name, dot included and case unchanged.
        // A dot in a folder name does not count, so "/home/u.d/wall" has none, while a name that
        // is only ".bmp" is all extension.
        const char* extension;
    } cases[] = {
        {"/home/u/wall.bmp", kPosix, ".bmp"},
        {"/home/u/wall.BMP", kPosix, ".BMP"},
        {"/home/u/wall.tar.bmp", kPosix, ".bmp"},
        {"/home/u/wall", kPosix, ""},
        {"/home/u.d/wall", kPosix, ""},
        {"/home/u/.bmp", kPosix, ".bmp"},
        {"/home/u/wall.", kPosix, "."},
        {"C:\\pics.old\\wall", kWindows, ""},
        {"C:\\pics\\wall.jpeg", kWindows, ".jpeg"},
        {"*.BMP", kWindows, ".BMP"},
        {"C:wall.bmp", kWindows, ".bmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtensionOf(c.path, c.syntax), c.extension) << c.path;
    }
}

}  // namespace
