// SPDX-License-Identifier: MIT
#include "app/placement_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Checks how a dial's origin is read from the bytes of a placement file: the first line gives x,
// the second y, and a line without a number gives 0. Parse hands over the whole content at once,
// while the later tests drive CDialOriginParser directly, calling Feed for each piece until it
// returns false and then Finish for the result. Both routes have to agree, however the input is
// cut.
CDialOrigin Parse(const std::string& content) {
    return ParseDialOrigin({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(PlacementFileTest, ReadsTheFirstTwoLinesAsTextModeAndAtoiWould) {
    const struct {
        const char* name;
        // A std::string rather than a C string, because some rows hold zero bytes; those rows pass
        // their length, or the content would end at the first zero.
        std::string content;
        // Reading stops at the first character that cannot continue the number: "0x40" gives 0 and
        // "1e3" gives 1. Byte 0x1A ends the whole input, so in "12\x1A3\n45\n" neither the 3 nor
        // the second line counts.
        CDialOrigin origin;
    } cases[] = {
        {"crlf", "120\r\n45\r\n", {120, 45}},
        {"lf", "120\n45\n", {120, 45}},
        {"space, signs and trailing text", "  -30\n+15 px\n", {-30, 15}},
        {"one line with end", "100\n", {100, 0}},
        {"one line without end", "100", {100, 0}},
        {"empty", "", {0, 0}},
        {"empty first line", "\n200\n", {0, 200}},
        {"later lines ignored", "1\n2\n3\n4\n", {1, 2}},
        {"hex, exponent and fraction", "0x40\n1e3\n", {0, 1}},
        {"fraction", "12.7\n", {12, 0}},
        {"spaces only", "   \n- 5\n", {0, 0}},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF" "120\n45\n", {0, 45}},
        {"utf-16 byte-order mark", std::string("\xFF\xFE" "1\0" "2\0\n\0" "4\0", 10), {0, 0}},
        {"lone carriage returns", "120\r45\r", {120, 0}},
        {"carriage return before digits", "\r120\n", {120, 0}},
        {"carriage returns before a line feed", "7\r\r\n8\n", {7, 8}},
        {"end-of-file byte between the lines", "120\n\x1A" "45\n", {120, 0}},
        {"end-of-file byte inside a line", "12\x1A" "3\n45\n", {12, 0}},
        {"tabs and form feeds", "\t\v\f 9\n", {9, 0}},
        {"the 32-bit limits", "2147483647\n-2147483648\n", {kMax, kMin}},
        {"past the 32-bit range", "2147483648\n-99999999999999999999999\n", {kMax, kMin}},
        {"binary junk", std::string("\0\x01\xFF" "5\n\x80" "6", 8), {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.content), c.origin) << c.name;
    }
}

TEST(PlacementFileTest, PiecesOfAnySizeGiveTheSameResult) {
    // The long run of blanks, the signs and the doubled carriage return put piece boundaries
    // inside every state that the parser must carry from one Feed to the next.
    const std::string content = std::string(300, ' ') + "-17\r\r\n  +23\r\n99\n";
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    ASSERT_EQ(Parse(content), (CDialOrigin{-17, 23}));
    for (std::size_t piece = 1; piece <= content.size(); ++piece) {
        CDialOriginParser parser;
        for (std::size_t at = 0; at < content.size(); at += piece) {
            // The last piece may be shorter: the 316 bytes in pieces of 7 leave 1 byte over.
            const std::size_t length = std::min(piece, content.size() - at);
            if (!parser.Feed({reinterpret_cast<const std::uint8_t*>(content.data()) + at, length})) {
                break;
            }
        }
        EXPECT_EQ(parser.Finish(), (CDialOrigin{-17, 23})) << "pieces of " << piece;
    }
}

TEST(PlacementFileTest, StopsAskingForInputAfterTheSecondLine) {
    CDialOriginParser parser;
    // Ends between the carriage return and its line feed, so the second line is not over yet and
    // Feed must ask for more.
    const std::string head = "1\r\n2\r";
    EXPECT_TRUE(parser.Feed({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}));
    const std::string rest = "\n3\n";
    // The line feed completes the second line; the 3 behind it must not change the result.
    EXPECT_FALSE(parser.Feed({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()}));
    EXPECT_EQ(parser.Finish(), (CDialOrigin{1, 2}));
}

TEST(PlacementFileTest, AHugeFirstLineTakesNoMemoryAndKeepsTheSecondLine) {
    // 16 MiB of digits fed in pieces: the value saturates, and the second line still counts.
    CDialOriginParser parser;
    const std::string digits(1 << 20, '9');
    for (int i = 0; i < 16; ++i) {
        // No line feed has come yet, so the parser must keep asking, although the tenth 9 already
        // takes the value past kMax.
        ASSERT_TRUE(parser.Feed({reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()}));
    }
    const std::string rest = "\n-8\n";
    parser.Feed({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()});
    EXPECT_EQ(parser.Finish(), (CDialOrigin{kMax, -8}));
}

}  // namespace
