// SPDX-License-Identifier: MIT
// The orientation in a JPEG's EXIF block, in either byte order, and none from a damaged block.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "setup/exif_orientation.h"

namespace {

// An EXIF block whose first directory holds one other entry and then the orientation entry.
std::vector<std::uint8_t> Block(bool bigEndian, std::uint16_t type, std::uint16_t value) {
    // The casts keep only the low eight bits, so 0x0112 becomes 01 12 in big-endian order and 12
    // 01 in little-endian.
    auto two = [bigEndian](std::uint16_t v) {
        return bigEndian ? std::vector<std::uint8_t>{std::uint8_t(v >> 8), std::uint8_t(v)}
                         : std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8)};
    };
    // Both halves already have their bytes in order, so only the order of the halves is left to
    // choose: 640 gives 00 00 02 80 or 80 02 00 00.
    auto four = [&](std::uint32_t v) {
        std::vector<std::uint8_t> high = two(std::uint16_t(v >> 16));
        std::vector<std::uint8_t> low = two(std::uint16_t(v));
        if (bigEndian) {
            high.insert(high.end(), low.begin(), low.end());
            return high;
        }
        low.insert(low.end(), high.begin(), high.end());
        return low;
    };
    std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    auto add = [&block](const std::vector<std::uint8_t>& bytes) {
        block.insert(block.end(), bytes.begin(), bytes.end());
    };
    add(bigEndian ? std::vector<std::uint8_t>{'M', 'M'} : std::vector<std::uint8_t>{'I', 'I'});
    add(two(42));
    // Offsets count from the byte-order mark, not from the Exif prefix, so 8 points just past this
    // field.
    add(four(8));
    add(two(2));
    // The picture's width first, a long of 640.
    add(two(0x0100));
    add(two(4));
    add(four(1));
    add(four(640));
    add(two(0x0112));
    add(two(type));
    add(four(1));
    add(two(value));
    // A short fills only the first two bytes of the four-byte value field; this padding keeps the
    // entry at 12 bytes.
    add(two(0));
    return block;
}

TEST(ExifOrientationTest, TheOrientationInEitherByteOrderAndNoneFromADamagedBlock) {
    const std::vector<std::uint8_t> cut = [] {
        std::vector<std::uint8_t> block = Block(false, 3, 6);
        // The block shrinks from 40 bytes to 34, which leaves the tag and type whole but ends
        // halfway through the entry's count.
        block.resize(block.size() - 6);
        return block;
    }();
    const std::vector<std::uint8_t> notExif = [] {
        std::vector<std::uint8_t> block = Block(false, 3, 6);
        block[0] = 'X';
        return block;
    }();
    // Rejected blocks expect 1, the same answer as an upright picture, so callers can't tell the
    // two apart.
    const struct {
        const char* name;
        std::vector<std::uint8_t> block;
        int orientation;
    } cases[] = {
        {"little-endian", Block(false, 3, 6), 6},
        {"big-endian", Block(true, 3, 8), 8},
        {"upright", Block(true, 3, 1), 1},
        {"a value past 8", Block(false, 3, 9), 1},
        {"a long rather than a short", Block(false, 4, 6), 1},
        {"cut inside the entry", cut, 1},
        {"another block", notExif, 1},
        {"empty", {}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExifOrientation(c.block), c.orientation) << c.name;
    }
    // Orientations 5 and 6 involve a quarter turn, which exchanges width and height; 3 is a half
    // turn and keeps them.
    EXPECT_TRUE(OrientationSwapsSides(6));
    EXPECT_TRUE(OrientationSwapsSides(5));
    EXPECT_FALSE(OrientationSwapsSides(3));
}

}  // namespace
