// SPDX-License-Identifier: MIT
#include "files/ascii_text.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiTextTest, ComparesIgnoringOnlyTheCaseOfAsciiLetters) {
    EXPECT_TRUE(EqualIgnoringAsciiCase("File", "fILE"));
    EXPECT_TRUE(EqualIgnoringAsciiCase("", ""));
    EXPECT_FALSE(EqualIgnoringAsciiCase("file", "files"));
    // Only letters have a case: '@' and '`' are next to 'A' and 'a'.
    EXPECT_FALSE(EqualIgnoringAsciiCase("@", "`"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("\xC3\x84", "\xC3\xA4"));
    EXPECT_TRUE(EndsWithIgnoringAsciiCase("/a/show.XML", ".xml"));
    EXPECT_FALSE(EndsWithIgnoringAsciiCase("ml", ".xml"));
}

}  // namespace
