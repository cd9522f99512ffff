// SPDX-License-Identifier: MIT
// Writes bitmaps of every pixel format in every format of the Linux encoder list and has another
// decoder, Pillow from Debian's python3-pil, read the files back: lossless formats must give the
// bitmap's own colours to the bit, JPEG must stay close and use the quality promised, and the
// colour tables must be the ones described in the encoders' headers.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "encoders/image_encoders.h"
#include "tests/support/memory_sink.h"
#include "tests/test_files.h"

namespace {

// A width of 37 is a multiple of neither 4 nor 8, so 1-bit and 4-bit rows end inside a byte,
// 24-bit rows of 111 bytes need padding in a BMP, and JPEG gets partial blocks at the edges.
constexpr std::int32_t kWidth = 37;
constexpr std::int32_t kHeight = 23;

// Counts the bytes and the writes, keeping none of them.
class CCountingSink final : public IByteSink {
public:
    // Accepts everything, so an encoder runs to its end. The failure test takes its breaking
    // points from the number of writes; the memory test needs a sink that does not itself grow
    // with the file.
    bool Write(std::span<const std::uint8_t> bytes) override {
        m_nBytes += bytes.size();
        ++m_nWrites;
        return true;
    }
    std::uint64_t m_nBytes = 0;
    std::uint64_t m_nWrites = 0;
};

// A smooth picture with many more than 256 colours, so that JPEG has a fair subject and a GIF
// has to map it onto its fixed table.
CRgb Gradient(std::int32_t x, std::int32_t y) {
    // Dividing by the size less one makes the last column and row reach the full value: the bottom
    // right pixel is {255, 255, 220}. The sums are done in int and fit a byte as long as x and y
    // lie inside the picture.
    return {static_cast<std::uint8_t>(255 * x / (kWidth - 1)),
            static_cast<std::uint8_t>(255 * y / (kHeight - 1)),
            static_cast<std::uint8_t>(40 + 180 * x * y / ((kWidth - 1) * (kHeight - 1)))};
}

// Builds a table of distinct colours for sizes from 2 to 256; a size of 1 would divide by zero.
// Ramp(11) has levels 0, 25, 51 and so on up to 255, and Ramp(256) has one entry for each level.
std::vector<CRgb> Ramp(std::size_t size) {
    std::vector<CRgb> ramp;
    for (std::size_t i = 0; i < size; ++i) {
        const auto level = static_cast<std::uint8_t>(i * 255 / (size - 1));
        ramp.push_back({level, static_cast<std::uint8_t>(255 - level / 2),
                        static_cast<std::uint8_t>(64 + level / 2)});
    }
    return ramp;
}

// Stores raw indices, not colours, so a source can hold an index that its table does not cover.
// The table may be shorter than the bit depth allows.
CBitmap Indexed(std::uint16_t bits, std::vector<CRgb> palette, bool bottomUp,
                const std::function<std::uint32_t(std::int32_t, std::int32_t)>& indexAt) {
    std::optional<CBitmap> bitmap =
        CBitmap::Create(kWidth, kHeight, CPixelFormat::Indexed(bits), std::move(palette), bottomUp);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            bitmap->SetRawPixel(x, y, indexAt(x, y));
        }
    }
    return std::move(*bitmap);
}

// SetPixel fits the gradient to the format, and 5- or 6-bit channels lose detail. The tests
// therefore compare a decoded file with what the bitmap itself returns, not with Gradient.
CBitmap Channels(const CPixelFormat& format, bool bottomUp) {
    std::optional<CBitmap> bitmap = CBitmap::Create(kWidth, kHeight, format, {}, bottomUp);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            bitmap->SetPixel(x, y, Gradient(x, y));
        }
    }
    return std::move(*bitmap);
}

// Holds a function rather than a bitmap, because EncodeAndDecode moves each bitmap into its result
// and the next caller needs a fresh one.
struct CSource {
    const char* name;
    std::function<CBitmap()> make;
};

// Built once, on first use. ASinkThatFailsFailsTheWriteSilently picks entries 2 and 6 by position,
// so new sources belong at the end.
const std::vector<CSource>& Sources() {
    static const std::vector<CSource> sources = {
        {"1-bit",
         [] {
             // Blocks on the JPEG block grid, so that even two colours compress fairly.
             return Indexed(1, {{20, 30, 40}, {230, 220, 210}}, true,
                            [](std::int32_t x, std::int32_t y) { return (x / 8 + y / 8) % 2; });
         }},
        {"4-bit, short table, an index past it",
         [] {
             // The last pixel's index 15 lies past the 11 colours: it shows black.
             return Indexed(4, Ramp(11), true, [](std::int32_t x, std::int32_t y) {
                 // Only the bottom right corner has x + y = 58, so the other pixels use indices 0
                 // to 9, all inside the table.
                 return x == kWidth - 1 && y == kHeight - 1
                            ? 15u
                            : static_cast<std::uint32_t>((x + y) * 10 / 58);
             });
         }},
        {"8-bit, full table, top-down",
         [] {
             // The largest index is 36 * 3 + 22 * 5 = 218, within the 256 colours.
             return Indexed(8, Ramp(256), false, [](std::int32_t x, std::int32_t y) {
                 return static_cast<std::uint32_t>(x * 3 + y * 5);
             });
         }},
        {"8-bit, three colours",
         [] {
             // Three upright bands: columns 0 to 12 take index 0, 13 to 24 index 1 and 25 to 36
             // index 2.
             return Indexed(8, {{0, 0, 0}, {255, 255, 255}, {200, 40, 40}}, true,
                            [](std::int32_t x, std::int32_t) { return x * 3 / kWidth; });
         }},
        {"16-bit 5-6-5", [] { return Channels(CPixelFormat::Rgb565(), true); }},
        {"16-bit 5-5-5, top-down", [] { return Channels(CPixelFormat::Rgb555(), false); }},
        {"24-bit", [] { return Channels(CPixelFormat::Rgb24(), true); }},
        {"24-bit, top-down", [] { return Channels(CPixelFormat::Rgb24(), false); }},
        {"32-bit", [] { return Channels(CPixelFormat::Rgb32(), true); }},
        {"32-bit, red in the low byte",
         [] {
             return Channels({32, 0x000000FF, 0x0000FF00, 0x00FF0000}, true);
         }},
        {"32-bit, 10 bits a channel",
         [] {
             // Red starts at bit 20, green at bit 10 and blue at bit 0, so no channel lines up
             // with a byte and an encoder that copies bytes instead of using the masks gets wrong
             // colours.
             return Channels({32, 0x3FF00000, 0x000FFC00, 0x000003FF}, false);
         }},
    };
    return sources;
}

// What Pillow saw in one file.
struct CDecoded {
    // The script's text output, one fact a line: the first word is the key and the rest the value.
    std::map<std::string, std::string> facts;
    std::vector<std::uint8_t> rgb;

    // The rows run from the top with no padding: pixel (2, 1) starts at byte 3 * (37 + 2) = 117.
    // EncodeAndDecode checks the array's length first, which keeps this in bounds for pixels of
    // the picture.
    CRgb At(std::int32_t x, std::int32_t y) const {
        const std::size_t at =
            3 * (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x));
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
    // A missing key gives an empty list, and reading stops at the first word that is not a number,
    // so a wrong fact shows up as a failed comparison.
    std::vector<int> Numbers(const std::string& key) const {
        std::vector<int> numbers;
        const auto found = facts.find(key);
        if (found != facts.end()) {
            std::istringstream in(found->second);
            for (int value; in >> value;) {
                numbers.push_back(value);
            }
        }
        return numbers;
    }
    std::vector<CRgb> Palette() const {
        const std::vector<int> values = Numbers("palette");
        std::vector<CRgb> palette;
        // Testing i + 2 against the size, rather than i against the size less 2, keeps an empty
        // list from wrapping round to a huge unsigned bound. An incomplete last triple is dropped.
        for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
            palette.push_back({static_cast<std::uint8_t>(values[i]),
                               static_cast<std::uint8_t>(values[i + 1]),
                               static_cast<std::uint8_t>(values[i + 2])});
        }
        return palette;
    }
};

// Writes each source with the encoder that claims `extension` and decodes all the files with
// one run of Pillow.
struct CEncodedSet {
    // The four lists run in parallel: entry i of each belongs to the same source. Sources that the
    // filter leaves out are in none of them. The decoded list is filled in a later pass, so it is
    // shorter if that pass stops early.
    std::vector<std::string> names;
    std::vector<CBitmap> bitmaps;
    std::vector<std::vector<std::uint8_t>> files;
    std::vector<CDecoded> decoded;
};

// A failed ASSERT leaves only this function, which is why callers wrap it in
// ASSERT_NO_FATAL_FAILURE before they index the lists. It adds to the set without clearing it, so
// it expects an empty one.
void EncodeAndDecode(const std::string& extension, const CTemporaryFolder& folder, CEncodedSet& set,
                     const std::function<bool(const CBitmap&)>& include = {}) {
    const CImageEncoder* encoder =
        FindEncoderForPath("/pictures/wallpaper." + extension, CPathSyntax{}, BuiltEncoders());
    ASSERT_NE(encoder, nullptr) << extension;
    std::string command =
        "/usr/bin/python3 '" CALENDAR_DIALS_SOURCE_DIR "/tests/decode_with_pillow.py'";
    std::vector<std::string> paths;
    for (const CSource& source : Sources()) {
        CBitmap bitmap = source.make();
        // With the default argument the function object is empty and tests false, so every source
        // is taken.
        if (include && !include(bitmap)) {
            continue;
        }
        CMemorySink sink;
        ASSERT_TRUE(encoder->encode(bitmap, sink)) << source.name;
        // Numbered by files written, not by sources, so a skipped source leaves no gap and the
        // numbers match the positions in the set.
        paths.push_back(
            (folder / ("source" + std::to_string(paths.size()) + "." + extension)).string());
        WriteWholeFile(paths.back(), sink.m_bytes);
        command += " '" + paths.back() + "'";
        set.names.push_back(source.name);
        // The moves come last: the bitmap has been encoded and the bytes written to disk by now,
        // and neither local is read again.
        set.bitmaps.push_back(std::move(bitmap));
        set.files.push_back(std::move(sink.m_bytes));
    }
    // The script is expected to leave a .txt and an .rgb beside each picture; the loop below reads
    // both.
    ASSERT_EQ(std::system(command.c_str()), 0) << "Pillow could not decode the files: " << command;
    for (const std::string& path : paths) {
        CDecoded decoded;
        std::ifstream facts(path + ".txt");
        for (std::string line; std::getline(facts, line);) {
            // A line without a space becomes a key with an empty value: find returns npos, and
            // substr(0, npos) is the whole line.
            const std::size_t space = line.find(' ');
            decoded.facts[line.substr(0, space)] =
                space == std::string::npos ? "" : line.substr(space + 1);
        }
        decoded.rgb = ReadWholeFile(path + ".rgb");
        // The operator adds an empty string for a missing key, so a file without a size line fails
        // here instead of throwing.
        ASSERT_EQ(decoded.facts["size"], std::to_string(kWidth) + " " + std::to_string(kHeight))
            << path;
        // 3 * 37 * 23 = 2553 bytes. Later At calls do no checks of their own and rely on this one.
        ASSERT_EQ(decoded.rgb.size(), std::size_t{3} * kWidth * kHeight) << path;
        set.decoded.push_back(std::move(decoded));
    }
}

// Both sides are addressed from the top left, so bottom-up and top-down bitmaps are compared
// alike. Counting gives one failure message for a bad picture instead of up to 851.
int CountWrongPixels(const CBitmap& bitmap, const CDecoded& decoded) {
    int wrong = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            wrong += decoded.At(x, y) == bitmap.Pixel(x, y) ? 0 : 1;
        }
    }
    return wrong;
}

// The bytes widen to int before the subtraction, so differences may be negative. The largest
// result, 3 * 255 * 255 = 195075, fits easily.
int SquaredDistance(const CRgb& a, const CRgb& b) {
    const int dr = a.r - b.r;
    const int dg = a.g - b.g;
    const int db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// GoogleTest builds a new fixture for each test, so the folder and the set start empty every time.
class CImageEncodersTest : public ::testing::Test {
protected:
    CTemporaryFolder m_folder;
    CEncodedSet m_set;
};

TEST_F(CImageEncodersTest, TheListHasTheWindowsFormatsInTheirOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"BMP", "*.BMP;*.DIB;*.RLE"},
        {"JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
        {"GIF", "*.GIF"},
        {"TIFF", "*.TIFF;*.TIF"},
        {"PNG", "*.PNG"},
    };
    std::vector<std::pair<std::string, std::string>> actual;
    for (const CImageEncoder& encoder : BuiltEncoders()) {
        actual.emplace_back(encoder.formatName, encoder.filenamePatterns);
    }
    // Compares the whole list at once, so an extra, missing or reordered encoder fails as well as
    // a changed pattern.
    EXPECT_EQ(actual, expected);
    const std::pair<const char*, const char*> names[] = {
        {"a.jpg", "JPEG"},  {"a.JPEG", "JPEG"}, {"a.jpe", "JPEG"},
        {"a.Jfif", "JPEG"}, {"a.gif", "GIF"},   {"a.tif", "TIFF"},
        {"a.TIFF", "TIFF"}, {"a.png", "PNG"},   {"a.dib", "BMP"},
    };
    for (const auto& [path, format] : names) {
        const CImageEncoder* encoder = FindEncoderForPath(path, CPathSyntax{}, BuiltEncoders());
        ASSERT_NE(encoder, nullptr) << path;
        EXPECT_EQ(encoder->formatName, format) << path;
    }
}

TEST_F(CImageEncodersTest, BmpReadsBackExactly) {
    // Only the sources whose colours Pillow reads as this system does: it rejects 32-bit bit
    // fields in other than the usual layout, widens 5- and 6-bit channels by scaling rather than
    // by repeating their bits, and gives an index past a short colour table a colour of its own.
    ASSERT_NO_FATAL_FAILURE(EncodeAndDecode("bmp", m_folder, m_set, [](const CBitmap& bitmap) {
        const CPixelFormat& format = bitmap.Format();
        // Stays true for bitmaps without a table, whose loop ends at once because IsIndexed is
        // part of its condition.
        bool indicesInTable = true;
        for (std::int32_t y = 0; y < kHeight && format.IsIndexed(); ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                indicesInTable = indicesInTable && bitmap.RawPixel(x, y) < bitmap.Palette().size();
            }
        }
        // Six of the eleven sources pass: 1-bit, both 8-bit, both 24-bit and the usual 32-bit. The
        // 4-bit one fails through its index 15 against 11 colours.
        return format.bitCount != 16 && indicesInTable &&
               (format.bitCount != 32 || format == CPixelFormat::Rgb32());
    }));
    for (std::size_t i = 0; i < m_set.bitmaps.size(); ++i) {
        SCOPED_TRACE(m_set.names[i]);
        EXPECT_EQ(m_set.decoded[i].facts["format"], "BMP");
        EXPECT_EQ(CountWrongPixels(m_set.bitmaps[i], m_set.decoded[i]), 0);
    }
}

TEST_F(CImageEncodersTest, PngReadsBackExactlyAndKeepsTheColourTable) {
    ASSERT_NO_FATAL_FAILURE(EncodeAndDecode("png", m_folder, m_set));
    constexpr int kPaletteColourType = 3;
    constexpr int kRgbColourType = 2;
    for (std::size_t i = 0; i < m_set.bitmaps.size(); ++i) {
        SCOPED_TRACE(m_set.names[i]);
        const CBitmap& bitmap = m_set.bitmaps[i];
        const CDecoded& decoded = m_set.decoded[i];
        EXPECT_EQ(CountWrongPixels(bitmap, decoded), 0);
        // The header chunk comes first: bit depth and colour type are bytes 24 and 25.
        const std::vector<std::uint8_t>& file = m_set.files[i];
        ASSERT_GT(file.size(), 26u);
        if (bitmap.Format().IsIndexed()) {
            // The file must keep the bitmap's own depth of 1, 4 or 8 bits, not widen everything to
            // 8.
            EXPECT_EQ(file[24], bitmap.Format().bitCount);
            EXPECT_EQ(file[25], kPaletteColourType);
            EXPECT_EQ(decoded.facts.at("mode"), "P");
            const std::vector<CRgb> palette = decoded.Palette();
            // The file's table may be longer: the 4-bit source has no black among its 11 colours,
            // yet its index 15 must show black, which takes a further entry. The check also keeps
            // std::equal from running past the end.
            ASSERT_GE(palette.size(), bitmap.Palette().size());
            EXPECT_TRUE(
                std::equal(bitmap.Palette().begin(), bitmap.Palette().end(), palette.begin()));
        } else {
            // Direct-colour sources all come out with 8 bits a channel, whether they were stored
            // with 5, 6, 8 or 10.
            EXPECT_EQ(file[24], 8);
            EXPECT_EQ(file[25], kRgbColourType);
        }
    }
}

TEST_F(CImageEncodersTest, TiffReadsBackExactlyCompressedAndKeepsTheColourTable) {
    ASSERT_NO_FATAL_FAILURE(EncodeAndDecode("tif", m_folder, m_set));
    for (std::size_t i = 0; i < m_set.bitmaps.size(); ++i) {
        SCOPED_TRACE(m_set.names[i]);
        const CBitmap& bitmap = m_set.bitmaps[i];
        const CDecoded& decoded = m_set.decoded[i];
        // The decoded entry is const, so facts are read with at, which throws on a missing key;
        // GoogleTest reports that as a failure of the test.
        EXPECT_EQ(decoded.facts.at("format"), "TIFF");
        EXPECT_EQ(decoded.facts.at("compression"), "tiff_lzw");
        EXPECT_EQ(decoded.facts.at("mode"), bitmap.Format().IsIndexed() ? "P" : "RGB");
        EXPECT_EQ(CountWrongPixels(bitmap, decoded), 0);
    }
}

TEST_F(CImageEncodersTest, GifKeepsAnIndexedTableAndMapsOtherColoursToTheNearestFixedOne) {
    ASSERT_NO_FATAL_FAILURE(EncodeAndDecode("gif", m_folder, m_set));
    for (std::size_t i = 0; i < m_set.bitmaps.size(); ++i) {
        SCOPED_TRACE(m_set.names[i]);
        const CBitmap& bitmap = m_set.bitmaps[i];
        const CDecoded& decoded = m_set.decoded[i];
        EXPECT_EQ(decoded.facts.at("format"), "GIF");
        // An indexed bitmap has at most 256 colours, which a GIF table can hold, so nothing may
        // change. The mapping checks below are for the direct-colour sources.
        if (bitmap.Format().IsIndexed()) {
            EXPECT_EQ(CountWrongPixels(bitmap, decoded), 0);
            continue;
        }
        // The fixed table: all 216 colours of the 6 x 6 x 6 cube and 40 more greys.
        const std::vector<CRgb> palette = decoded.Palette();
        ASSERT_EQ(palette.size(), 256u);
        std::set<std::tuple<int, int, int>> distinct;
        int cube = 0;
        int greys = 0;
        for (const CRgb& colour : palette) {
            distinct.insert({colour.r, colour.g, colour.b});
            // Multiples of 51 are the six levels 0, 51, 102, 153, 204 and 255. A grey made of
            // them, such as {102, 102, 102}, counts as a cube colour, so the 40 greys are extra,
            // and 216 + 40 fills the table with no duplicates.
            const bool onCube = colour.r % 51 == 0 && colour.g % 51 == 0 && colour.b % 51 == 0;
            cube += onCube ? 1 : 0;
            greys += !onCube && colour.r == colour.g && colour.g == colour.b ? 1 : 0;
        }
        EXPECT_EQ(distinct.size(), 256u);
        EXPECT_EQ(cube, 216);
        EXPECT_EQ(greys, 40);
        int notNearest = 0;
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const CRgb source = bitmap.Pixel(x, y);
                int nearest = std::numeric_limits<int>::max();
                for (const CRgb& colour : palette) {
                    nearest = std::min(nearest, SquaredDistance(source, colour));
                }
                // Compares distances, not colours: where two entries are equally near, the encoder
                // may choose either.
                notNearest += SquaredDistance(source, decoded.At(x, y)) == nearest ? 0 : 1;
            }
        }
        EXPECT_EQ(notNearest, 0);
    }
}

// The quantisation tables of the JPEG standard's Annex K, which libjpeg scales by quality.
constexpr int kLuminanceTable[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                     58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                     22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                     77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                     103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr int kChrominanceTable[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Follows libjpeg's rule: the table is unchanged at quality 50, halved at 75 and all ones at 100.
// Quality must be at least 1, since it is a divisor below 50.
std::vector<int> ScaledTable(const int (&table)[64], int quality) {
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<int> scaled;
    for (int value : table) {
        // Adding 50 rounds to the nearest whole number: at quality 75 the scale is 50, so 16 gives
        // 850 / 100 = 8 and 11 gives 600 / 100 = 6. The lower bound matters because a step of zero
        // is not valid.
        scaled.push_back(std::clamp((value * scale + 50) / 100, 1, 255));
    }
    return scaled;
}

TEST_F(CImageEncodersTest, JpegStaysCloseAtQuality75) {
    ASSERT_NO_FATAL_FAILURE(EncodeAndDecode("jpg", m_folder, m_set));
    for (std::size_t i = 0; i < m_set.bitmaps.size(); ++i) {
        SCOPED_TRACE(m_set.names[i]);
        const CBitmap& bitmap = m_set.bitmaps[i];
        const CDecoded& decoded = m_set.decoded[i];
        EXPECT_EQ(decoded.facts.at("format"), "JPEG");
        EXPECT_EQ(decoded.facts.at("mode"), "RGB");
        // The tables reveal the quality used more firmly than the picture does: another quality
        // would scale these entries differently. They are compared in order, so the script must
        // list them as the tables here do.
        EXPECT_EQ(decoded.Numbers("quant0"), ScaledTable(kLuminanceTable, 75));
        EXPECT_EQ(decoded.Numbers("quant1"), ScaledTable(kChrominanceTable, 75));
        double squaredError = 0;
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                squaredError += SquaredDistance(bitmap.Pixel(x, y), decoded.At(x, y));
            }
        }
        // The error is averaged over channels, hence the factor 3. The limit of 30 dB below allows
        // a mean squared error of about 65, or roughly 8 levels in a channel.
        const double meanSquaredError = squaredError / (3.0 * kWidth * kHeight);
        // The floor of 1e-9 avoids a division by zero when a picture comes back unchanged.
        const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(meanSquaredError, 1e-9));
        EXPECT_GE(psnr, 30.0);
    }
}

// A sink that fails part way must fail the write, and the libraries' own messages must not
// reach the terminal: the program reports nothing.
TEST_F(CImageEncodersTest, ASinkThatFailsFailsTheWriteSilently) {
    // An indexed bitmap and a 24-bit one, since encoders may treat the two differently.
    const CBitmap bitmaps[] = {Sources()[2].make(), Sources()[6].make()};
    for (const CImageEncoder& encoder : BuiltEncoders()) {
        for (const CBitmap& bitmap : bitmaps) {
            // A full run first, to learn how many writes this encoder makes for this bitmap.
            CCountingSink counter;
            ASSERT_TRUE(encoder.encode(bitmap, counter));
            // Breaks at the very first write, about half way, and at the last one, where an
            // encoder that ignores the result of its closing write would still claim success.
            for (const std::uint64_t writes :
                 {std::uint64_t{0}, counter.m_nWrites / 2, counter.m_nWrites - 1}) {
                SCOPED_TRACE(encoder.formatName + " failing after " + std::to_string(writes) +
                             " writes");
                CMemorySink sink;
                sink.m_nWritesLeft = static_cast<int>(writes);
                ::testing::internal::CaptureStderr();
                ::testing::internal::CaptureStdout();
                // Only the encoder runs while output is captured. Both captures end before the
                // checks, so GoogleTest's own failure messages still reach the terminal.
                const bool written = encoder.encode(bitmap, sink);
                const std::string out = ::testing::internal::GetCapturedStdout();
                const std::string err = ::testing::internal::GetCapturedStderr();
                EXPECT_FALSE(written);
                EXPECT_EQ(out + err, "");
            }
        }
    }
}

TEST_F(CImageEncodersTest, PicturesPastAFormatsLimitsAreNotWritten) {
    // Each case is one past a limit. GIF stores sizes in 16 bits, so 65535 is its largest; libjpeg
    // stops at 65500, although the JPEG format's own fields could hold more.
    const struct {
        const char* path;
        std::int32_t width;
        std::int32_t height;
    } cases[] = {
        {"a.gif", 65536, 1},
        {"a.gif", 1, 65536},
        {"a.jpg", 65501, 1},
        {"a.jpg", 1, 65501},
    };
    for (const auto& c : cases) {
        std::optional<CBitmap> bitmap =
            CBitmap::Create(c.width, c.height, CPixelFormat::Indexed(8), {{1, 2, 3}});
        ASSERT_TRUE(bitmap);
        CMemorySink sink;
        ::testing::internal::CaptureStderr();
        // The encoder must refuse by returning false and print nothing, as with a failing sink.
        EXPECT_FALSE(
            FindEncoderForPath(c.path, CPathSyntax{}, BuiltEncoders())->encode(*bitmap, sink))
            << c.path << " " << c.width << " x " << c.height;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

// The largest resident size the process has had, in bytes.
std::uint64_t PeakResidentBytes() {
    // Linux gives ru_maxrss in kilobytes, hence the factor 1024. The value is a high-water mark:
    // it never falls when memory is freed, so even a short-lived buffer shows.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// The parameter is a file name, used only to choose the encoder by its extension.
class CEncoderMemoryTest : public ::testing::TestWithParam<const char*> {};

// A wallpaper of 30 MB of noise, which no format compresses much: holding a second copy of
// the picture or of the file would raise the peak by about that much. Each test runs in a
// process of its own, so the peak before the write is this picture's.
TEST_P(CEncoderMemoryTest, WritesWithoutASecondCopyOfThePicture) {
    // 4000 * 2500 * 3 = 30,000,000 bytes. The allowance of 8 MiB leaves room for a library's
    // tables and row buffers but not for a second copy.
    constexpr std::int32_t kBigWidth = 4000;
    constexpr std::int32_t kBigHeight = 2500;
    constexpr std::uint64_t kAllowedGrowth = 8u << 20;
    std::optional<CBitmap> bitmap =
        CBitmap::Create(kBigWidth, kBigHeight, CPixelFormat::Rgb24(), {});
    ASSERT_TRUE(bitmap);
    // A fixed start value gives the same noise in every run.
    std::uint32_t state = 12345;
    // Writing every byte also brings all the picture's pages into memory, so they are already in
    // the peak measured before the encoder runs.
    for (std::uint8_t& byte : bitmap->Pixels()) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly, the
        // lowest simply alternating, and a regular pattern would compress. The arithmetic wraps at
        // 32 bits by design.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    const CImageEncoder* encoder = FindEncoderForPath(GetParam(), CPathSyntax{}, BuiltEncoders());
    ASSERT_NE(encoder, nullptr);
    // Read as late as possible, so that making the picture and finding the encoder are not charged
    // to the write.
    const std::uint64_t before = PeakResidentBytes();
    CCountingSink sink;
    ASSERT_TRUE(encoder->encode(*bitmap, sink));
    // The peak cannot go down, so this unsigned difference cannot wrap.
    const std::uint64_t growth = PeakResidentBytes() - before;
    EXPECT_LT(growth, kAllowedGrowth) << "the peak rose by " << growth << " bytes for a "
                                      << bitmap->Pixels().size() << "-byte picture";
    // A file that came out whole says the encoder really went through all of it.
    EXPECT_GT(sink.m_nBytes, bitmap->Pixels().size() / 8);
}

INSTANTIATE_TEST_SUITE_P(Formats, CEncoderMemoryTest,
                         ::testing::Values("a.bmp", "a.jpg", "a.gif", "a.tif", "a.png"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Drops the "a." and leaves names such as bmp: GoogleTest allows only
                             // letters, digits and underscores in a parameter's name, and they
                             // must be unique.
                             return std::string(info.param).substr(2);
                         });

}  // namespace
