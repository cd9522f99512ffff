// SPDX-License-Identifier: MIT
// The two ways the pass writes a BMP wallpaper must give the same file, byte for byte: the whole
// picture read, drawn on and written, and the dials' rows alone written into a kernel copy of
// the file. The pass runs both ways against real files on every picture of the public BMP suite
// and on wallpapers of every pixel format, laid out as the writer keeps them and otherwise.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/calendar_dials_app.h"
#include "app/platform_posix.h"
#include "raster/bmp_writer.h"
#include "tests/support/memory_sink.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using CBytes = std::vector<std::uint8_t>;

// The system's own files, in a folder that stands for the program's; the desktop is one whose
// wallpaper is the given path, on a fixed date. Whether BMP files are stamped in place is the
// test's to choose, and which replacement the pass asks for is counted.
class CFolderPlatform final : public IPlatform {
public:
    CFolderPlatform(const fs::path& programFolder, std::string wallpaper, bool stampsInPlace)
        : m_strProgram((programFolder / "calendar-dials").string()),
          m_strWallpaper(std::move(wallpaper)),
          m_bStampsInPlace(stampsInPlace) {}

    std::optional<std::string> ExecutablePath() override { return m_strProgram; }
    CPathSyntax PathSyntax() const override { return m_pSystem->PathSyntax(); }
    std::string CompanionFile(const std::string& programFolder, const std::string& name) override {
        return programFolder + name;
    }
    std::optional<CDateFields> ReadLocalDate() override { return CDateFields{2027, 3, 7, 1}; }
    std::optional<CWallpaperReading> ReadWallpaperPath(const std::string&) override {
        return CWallpaperReading(m_strWallpaper);
    }
    void ApplyWallpaper(const CWallpaperReading&) override {}
    std::unique_ptr<IReadableFile> OpenForReading(const std::string& path) override {
        return m_pSystem->OpenForReading(path);
    }
    std::unique_ptr<IReadableFile> OpenExclusive(const std::string& path) override {
        return m_pSystem->OpenExclusive(path);
    }
    bool ReplaceWholeFile(const std::string& path,
                          const std::function<bool(IByteSink&)>& writeContent,
                          const std::optional<CFileIdentity>& expected) override {
        ++m_nWholeWrites;
        return m_pSystem->ReplaceWholeFile(path, writeContent, expected);
    }
    bool ReplaceWithChangedCopy(const std::string& path, std::uint64_t length,
                                const std::function<bool(IPositionedSink&)>& writeChanges,
                                const std::optional<CFileIdentity>& expected) override {
        ++m_nChangedCopies;
        return m_pSystem->ReplaceWithChangedCopy(path, length, writeChanges, expected);
    }
    bool StampsBmpFilesInPlace() const override { return m_bStampsInPlace; }

    int m_nWholeWrites = 0;
    int m_nChangedCopies = 0;

private:
    std::unique_ptr<IPlatform> m_pSystem = CreatePosixPlatform();
    std::string m_strProgram;
    std::string m_strWallpaper;
    bool m_bStampsInPlace;
};

struct COrigin {
    int x;
    int y;
};

// A program folder with the shipped dials and a placement file.
class CProgramFolder {
public:
    explicit CProgramFolder(COrigin origin) {
        const fs::path dials = fs::path(CALENDAR_DIALS_SOURCE_DIR) / "data" / "dials" / "light";
        for (const auto& entry : fs::directory_iterator(dials)) {
            fs::copy_file(entry.path(), m_folder / entry.path().filename().string());
        }
        WriteWholeFile(m_folder / "dialset.def",
                       std::to_string(origin.x) + "\r\n" + std::to_string(origin.y) + "\r\n");
    }
    const CTemporaryFolder& Folder() const { return m_folder; }

private:
    CTemporaryFolder m_folder;
};

struct CStampResult {
    CBytes inPlace;
    CBytes whole;
    bool tookTheShortPath = false;
};

// Runs the pass on two copies of the wallpaper, one for each way of writing it.
CStampResult StampBothWays(const CBytes& wallpaper, COrigin origin,
                           const std::string& name = "wall.bmp") {
    const CProgramFolder program(origin);
    const fs::path inPlacePath = program.Folder() / ("in-place-" + name);
    const fs::path wholePath = program.Folder() / ("whole-" + name);
    WriteWholeFile(inPlacePath, wallpaper);
    WriteWholeFile(wholePath, wallpaper);

    CFolderPlatform inPlace(program.Folder().Path(), inPlacePath.string(), true);
    CFolderPlatform whole(program.Folder().Path(), wholePath.string(), false);
    CCalendarDialsApp first;
    CCalendarDialsApp second;
    EXPECT_EQ(first.InitInstance(inPlace), second.InitInstance(whole));
    EXPECT_EQ(whole.m_nChangedCopies, 0);
    EXPECT_EQ(inPlace.m_nChangedCopies + inPlace.m_nWholeWrites, 1);
    return {ReadWholeFile(inPlacePath), ReadWholeFile(wholePath), inPlace.m_nChangedCopies == 1};
}

const COrigin kOrigins[] = {
    {5, 7},      // inside, at the top left
    {-40, -30},  // over the top and left edges
    {60, 40},    // over the bottom and right edges of the suite's pictures
};

TEST(StampInPlaceTest, EverySuitePictureComesOutTheSameBothWays) {
    // The pictures whose layout the writer keeps: bottom-up, uncompressed, a plain info header
    // with nothing after it but the masks where they are not the defaults and the colour table,
    // whatever its length.
    const std::set<std::string> keptLayouts = {
        "pal1.bmp",     "pal1bg.bmp",   "pal1wb.bmp",    "pal4.bmp",          "pal4gs.bmp",
        "pal8-0.bmp",   "pal8.bmp",     "pal8gs.bmp",    "pal8nonsquare.bmp", "pal8w124.bmp",
        "pal8w125.bmp", "pal8w126.bmp", "rgb16-565.bmp", "rgb16.bmp",         "rgb24.bmp",
        "rgb32.bmp",    "rgb32bf.bmp"};
    const fs::path suite = fs::path(CALENDAR_DIALS_TEST_DATA) / "bmpsuite" / "g";
    std::size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(suite)) {
        const std::string name = entry.path().filename().string();
        const CBytes original = ReadWholeFile(entry.path());
        for (const COrigin& origin : kOrigins) {
            SCOPED_TRACE(name + " at " + std::to_string(origin.x) + "," + std::to_string(origin.y));
            const CStampResult result = StampBothWays(original, origin);
            EXPECT_EQ(result.tookTheShortPath, keptLayouts.contains(name));
            EXPECT_NE(result.whole, original) << "the dials were not stamped";
            EXPECT_TRUE(result.inPlace == result.whole) << "the two ways wrote different files";
        }
        ++pictures;
    }
    EXPECT_GT(pictures, 20u);
}

// A picture whose stored values all differ from their neighbours, in the given format, with
// the bits outside the masks of 16- and 32-bit pixels set in some of them.
CBitmap Pattern(const CPixelFormat& format, std::size_t colours) {
    std::vector<CRgb> palette;
    for (std::size_t i = 0; i < colours; ++i) {
        palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11),
                           static_cast<std::uint8_t>(255 - i)});
    }
    std::optional<CBitmap> bitmap = CBitmap::Create(400, 150, format, palette);
    for (std::int32_t y = 0; y < bitmap->Height(); ++y) {
        for (std::int32_t x = 0; x < bitmap->Width(); ++x) {
            const std::uint32_t value =
                static_cast<std::uint32_t>(x * 7919 + y * 104729) * 2654435761u;
            const std::uint32_t raw = format.IsIndexed()
                                          ? (value >> 7) % static_cast<std::uint32_t>(colours)
                                          : value >> (32 - format.bitCount);
            bitmap->SetRawPixel(x, y, raw);
        }
    }
    return std::move(*bitmap);
}

CBytes Written(const CBitmap& bitmap) {
    CMemorySink sink;
    WriteBmp(bitmap, sink);
    return sink.m_bytes;
}

void PutU32(CBytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t U32(const CBytes& bytes, std::size_t at) {
    return bytes[at] | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
           (std::uint32_t{bytes[at + 3]} << 24);
}

// Ways a file of the same picture may be laid out, and whether the writer keeps each.
struct CLayout {
    const char* name;
    CBytes (*make)(CBytes written);
    bool kept;
};

const CLayout kLayouts[] = {
    {"as the writer writes it", [](CBytes b) { return b; }, true},
    {"with other header fields",
     [](CBytes b) {
         PutU32(b, 2, 0);      // no file size
         PutU32(b, 34, 0);     // no image size
         PutU32(b, 38, 2835);  // 72 dots per inch
         PutU32(b, 42, 2835);
         return b;
     },
     true},
    {"with bytes after the pixels",
     [](CBytes b) {
         b.insert(b.end(), 1000, 0xA5);
         return b;
     },
     true},
    {"top-down",
     [](CBytes b) {
         const std::uint32_t offset = U32(b, 10);
         const auto height = static_cast<std::int32_t>(U32(b, 22));
         const std::size_t stride = (b.size() - offset) / static_cast<std::size_t>(height);
         CBytes flipped(b.begin(), b.begin() + offset);
         for (std::int32_t row = height - 1; row >= 0; --row) {
             const auto start = b.begin() + offset + static_cast<std::ptrdiff_t>(row * stride);
             flipped.insert(flipped.end(), start, start + static_cast<std::ptrdiff_t>(stride));
         }
         PutU32(flipped, 22, static_cast<std::uint32_t>(-height));
         return flipped;
     },
     false},
    {"with a gap before the pixels",
     [](CBytes b) {
         const std::uint32_t offset = U32(b, 10);
         b.insert(b.begin() + offset, 16, 0);
         PutU32(b, 10, offset + 16);
         PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
         return b;
     },
     false},
};

TEST(StampInPlaceTest, WallpapersOfEveryPixelFormatComeOutTheSameBothWays) {
    // Every format that the writer writes: full and short colour tables, default masks and
    // others.
    struct CFormat {
        const char* name;
        CPixelFormat format;
        std::size_t colours;
    };
    const CFormat formats[] = {
        {"1 bit", CPixelFormat::Indexed(1), 2},
        {"1 bit, 1 colour", CPixelFormat::Indexed(1), 1},
        {"4 bit", CPixelFormat::Indexed(4), 16},
        {"4 bit, 5 colours", CPixelFormat::Indexed(4), 5},
        {"8 bit", CPixelFormat::Indexed(8), 256},
        {"8 bit, 100 colours", CPixelFormat::Indexed(8), 100},
        {"16 bit 5-5-5", CPixelFormat::Rgb555(), 0},
        {"16 bit 5-6-5", CPixelFormat::Rgb565(), 0},
        {"16 bit 4-4-4", {16, 0x0F00, 0x00F0, 0x000F}, 0},
        {"24 bit", CPixelFormat::Rgb24(), 0},
        {"32 bit", CPixelFormat::Rgb32(), 0},
        {"32 bit, red lowest", {32, 0x000000FF, 0x0000FF00, 0x00FF0000}, 0},
        {"32 bit 10-10-10", {32, 0x3FF00000, 0x000FFC00, 0x000003FF}, 0},
    };
    // Over the bottom edge, inside with columns on both sides, and entirely outside the 400 x 150
    // picture.
    const COrigin origins[] = {{20, 100}, {37, 5}, {1000, 1000}};
    for (const CFormat& format : formats) {
        const CBytes written = Written(Pattern(format.format, format.colours));
        for (const CLayout& layout : kLayouts) {
            for (const COrigin& origin : origins) {
                SCOPED_TRACE(std::string(format.name) + ", " + layout.name + ", at " +
                             std::to_string(origin.x) + "," + std::to_string(origin.y));
                const CBytes original = layout.make(written);
                const CStampResult result = StampBothWays(original, origin);
                EXPECT_EQ(result.tookTheShortPath, layout.kept);
                EXPECT_TRUE(result.inPlace == result.whole) << "the two ways wrote different files";
            }
        }
    }
}

// A name that asks for another format than BMP is written whole, in that format, whatever the
// file holds.
TEST(StampInPlaceTest, ANameOfAnotherFormatIsWrittenWhole) {
    const CBytes written = Written(Pattern(CPixelFormat::Rgb24(), 0));
    for (const char* name : {"wall.png", "wall.jpg"}) {
        SCOPED_TRACE(name);
        const CStampResult result = StampBothWays(written, {5, 7}, name);
        EXPECT_FALSE(result.tookTheShortPath);
        EXPECT_TRUE(result.inPlace == result.whole);
    }
}

}  // namespace
