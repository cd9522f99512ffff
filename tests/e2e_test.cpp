// SPDX-License-Identifier: MIT
// Runs the shipped executable as a user's session would: in a program folder of its own, against
// a real GSettings store (the keyfile backend in a throwaway configuration folder), at dates set
// with faketime, and judges it only by the files and the setting it leaves behind.

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dials/date_fields.h"
#include "dials/hand_geometry.h"
#include "files/file_io.h"
#include "files/span_file.h"
#include "raster/bitmap.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "tests/program_sandbox.h"
#include "tests/support/memory_sink.h"
#include "tests/support/spawn.h"
#include "tests/test_files.h"
#include "tests/test_images.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBackgroundSchema = "org.gnome.desktop.background";
constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";

// The wallpaper and where the month dial's corner goes on it. The corner keeps every dial
// centre at 40 or more, where the hand offsets do not depend on the centre.
constexpr std::int32_t kWallpaperWidth = 300;
constexpr std::int32_t kWallpaperHeight = 160;
constexpr std::int32_t kOriginX = 17;
constexpr std::int32_t kOriginY = 29;
constexpr std::int32_t kDialSize = 86;

constexpr CRgb kBlack{0, 0, 0};

// Each dial picture has its own blue level and a gradient across it, so that a wrong picture,
// a shifted or a mirrored copy all show as wrong pixels. No pixel is black, so every black
// pixel on a dial is a hand's.
enum CDialPicture { kTuki, kHi28, kHi29, kHi30, kHi31, kYobi, kDialPictureCount };
constexpr std::array<const char*, kDialPictureCount> kDialFileNames = {
    "tuki.bmp", "hi28.bmp", "hi29.bmp", "hi30.bmp", "hi31.bmp", "yobi.bmp"};

CRgb DialPixel(CDialPicture picture, std::int32_t x, std::int32_t y) {
    return {static_cast<std::uint8_t>(40 + 2 * x), static_cast<std::uint8_t>(40 + 2 * y),
            static_cast<std::uint8_t>(20 + 30 * static_cast<int>(picture))};
}

CRgb WallpaperPixel(std::int32_t x, std::int32_t y) {
    return {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3 + x), 250};
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << text;
    stream.close();
    return !stream.fail();
}

bool WritePicture(const std::string& path, std::int32_t width, std::int32_t height,
                  const std::function<CRgb(std::int32_t, std::int32_t)>& pixelAt) {
    std::optional<CBitmap> bitmap = CBitmap::Create(width, height, CPixelFormat::Rgb24(), {});
    if (!bitmap) {
        return false;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            bitmap->SetPixel(x, y, pixelAt(x, y));
        }
    }
    CMemorySink sink;
    return WriteBmp(*bitmap, sink) &&
           WriteText(path, std::string(sink.m_bytes.begin(), sink.m_bytes.end()));
}

std::set<std::string> FolderListing(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string FileUri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

// How `gsettings get` prints a string value.
std::string PrintedString(const std::string& value) {
    return "'" + value + "'\n";
}

// What the settings store holds on disk. GLib rewrites the keyfile through a new file on every
// write, even of an unchanged value, so a new inode shows that the setting was written.
struct CStoreSnapshot {
    std::optional<std::vector<std::uint8_t>> bytes;
    ino_t inode = 0;
};

struct COffset {
    int dx = 0;
    int dy = 0;
};

// Checks the black pixels of one dial against a hand from `centre` to `centre + end`: one pixel
// for each step along the longer axis, from the start pixel up to but not including the end
// pixel, each within half a pixel of the exact line. For axis-aligned hands that leaves only the
// exact pixels.
void ExpectHand(const std::set<std::pair<int, int>>& black, int centreX, int centreY, COffset end,
                const std::string& hand) {
    const bool xMajor = std::abs(end.dx) >= std::abs(end.dy);
    const int major = xMajor ? std::abs(end.dx) : std::abs(end.dy);
    const int majorStep = (xMajor ? end.dx : end.dy) < 0 ? -1 : 1;
    const int minorDelta = xMajor ? end.dy : end.dx;
    EXPECT_TRUE(black.count({centreX, centreY})) << hand << ": the start pixel is not black";
    EXPECT_FALSE(black.count({centreX + end.dx, centreY + end.dy}))
        << hand << ": the end pixel is black";
    EXPECT_EQ(black.size(), static_cast<std::size_t>(major)) << hand << ": black pixel count";
    for (int step = 0; step < major; ++step) {
        const int along = (xMajor ? centreX : centreY) + step * majorStep;
        std::vector<int> across;
        for (const auto& [x, y] : black) {
            if ((xMajor ? x : y) == along) {
                across.push_back((xMajor ? y : x) - (xMajor ? centreY : centreX));
            }
        }
        ASSERT_EQ(across.size(), 1u) << hand << ": step " << step;
        // |across - step * minorDelta / major| <= 1/2, kept in integers.
        EXPECT_LE(std::abs(2 * major * across[0] - 2 * step * minorDelta), major)
            << hand << ": step " << step << " is " << across[0] << " off the axis";
    }
}

// Checks a composed wallpaper pixel by pixel: outside the dials the original, on each dial its
// picture, and black exactly where the hands run.
struct CStamp {
    std::int32_t originX = kOriginX;
    std::int32_t originY = kOriginY;
    CDialPicture monthPicture = kTuki;
};

// The local date of a faked instant "YYYY-MM-DD hh:mm:ss", by the standard calendar.
CDateFields DateOf(const std::string& when) {
    using namespace std::chrono;
    const year_month_day date{year{std::stoi(when.substr(0, 4))},
                              month{static_cast<unsigned>(std::stoi(when.substr(5, 2)))},
                              day{static_cast<unsigned>(std::stoi(when.substr(8, 2)))}};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(weekday{sys_days{date}}.c_encoding()) + 1};
}

// Checks the wallpaper a run stamped at the faked instant `when`: the day dial of that month's
// length, and the hands where the program's geometry, held to its table by the geometry test,
// puts them.
void ExpectComposed(const std::vector<std::uint8_t>& file, const std::string& when,
                    const CStamp& stamp = {}) {
    const std::int32_t originX = stamp.originX;
    const std::int32_t originY = stamp.originY;
    const CDateFields date = DateOf(when);
    const int dayCount = DaysInMonth(date.year, date.month);
    const CDialPicture dayPicture = static_cast<CDialPicture>(kHi28 + (dayCount - 28));
    CSpanFile bytes(file);
    const CBmpResult<CBitmap> result = LoadBmp(bytes);
    ASSERT_TRUE(result.has_value()) << "the wallpaper is no longer a BMP file";
    ASSERT_EQ(result->Width(), kWallpaperWidth);
    ASSERT_EQ(result->Height(), kWallpaperHeight);
    const std::array<CDialPicture, 3> pictures = {stamp.monthPicture, dayPicture, kYobi};
    std::array<std::set<std::pair<int, int>>, 3> black;
    int wrongPixels = 0;
    std::ostringstream firstWrong;
    for (std::int32_t y = 0; y < kWallpaperHeight; ++y) {
        for (std::int32_t x = 0; x < kWallpaperWidth; ++x) {
            const std::int32_t dial = (x - originX) / kDialSize;
            const bool onDial = x >= originX && dial < 3 && y >= originY && y < originY + kDialSize;
            const CRgb actual = result->Pixel(x, y);
            if (onDial && actual == kBlack) {
                black[static_cast<std::size_t>(dial)].insert({x, y});
                continue;
            }
            const CRgb expected = onDial ? DialPixel(pictures[static_cast<std::size_t>(dial)],
                                                     x - originX - dial * kDialSize, y - originY)
                                         : WallpaperPixel(x, y);
            if (!(actual == expected) && ++wrongPixels <= 5) {
                firstWrong << " (" << x << "," << y << ")=" << int{actual.r} << "/" << int{actual.g}
                           << "/" << int{actual.b} << " expected " << int{expected.r} << "/"
                           << int{expected.g} << "/" << int{expected.b};
            }
        }
    }
    EXPECT_EQ(wrongPixels, 0) << "first wrong pixels:" << firstWrong.str();
    const std::array<CDial, 3> dials = {CDial::Month, CDial::Day, CDial::Weekday};
    const std::array<const char*, 3> names = {"month hand", "day hand", "weekday hand"};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::optional<CHandSegment> hand =
            HandSegment(originX, originY, dials[k], HandAngle(dials[k], date, dayCount));
        ASSERT_TRUE(hand.has_value()) << names[k];
        // The hands lie on the test wallpaper, well inside int.
        const int centreX = static_cast<int>(hand->centre.x);
        const int centreY = static_cast<int>(hand->centre.y);
        ExpectHand(
            black[k], centreX, centreY,
            {static_cast<int>(hand->end.x) - centreX, static_cast<int>(hand->end.y) - centreY},
            names[k]);
    }
}

// The program's sandbox with the six test dials in place of the shipped ones and the test
// wallpaper named in the setting.
class CE2eTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(m_sandbox.Ready()) << m_sandbox.Problem();
        m_strRoot = m_sandbox.Root();
        m_strProgram = m_sandbox.ProgramFolder();
        m_strPictures = m_sandbox.PicturesFolder();
        m_strConfig = m_sandbox.ConfigFolder();
        for (int picture = 0; picture < kDialPictureCount; ++picture) {
            ASSERT_TRUE(WritePicture(m_strProgram + "/" + kDialFileNames[picture], kDialSize,
                                     kDialSize, [picture](std::int32_t x, std::int32_t y) {
                                         return DialPixel(static_cast<CDialPicture>(picture), x, y);
                                     }));
        }
        ASSERT_TRUE(WriteText(m_sandbox.PlacementFile(),
                              std::to_string(kOriginX) + "\n" + std::to_string(kOriginY) + "\n"));
        UseWallpaper("wall.bmp");
    }

    // Writes the test wallpaper under this name in the pictures folder and names it in the
    // setting.
    void UseWallpaper(const std::string& name, const char* key = "picture-uri") {
        m_strWallpaper = m_strPictures + "/" + name;
        ASSERT_TRUE(
            WritePicture(m_strWallpaper, kWallpaperWidth, kWallpaperHeight, WallpaperPixel));
        SetSetting(kBackgroundSchema, key, FileUri(m_strWallpaper));
    }

    CRunResult RunDials(const std::string& when, const std::vector<std::string>& args = {}) {
        return m_sandbox.RunWithOutput(args, {"FAKETIME=@" + when});
    }

    void SetSetting(const std::string& schema, const std::string& key, const std::string& value) {
        // The value goes in as GVariant text; none of ours holds a quote.
        CSpawnRequest request = Gsettings({"set", schema, key, "'" + value + "'"});
        const CRunResult result = RunToEnd(request);
        ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
    }

    std::string GetSetting(const std::string& schema, const std::string& key) {
        const CRunResult result = RunToEnd(Gsettings({"get", schema, key}));
        EXPECT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
        return result.out;
    }

    CStoreSnapshot StoreSnapshot() const {
        return {m_sandbox.StoreBytes(), static_cast<ino_t>(m_sandbox.StoreFileIndex())};
    }

    static void ExpectSilentSuccess(const CRunResult& result) {
        EXPECT_TRUE(result.exited) << Describe(result);
        EXPECT_EQ(result.exitStatus, 0) << Describe(result);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }

    // Runs the program and checks that it wrote nothing anywhere: the wallpaper, both folders
    // and the settings store are as they were.
    void ExpectRunWritesNothing(const std::string& when) {
        const std::optional<std::vector<std::uint8_t>> wallpaper = ReadFileBytes(m_strWallpaper);
        const std::set<std::string> pictures = FolderListing(m_strPictures);
        const std::set<std::string> program = FolderListing(m_strProgram);
        const std::string setting = GetSetting(kBackgroundSchema, "picture-uri");
        const CStoreSnapshot store = StoreSnapshot();

        ExpectSilentSuccess(RunDials(when));

        EXPECT_EQ(ReadFileBytes(m_strWallpaper), wallpaper) << "the wallpaper file changed";
        EXPECT_EQ(FolderListing(m_strPictures), pictures);
        EXPECT_EQ(FolderListing(m_strProgram), program);
        EXPECT_EQ(GetSetting(kBackgroundSchema, "picture-uri"), setting);
        const CStoreSnapshot after = StoreSnapshot();
        EXPECT_EQ(after.bytes, store.bytes);
        EXPECT_EQ(after.inode, store.inode) << "the setting was written";
    }

    CSpawnRequest Gsettings(const std::vector<std::string>& arguments) const {
        CSpawnRequest request;
        request.argv = {"gsettings"};
        request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
        request.environment = m_sandbox.Environment();
        request.output = CStreamUse::kCapture;
        request.error = CStreamUse::kCapture;
        return request;
    }

    CProgramSandbox m_sandbox;
    std::string m_strRoot;
    std::string m_strProgram;
    std::string m_strPictures;
    std::string m_strConfig;
    std::string m_strWallpaper;
};

struct CCompletedCase {
    const char* name;
    const char* when;
    const char* wallpaperName = "wall.bmp";
    std::vector<std::string> args = {};
    friend void PrintTo(const CCompletedCase& c, std::ostream* os) { *os << c.name; }
};

class CCompletedRunTest : public CE2eTest, public ::testing::WithParamInterface<CCompletedCase> {};

// GNOME Shell watches the picture file, so the setting that names it is left as it was, not
// even written again.
TEST_P(CCompletedRunTest, StampsTheDialsAndLeavesTheSettingAlone) {
    const CCompletedCase& c = GetParam();
    UseWallpaper(c.wallpaperName);
    const std::string uri = FileUri(m_strWallpaper);
    const std::set<std::string> pictures = FolderListing(m_strPictures);
    const CStoreSnapshot store = StoreSnapshot();

    ExpectSilentSuccess(RunDials(c.when, c.args));

    const std::optional<std::vector<std::uint8_t>> file = ReadFileBytes(m_strWallpaper);
    ASSERT_TRUE(file.has_value());
    ExpectComposed(*file, c.when);
    EXPECT_EQ(FolderListing(m_strPictures), pictures) << "a temporary file was left behind";
    EXPECT_EQ(GetSetting(kBackgroundSchema, "picture-uri"), PrintedString(uri));
    EXPECT_EQ(StoreSnapshot().inode, store.inode) << "the setting was written again";
}

INSTANTIATE_TEST_SUITE_P(
    Dates, CCompletedRunTest,
    ::testing::Values(CCompletedCase{"Feb28Day14Sunday", "2027-02-14 12:00:00"},
                      CCompletedCase{"Feb28Day7Saturday", "2026-02-07 12:00:00"},
                      CCompletedCase{"Feb28Day21Friday", "2025-02-21 12:00:00"},
                      CCompletedCase{"Feb28LastDayTuesday", "2023-02-28 12:00:00"},
                      CCompletedCase{"Feb29LastDay", "2028-02-29 12:00:00"},
                      CCompletedCase{"Apr1UpperCaseDibName", "2026-04-01 12:00:00", "Photo.DIB"},
                      CCompletedCase{"May1RleName", "2026-05-01 12:00:00", "old.rle"},
                      CCompletedCase{"Jun1Monday", "2026-06-01 12:00:00"},
                      CCompletedCase{"Jul1Wednesday", "2026-07-01 12:00:00"},
                      CCompletedCase{"Aug31LastDay", "2026-08-31 12:00:00"},
                      CCompletedCase{"Sep1Tuesday", "2026-09-01 12:00:00"},
                      CCompletedCase{"Nov30LastDay", "2026-11-30 12:00:00"},
                      CCompletedCase{"Dec31LastDay", "2026-12-31 12:00:00"},
                      CCompletedCase{"Oct2039", "2039-10-01 12:00:00"},
                      CCompletedCase{"Mar2040SpaceInFileName", "2040-03-01 12:00:00",
                                     "my wallpaper.bmp"},
                      CCompletedCase{"Jan31WithArguments",
                                     "2026-01-31 12:00:00",
                                     "wall.bmp",
                                     {"--help", "-x", "other wallpaper.bmp"}}),
    [](const ::testing::TestParamInfo<CCompletedCase>& info) { return info.param.name; });

// A valid 1x1 PNG: a wallpaper in a format the program does not read.
constexpr std::array<std::uint8_t, 69> kPngPicture = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0xE0, 0xE4, 0xE4, 0x04, 0x00, 0x00, 0x3A, 0x00, 0x1C, 0xED, 0x08, 0x9B,
    0x8E, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

struct CAbandonedCase {
    const char* name;
    const char* when;
    std::function<void(CE2eTest&)> spoil;
    friend void PrintTo(const CAbandonedCase& c, std::ostream* os) { *os << c.name; }
};

class CAbandonedRunTest : public CE2eTest, public ::testing::WithParamInterface<CAbandonedCase> {};

TEST_P(CAbandonedRunTest, WritesNothing) {
    GetParam().spoil(*this);
    if (HasFatalFailure()) {
        return;
    }
    ExpectRunWritesNothing(GetParam().when);
}

void RemoveProgramFile(CE2eTest& test, const char* name) {
    ASSERT_TRUE(fs::remove(test.m_strProgram + "/" + name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CAbandonedRunTest,
    ::testing::Values(
        CAbandonedCase{"EmptyKey", "2026-06-15 12:00:00",
                       [](CE2eTest& t) { t.SetSetting(kBackgroundSchema, "picture-uri", ""); }},
        CAbandonedCase{"NonFileUri", "2026-06-15 12:00:00",
                       [](CE2eTest& t) {
                           t.SetSetting(kBackgroundSchema, "picture-uri",
                                        "https://example.org" + t.m_strWallpaper);
                       }},
        CAbandonedCase{
            "UnknownDesktop", "2026-06-15 12:00:00",
            [](CE2eTest& t) { t.m_sandbox.SetVariable("XDG_CURRENT_DESKTOP", "Enlightenment"); }},
        CAbandonedCase{
            "NoDesktopVariable", "2026-06-15 12:00:00",
            [](CE2eTest& t) { t.m_sandbox.SetVariable("XDG_CURRENT_DESKTOP", std::nullopt); }},
        CAbandonedCase{"MissingWallpaperFile", "2026-06-15 12:00:00",
                       [](CE2eTest& t) { ASSERT_TRUE(fs::remove(t.m_strWallpaper)); }},
        CAbandonedCase{"MissingYobi", "2026-06-15 12:00:00",
                       [](CE2eTest& t) { RemoveProgramFile(t, "yobi.bmp"); }},
        CAbandonedCase{"MissingDayPictureOfA30DayMonth", "2026-06-15 12:00:00",
                       [](CE2eTest& t) { RemoveProgramFile(t, "hi30.bmp"); }},
        CAbandonedCase{"MissingDayPictureOfALeapFebruary", "2028-02-10 12:00:00",
                       [](CE2eTest& t) { RemoveProgramFile(t, "hi29.bmp"); }},
        CAbandonedCase{"MissingPlacementFile", "2026-06-15 12:00:00",
                       [](CE2eTest& t) { RemoveProgramFile(t, "dialset.def"); }},
        CAbandonedCase{
            "PngWallpaper", "2026-06-15 12:00:00",
            [](CE2eTest& t) {
                t.m_strWallpaper = t.m_strPictures + "/photo.png";
                std::ofstream(t.m_strWallpaper, std::ios::binary)
                    .write(reinterpret_cast<const char*>(kPngPicture.data()), kPngPicture.size());
                t.SetSetting(kBackgroundSchema, "picture-uri", FileUri(t.m_strWallpaper));
            }}),
    [](const ::testing::TestParamInfo<CAbandonedCase>& info) { return info.param.name; });

// Whether a process waits for a lock on the file: /proc/locks lists each waiter after "->",
// with the file as MAJOR:MINOR:INODE.
bool SomeoneWaitsForALockOn(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return false;
    }
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long>(status.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, kind, advice, access, holder, named;
        fields >> number >> arrow >> kind >> advice >> access >> holder >> named;
        if (arrow == "->" && kind == "FLOCK" && named == file) {
            return true;
        }
    }
    return false;
}

// The user's own folder under XDG_CONFIG_HOME: its placement file and its month dial win over
// the program folder's, each file on its own, and its placement file is the one the run locks.
TEST_F(CE2eTest, TheUsersOwnCompanionFilesWinOneByOne) {
    const std::string user = m_strConfig + "/calendar-dials";
    fs::create_directory(user);
    ASSERT_TRUE(WriteText(user + "/dialset.def", "40\n50\n"));
    ASSERT_TRUE(
        WritePicture(user + "/tuki.bmp", kDialSize, kDialSize,
                     [](std::int32_t x, std::int32_t y) { return DialPixel(kHi28, x, y); }));

    // The program folder's placement file held by someone else does not matter now.
    const int programFd = open((m_strProgram + "/dialset.def").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(programFd, 0);
    ASSERT_EQ(flock(programFd, LOCK_EX | LOCK_NB), 0);
    ExpectSilentSuccess(RunDials("2026-12-31 12:00:00"));
    close(programFd);
    const std::optional<std::vector<std::uint8_t>> file = ReadFileBytes(m_strWallpaper);
    ASSERT_TRUE(file.has_value());
    ExpectComposed(*file, "2026-12-31 12:00:00", {40, 50, kHi28});

    // The user's placement file held keeps the run waiting until it is let go.
    UseWallpaper("wall.bmp");
    const std::optional<std::vector<std::uint8_t>> before = ReadFileBytes(m_strWallpaper);
    const int userFd = open((user + "/dialset.def").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(userFd, 0);
    ASSERT_EQ(flock(userFd, LOCK_EX | LOCK_NB), 0);
    CRunResult result;
    std::thread run([&] { result = RunDials("2026-12-31 12:00:00"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < deadline) {
        waiting = SomeoneWaitsForALockOn(user + "/dialset.def");
        if (!waiting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(waiting) << "the run did not wait for the user's placement file";
    EXPECT_EQ(ReadFileBytes(m_strWallpaper), before) << "the run went past the lock";
    close(userFd);
    run.join();
    ExpectSilentSuccess(result);
    EXPECT_NE(ReadFileBytes(m_strWallpaper), before);
}

// An empty user folder changes nothing: every file still comes from the program folder.
TEST_F(CE2eTest, AnEmptyUserFolderChangesNothing) {
    fs::create_directory(m_strConfig + "/calendar-dials");
    ExpectSilentSuccess(RunDials("2026-12-31 12:00:00"));
    const std::optional<std::vector<std::uint8_t>> file = ReadFileBytes(m_strWallpaper);
    ASSERT_TRUE(file.has_value());
    ExpectComposed(*file, "2026-12-31 12:00:00");
}

// Another run holds the placement file: the run waits for it, touching nothing meanwhile, and
// completes once the file is let go.
TEST_F(CE2eTest, RunWhilePlacementFileIsLockedWritesNothingUntilReleased) {
    const std::string placement = m_strProgram + "/dialset.def";
    const int fd = open(placement.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::optional<std::vector<std::uint8_t>> before = ReadFileBytes(m_strWallpaper);
    const std::set<std::string> pictures = FolderListing(m_strPictures);
    CRunResult result;
    std::thread run([&] { result = RunDials("2026-06-15 12:00:00"); });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < deadline) {
        waiting = SomeoneWaitsForALockOn(placement);
        if (!waiting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(waiting) << "the run did not wait for the placement file";
    EXPECT_EQ(ReadFileBytes(m_strWallpaper), before) << "the run went past the lock";
    EXPECT_EQ(FolderListing(m_strPictures), pictures);
    close(fd);
    run.join();

    ExpectSilentSuccess(result);
    EXPECT_NE(ReadFileBytes(m_strWallpaper), before);
}

struct CColourSchemeCase {
    const char* name;
    const char* scheme;
    bool usesDarkKey;
    friend void PrintTo(const CColourSchemeCase& c, std::ostream* os) { *os << c.name; }
};

class CColourSchemeTest : public CE2eTest,
                          public ::testing::WithParamInterface<CColourSchemeCase> {};

// GNOME keeps a picture for each style: a run stamps both, so that a change of style shows
// today's date too, and the setting keeps naming each.
TEST_P(CColourSchemeTest, StampsThePicturesOfBothStyles) {
    UseWallpaper("dark.bmp", "picture-uri-dark");
    const std::string darkPath = m_strWallpaper;
    UseWallpaper("light.bmp", "picture-uri");
    const std::string lightPath = m_strWallpaper;
    SetSetting(kInterfaceSchema, "color-scheme", GetParam().scheme);

    ExpectSilentSuccess(RunDials("2026-12-31 12:00:00"));

    for (const std::string& path : {darkPath, lightPath}) {
        SCOPED_TRACE(path);
        const std::optional<std::vector<std::uint8_t>> file = ReadFileBytes(path);
        ASSERT_TRUE(file.has_value());
        ExpectComposed(*file, "2026-12-31 12:00:00");
    }
    EXPECT_EQ(GetSetting(kBackgroundSchema, "picture-uri-dark"), PrintedString(FileUri(darkPath)));
    EXPECT_EQ(GetSetting(kBackgroundSchema, "picture-uri"), PrintedString(FileUri(lightPath)));
}

INSTANTIATE_TEST_SUITE_P(Schemes, CColourSchemeTest,
                         ::testing::Values(CColourSchemeCase{"PreferDark", "prefer-dark", true},
                                           CColourSchemeCase{"PreferLight", "prefer-light", false}),
                         [](const ::testing::TestParamInfo<CColourSchemeCase>& info) {
                             return info.param.name;
                         });

// Each picture of a pair of two files takes the dial pictures that the user keeps for its style,
// the shown one too, and the others where that style has none; a single picture named by both
// keys takes the user's folder's as ever.
TEST_F(CE2eTest, EachPictureOfAPairTakesTheDialsKeptForItsStyle) {
    const std::string user = m_strConfig + "/calendar-dials";
    fs::create_directories(user + "/dark");
    ASSERT_TRUE(
        WritePicture(user + "/dark/tuki.bmp", kDialSize, kDialSize,
                     [](std::int32_t x, std::int32_t y) { return DialPixel(kHi28, x, y); }));
    const struct {
        const char* scheme;
        bool pair;
    } cases[] = {{"prefer-light", true}, {"prefer-dark", true}, {"prefer-dark", false}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.scheme) + (testCase.pair ? ", a pair" : ", one file"));
        UseWallpaper("dark.bmp", "picture-uri-dark");
        const std::string darkPath = m_strWallpaper;
        UseWallpaper("light.bmp", "picture-uri");
        const std::string lightPath = m_strWallpaper;
        if (!testCase.pair) {
            SetSetting(kBackgroundSchema, "picture-uri-dark", FileUri(darkPath));
            SetSetting(kBackgroundSchema, "picture-uri", FileUri(darkPath));
        }
        SetSetting(kInterfaceSchema, "color-scheme", testCase.scheme);

        ExpectSilentSuccess(RunDials("2026-12-31 12:00:00"));

        const std::optional<std::vector<std::uint8_t>> dark = ReadFileBytes(darkPath);
        ASSERT_TRUE(dark.has_value());
        ExpectComposed(*dark, "2026-12-31 12:00:00",
                       {kOriginX, kOriginY, testCase.pair ? kHi28 : kTuki});
        if (testCase.pair) {
            const std::optional<std::vector<std::uint8_t>> light = ReadFileBytes(lightPath);
            ASSERT_TRUE(light.has_value());
            ExpectComposed(*light, "2026-12-31 12:00:00");
        }
    }

    // A dial picture kept for the other style that is no BMP file leaves that picture as it is,
    // and the shown one is stamped all the same.
    WriteWholeFile(user + "/dark/tuki.bmp",
                   std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'B', 'M'});
    UseWallpaper("dark.bmp", "picture-uri-dark");
    const std::optional<std::vector<std::uint8_t>> unstamped = ReadFileBytes(m_strWallpaper);
    UseWallpaper("light.bmp", "picture-uri");
    SetSetting(kInterfaceSchema, "color-scheme", "prefer-light");
    ExpectSilentSuccess(RunDials("2026-12-31 12:00:00"));
    const std::optional<std::vector<std::uint8_t>> light = ReadFileBytes(m_strWallpaper);
    ASSERT_TRUE(light.has_value());
    ExpectComposed(*light, "2026-12-31 12:00:00");
    EXPECT_EQ(ReadFileBytes(m_strPictures + "/dark.bmp"), unstamped);
}

// The other style's picture is stamped only where it is a BMP file that the program reads; any
// other is left as it is, and the shown one is stamped all the same.
TEST_F(CE2eTest, AnOtherStylesPictureThatIsNoBmpIsLeftAlone) {
    const std::string notBmp = m_strPictures + "/dark.bmp";
    const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'B', 'M', 'P'};
    const struct {
        const char* name;
        bool write;
    } cases[] = {{"a file that is no BMP", true}, {"a missing file", false}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove(notBmp);
        if (testCase.write) {
            WriteWholeFile(notBmp, text);
        }
        SetSetting(kBackgroundSchema, "picture-uri-dark", FileUri(notBmp));
        UseWallpaper("light.bmp", "picture-uri");

        ExpectSilentSuccess(RunDials("2026-12-31 12:00:00"));

        const std::optional<std::vector<std::uint8_t>> file = ReadFileBytes(m_strWallpaper);
        ASSERT_TRUE(file.has_value());
        ExpectComposed(*file, "2026-12-31 12:00:00");
        EXPECT_EQ(ReadFileBytes(notBmp),
                  testCase.write ? std::optional<std::vector<std::uint8_t>>(text) : std::nullopt);
    }
}

// The formats beyond BMP come from the encoder module beside the program: with it there, a name
// ending in .png gets a PNG file with the dials on it; without it, nothing is written.
TEST_F(CE2eTest, APngNameIsWrittenByTheEncoderModuleBesideTheProgram) {
    UseWallpaper("wall.png");
    const std::optional<std::vector<std::uint8_t>> before = ReadFileBytes(m_strWallpaper);
    ExpectSilentSuccess(RunDials("2026-06-15 12:00:00"));
    EXPECT_EQ(ReadFileBytes(m_strWallpaper), before) << "written without the encoder module";

    const fs::path module =
        fs::path(CALENDAR_DIALS_BINARY).parent_path() / "calendar-dials-encoders.so";
    fs::copy_file(module, m_strProgram + "/calendar-dials-encoders.so");
    ExpectSilentSuccess(RunDials("2026-06-15 12:00:00"));
    const std::optional<CRgbImage> written = ReadPngRgb(m_strWallpaper);
    ASSERT_TRUE(written.has_value()) << "the wallpaper was not rewritten as a PNG file";
    EXPECT_EQ(written->width, kWallpaperWidth);
    EXPECT_EQ(written->height, kWallpaperHeight);
    EXPECT_EQ(written->At(0, 0), WallpaperPixel(0, 0));
    EXPECT_EQ(written->At(kOriginX, kOriginY), DialPixel(kTuki, 0, 0));
    // June's hand starts at the month dial's centre.
    EXPECT_EQ(written->At(kOriginX + 43, kOriginY + 43), kBlack);
}

}  // namespace
