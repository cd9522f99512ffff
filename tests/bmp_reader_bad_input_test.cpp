// SPDX-License-Identifier: MIT
// Crafted files that the BMP reader's main tests leave out. Each comes with the valid file it
// was made from, which must load, so that the one broken field is what makes the other fail.

#include <gtest/gtest.h>

#include <limits>

#include "app/platform_posix.h"
#include "raster/bmp_reader.h"
#include "tests/test_files.h"
#include "tests/test_images.h"

namespace {

constexpr std::int32_t kWidth = 5;
constexpr std::int32_t kHeight = 3;

CBmpFixture Rle(std::uint16_t bitCount, std::vector<std::uint8_t> stream,
                std::int32_t width = kWidth, std::int32_t height = kHeight) {
    CBmpFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.bitCount = bitCount;
    fixture.compression = bitCount == 4 ? kBiRle4 : kBiRle8;
    fixture.palette.assign(16, CRgb{10, 20, 30});
    fixture.pixels = std::move(stream);
    return fixture;
}

CBmpFixture Plain8() {
    CBmpFixture fixture;
    fixture.width = kWidth;
    fixture.height = kHeight;
    fixture.bitCount = 8;
    fixture.palette.assign(16, CRgb{10, 20, 30});
    fixture.pixels.assign(8 * kHeight, 1);
    return fixture;
}

template <typename TChange>
CBmpFixture Changed(CBmpFixture fixture, TChange change) {
    change(fixture);
    return fixture;
}

// Three whole rows of a 5-pixel picture, bottom up, each ended by an end of line.
const std::vector<std::uint8_t> kThreeRows8 = {0x05, 0x01, 0x00, 0x00, 0x05, 0x02,
                                               0x00, 0x00, 0x05, 0x03, 0x00, 0x00};
const std::vector<std::uint8_t> kThreeRows4 = {0x05, 0x12, 0x00, 0x00, 0x05, 0x34,
                                               0x00, 0x00, 0x05, 0x56, 0x00, 0x00};

std::vector<std::uint8_t> Then(std::vector<std::uint8_t> stream, std::vector<std::uint8_t> more) {
    stream.insert(stream.end(), more.begin(), more.end());
    return stream;
}

struct CPair {
    const char* name;
    CBmpFixture valid;
    std::vector<std::uint8_t> broken;
};

// Builds the fixture, then writes one 32-bit field over what the builder made of it.
std::vector<std::uint8_t> Built(const CBmpFixture& fixture) {
    return BuildBmp(fixture);
}
std::vector<std::uint8_t> WithU32(const CBmpFixture& fixture, std::size_t offset,
                                  std::uint32_t value) {
    std::vector<std::uint8_t> bytes = BuildBmp(fixture);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

std::vector<CPair> Pairs() {
    return {
        // Runs that go on above the top row, after the picture is complete.
        {"RLE8 encoded run above the top row", Rle(8, Then(kThreeRows8, {0x00, 0x01})),
         Built(Rle(8, Then(kThreeRows8, {0x01, 0x07, 0x00, 0x01})))},
        {"RLE8 absolute run above the top row", Rle(8, Then(kThreeRows8, {0x00, 0x01})),
         Built(Rle(8, Then(kThreeRows8, {0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x01})))},
        {"RLE4 encoded run above the top row", Rle(4, Then(kThreeRows4, {0x00, 0x01})),
         Built(Rle(4, Then(kThreeRows4, {0x02, 0x77, 0x00, 0x01})))},
        {"RLE4 absolute run above the top row", Rle(4, Then(kThreeRows4, {0x00, 0x01})),
         Built(Rle(4, Then(kThreeRows4, {0x00, 0x03, 0x12, 0x30, 0x00, 0x01})))},
        // Deltas of RLE4, which the main tests try on RLE8 only.
        {"RLE4 delta past the top", Rle(4, {0x00, 0x02, 0x00, 0x02, 0x00, 0x01}),
         Built(Rle(4, {0x00, 0x02, 0x00, 0x03, 0x00, 0x01}))},
        {"RLE4 delta then a run past the right edge",
         Rle(4, {0x00, 0x02, 0x03, 0x00, 0x02, 0x11, 0x00, 0x01}),
         Built(Rle(4, {0x00, 0x02, 0x03, 0x00, 0x03, 0x11, 0x00, 0x01}))},
        // A stream of a few bytes that claims a picture too large to hold.
        {"RLE8 60000 x 60000", Rle(8, {0x00, 0x01}, 8000, 8000),
         Built(Rle(8, {0x00, 0x01}, 60000, 60000))},
        {"RLE4 2^31-1 x 2", Rle(4, {0x00, 0x01}, 100000, 2),
         Built(Rle(4, {0x00, 0x01}, std::numeric_limits<std::int32_t>::max(), 2))},
        // Pixels that would start inside the colour table.
        {"pixel offset inside the colour table",
         Changed(Plain8(), [](CBmpFixture& f) { f.pixelOffset = 14 + 40 + 16 * 4; }),
         WithU32(Plain8(), 10, 14 + 40 + 15 * 4)},
        // Header sizes that no header of this reader has, and a bit count past any table.
        {"header size 0xFFFFFFFF", Plain8(), WithU32(Plain8(), 14, 0xFFFFFFFF)},
        {"header size 64, the OS/2 2.x header", Plain8(), WithU32(Plain8(), 14, 64)},
        {"bit count 0xFFFF", Plain8(),
         Built(Changed(Plain8(), [](CBmpFixture& f) { f.bitCount = 0xFFFF; }))},
    };
}

// Decodes from memory that ends exactly where the file does, so that the address sanitizer
// sees any read past its end, and loads through the system's own file.
std::pair<bool, bool> Accepted(const std::vector<std::uint8_t>& bytes) {
    const bool decoded = DecodeBmp(std::vector<std::uint8_t>(bytes)).has_value();
    CTemporaryFolder folder;
    WriteWholeFile(folder / "picture.bmp", bytes);
    const std::unique_ptr<IReadableFile> file =
        CreatePosixPlatform()->OpenForReading((folder / "picture.bmp").string());
    const bool loaded = file != nullptr && LoadBmp(*file).has_value();
    return {decoded, loaded};
}

TEST(BmpReaderBadInputTest, EachBrokenFileIsRefusedAndItsValidTwinIsRead) {
    for (const CPair& pair : Pairs()) {
        SCOPED_TRACE(pair.name);
        EXPECT_EQ(Accepted(BuildBmp(pair.valid)), std::make_pair(true, true))
            << "the valid twin was refused";
        EXPECT_EQ(Accepted(pair.broken), std::make_pair(false, false))
            << "the broken file was read";
    }
}

}  // namespace
