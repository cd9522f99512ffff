// SPDX-License-Identifier: MIT
#include "app/calendar_dials_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "app/placement_file.h"
#include "dials/composition.h"
#include "dials/date_fields.h"
#include "files/span_file.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "tests/support/memory_sink.h"

namespace {

using CBytes = std::vector<std::uint8_t>;

// Whether BMP files are written by the system's encoder, which chooses the variant, rather than
// by our own writer, which keeps the bitmap's format.
constexpr bool kSystemWritesBmp = CALENDAR_DIALS_SYSTEM_WRITES_BMP != 0;

class CVectorPositionedSink final : public IPositionedSink {
public:
    explicit CVectorPositionedSink(CBytes bytes) : m_bytes(std::move(bytes)) {}
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (offset + bytes.size() > m_bytes.size()) {
            m_bytes.resize(offset + bytes.size());
        }
        std::ranges::copy(bytes, m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    CBytes m_bytes;
};

class CMemoryFile final : public IReadableFile {
public:
    CMemoryFile(CBytes bytes, std::set<std::string>* held, std::string path)
        : m_bytes(std::move(bytes)), m_pHeld(held), m_strPath(std::move(path)) {}
    ~CMemoryFile() override {
        if (m_pHeld != nullptr) {
            m_pHeld->erase(m_strPath);
        }
    }
    std::uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (offset > m_bytes.size() || buffer.size() > m_bytes.size() - offset) {
            return false;
        }
        std::memcpy(buffer.data(), m_bytes.data() + offset, buffer.size());
        return true;
    }
    std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
        const std::size_t count = std::min(buffer.size(), m_bytes.size() - m_nPosition);
        std::memcpy(buffer.data(), m_bytes.data() + m_nPosition, count);
        m_nPosition += count;
        return count;
    }

private:
    CBytes m_bytes;
    std::set<std::string>* m_pHeld;
    std::string m_strPath;
    std::size_t m_nPosition = 0;
};

struct CTestSource final : IWallpaperSource {};

// A system with files in memory, a fixed date and a wallpaper setting that records its use.
class CTestPlatform final : public IPlatform {
public:
    std::optional<std::string> ExecutablePath() override { return m_strExecutable; }
    CPathSyntax PathSyntax() const override { return {}; }
    // A user folder, when there is one, holds whichever companion files the test puts there.
    std::string CompanionFile(const std::string& programFolder, const std::string& name) override {
        m_asked.push_back(name);
        if (m_strUserFolder && m_files.contains(*m_strUserFolder + name)) {
            return *m_strUserFolder + name;
        }
        return programFolder + name;
    }
    std::optional<CDateFields> ReadLocalDate() override {
        ++m_nDateReads;
        return m_date;
    }
    std::optional<CWallpaperReading> ReadWallpaperPath(const std::string& programFolder) override {
        m_wallpaperFolders.push_back(programFolder);
        if (!m_strWallpaper) {
            return std::nullopt;
        }
        std::vector<CWallpaperReading> others;
        for (const std::string& other : m_others) {
            others.emplace_back(other, std::make_shared<CTestSource>());
        }
        return CWallpaperReading(*m_strWallpaper, std::make_shared<CTestSource>())
            .WithOthers(std::move(others));
    }
    void ApplyWallpaper(const CWallpaperReading& reading) override {
        // Only a reading of this setting can be applied.
        EXPECT_NE(reading.Source<CTestSource>(), nullptr);
        m_applied.push_back(reading.Path());
        m_heldAtApply = m_held;
        m_writtenAtApply = m_written;
    }
    std::unique_ptr<IReadableFile> OpenForReading(const std::string& path) override {
        auto found = m_files.find(path);
        if (found == m_files.end()) {
            return nullptr;
        }
        return std::make_unique<CMemoryFile>(found->second, nullptr, path);
    }
    std::unique_ptr<IReadableFile> OpenExclusive(const std::string& path) override {
        auto found = m_files.find(path);
        if (found == m_files.end() || m_held.contains(path)) {
            return nullptr;
        }
        m_held.insert(path);
        return std::make_unique<CMemoryFile>(found->second, &m_held, path);
    }
    bool ReplaceWholeFile(const std::string& path,
                          const std::function<bool(IByteSink&)>& writeContent,
                          const std::optional<CFileIdentity>&) override {
        CMemorySink sink;
        if (!m_files.contains(path) || !writeContent(sink)) {
            return false;
        }
        m_files[path] = std::move(sink.m_bytes);
        ++m_nWrites;
        m_written.push_back(path);
        return true;
    }
    bool ReplaceWithChangedCopy(const std::string& path, std::uint64_t length,
                                const std::function<bool(IPositionedSink&)>& writeChanges,
                                const std::optional<CFileIdentity>&) override {
        auto found = m_files.find(path);
        if (found == m_files.end() || found->second.size() < length) {
            return false;
        }
        CVectorPositionedSink sink(CBytes(
            found->second.begin(), found->second.begin() + static_cast<std::ptrdiff_t>(length)));
        if (!writeChanges(sink)) {
            return false;
        }
        found->second = std::move(sink.m_bytes);
        ++m_nWrites;
        m_written.push_back(path);
        ++m_nChangedCopies;
        return true;
    }
    bool StampsBmpFilesInPlace() const override { return m_bStampsInPlace; }

    std::optional<std::string> m_strExecutable = "/opt/dials/calendar-dials";
    std::optional<CDateFields> m_date = CDateFields{2027, 3, 7, 1};  // A Sunday.
    std::optional<std::string> m_strWallpaper = "/home/u/wall.bmp";
    // The setting's other pictures, which the desktop shows at another time.
    std::vector<std::string> m_others;
    std::map<std::string, CBytes> m_files;
    std::set<std::string> m_held;
    std::set<std::string> m_heldAtApply;
    std::optional<std::string> m_strUserFolder;
    std::vector<std::string> m_asked;
    std::vector<std::string> m_applied;
    // The files written, in their order, and those written when the wallpaper was applied.
    std::vector<std::string> m_written;
    std::vector<std::string> m_writtenAtApply;
    // The program folder that each read of the wallpaper setting was given.
    std::vector<std::string> m_wallpaperFolders;
    int m_nDateReads = 0;
    int m_nWrites = 0;
    int m_nChangedCopies = 0;
    bool m_bStampsInPlace = true;
};

constexpr CRgb kGrey{128, 128, 128};
constexpr CRgb kRed{200, 0, 0};
constexpr CRgb kGreen{0, 200, 0};
constexpr CRgb kBlue{0, 0, 200};
constexpr CRgb kBlack{0, 0, 0};

CBitmap SolidBitmap(std::int32_t width, std::int32_t height, const CRgb& colour,
                    const CPixelFormat& format = CPixelFormat::Rgb24(),
                    std::vector<CRgb> palette = {}) {
    std::optional<CBitmap> bitmap = CBitmap::Create(width, height, format, std::move(palette));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            bitmap->SetPixel(x, y, colour);
        }
    }
    return std::move(*bitmap);
}

CBytes BmpBytes(const CBitmap& bitmap) {
    CMemorySink sink;
    WriteBmp(bitmap, sink);
    return sink.m_bytes;
}

// A file the pass wrote, which must be a BMP file.
CBitmap Decoded(const CBytes& bytes) {
    CSpanFile file(bytes);
    CBmpResult<CBitmap> bitmap = LoadBmp(file);
    EXPECT_TRUE(bitmap.has_value()) << BmpErrorName(bitmap.error());
    return bitmap ? std::move(*bitmap) : SolidBitmap(1, 1, CRgb{});
}

CBytes Text(const char* text) {
    return CBytes(text, text + std::strlen(text));
}

class CalendarDialsAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_platform.m_files["/opt/dials/dialset.def"] = Text("5\r\n7\r\n");
        m_platform.m_files["/home/u/wall.bmp"] = BmpBytes(SolidBitmap(300, 120, kGrey));
        m_platform.m_files["/opt/dials/tuki.bmp"] = BmpBytes(SolidBitmap(86, 86, kRed));
        for (const char* name : {"hi28.bmp", "hi29.bmp", "hi30.bmp", "hi31.bmp"}) {
            m_platform.m_files[std::string("/opt/dials/") + name] =
                BmpBytes(SolidBitmap(86, 86, kGreen));
        }
        m_platform.m_files["/opt/dials/yobi.bmp"] = BmpBytes(SolidBitmap(86, 86, kBlue));
    }

    CBitmap Wallpaper() { return Decoded(m_platform.m_files.at("/home/u/wall.bmp")); }

    CTestPlatform m_platform;
    CCalendarDialsApp m_app;
};

TEST_F(CalendarDialsAppTest, ACompletedPassStampsTheDialsAndHandsAndAppliesTheSamePath) {
    EXPECT_EQ(m_app.InitInstance(m_platform), CPassOutcome::Completed);
    EXPECT_EQ(m_app.GetModuleDirectory(m_platform), "/opt/dials/");
    // The desktop's backend may live in a module of the program folder.
    EXPECT_EQ(m_platform.m_wallpaperFolders, std::vector<std::string>{"/opt/dials/"});
    EXPECT_EQ(m_platform.m_nDateReads, 1);
    EXPECT_EQ(m_platform.m_applied, std::vector<std::string>{"/home/u/wall.bmp"});
    EXPECT_EQ(m_platform.m_heldAtApply, std::set<std::string>{"/opt/dials/dialset.def"});
    EXPECT_TRUE(m_platform.m_held.empty());

    const CBitmap wallpaper = Wallpaper();
    ASSERT_EQ(wallpaper.Width(), 300);
    // The dials at (5, 7), (91, 7) and (177, 7), the wallpaper around them untouched.
    EXPECT_EQ(wallpaper.Pixel(4, 7), kGrey);
    EXPECT_EQ(wallpaper.Pixel(5, 6), kGrey);
    EXPECT_EQ(wallpaper.Pixel(5, 7), kRed);
    EXPECT_EQ(wallpaper.Pixel(90, 92), kRed);
    EXPECT_EQ(wallpaper.Pixel(5, 93), kGrey);
    EXPECT_EQ(wallpaper.Pixel(91, 7), kGreen);
    EXPECT_EQ(wallpaper.Pixel(177, 7), kBlue);
    EXPECT_EQ(wallpaper.Pixel(262, 92), kBlue);
    EXPECT_EQ(wallpaper.Pixel(263, 92), kGrey);
    // March: the month hand runs 25 pixels to the right of (48, 50), its end left as copied.
    for (int x = 48; x < 73; ++x) {
        EXPECT_EQ(wallpaper.Pixel(x, 50), kBlack) << x;
    }
    EXPECT_EQ(wallpaper.Pixel(73, 50), kRed);
    EXPECT_EQ(wallpaper.Pixel(47, 50), kRed);
    // Day 7 of 31: from (134, 50) towards (158, 46).
    EXPECT_EQ(wallpaper.Pixel(134, 50), kBlack);
    EXPECT_EQ(wallpaper.Pixel(158, 46), kGreen);
    // Sunday: from (220, 50) up to (219, 25).
    EXPECT_EQ(wallpaper.Pixel(220, 50), kBlack);
    EXPECT_EQ(wallpaper.Pixel(219, 25), kBlue);
}

TEST_F(CalendarDialsAppTest, AbandonedPassesWriteNothingAndApplyNothing) {
    const struct {
        const char* name;
        void (*breakIt)(CTestPlatform&);
        int dateReads;
    } cases[] = {
        {"no executable path", [](CTestPlatform& p) { p.m_strExecutable.reset(); }, 0},
        {"executable without folder",
         [](CTestPlatform& p) { p.m_strExecutable = "calendar-dials"; }, 0},
        {"no placement file", [](CTestPlatform& p) { p.m_files.erase("/opt/dials/dialset.def"); },
         0},
        {"placement file held", [](CTestPlatform& p) { p.m_held.insert("/opt/dials/dialset.def"); },
         0},
        {"no wallpaper path", [](CTestPlatform& p) { p.m_strWallpaper.reset(); }, 0},
        {"empty wallpaper path", [](CTestPlatform& p) { p.m_strWallpaper = ""; }, 0},
        {"wallpaper not a BMP",
         [](CTestPlatform& p) { p.m_files["/home/u/wall.bmp"] = Text("\x89PNG\r\n"); }, 0},
        {"no month dial", [](CTestPlatform& p) { p.m_files.erase("/opt/dials/tuki.bmp"); }, 0},
        {"no date", [](CTestPlatform& p) { p.m_date.reset(); }, 1},
        {"no day dial for a 30-day month",
         [](CTestPlatform& p) {
             p.m_date = CDateFields{2027, 11, 3, 4};
             p.m_files.erase("/opt/dials/hi30.bmp");
         },
         1},
        {"no weekday dial", [](CTestPlatform& p) { p.m_files.erase("/opt/dials/yobi.bmp"); }, 1},
    };
    for (const auto& c : cases) {
        CTestPlatform platform = m_platform;
        c.breakIt(platform);
        const std::map<std::string, CBytes> before = platform.m_files;
        CCalendarDialsApp app;
        EXPECT_EQ(app.InitInstance(platform), CPassOutcome::Abandoned) << c.name;
        EXPECT_EQ(platform.m_files, before) << c.name;
        EXPECT_TRUE(platform.m_applied.empty()) << c.name;
        EXPECT_EQ(platform.m_nDateReads, c.dateReads) << c.name;
    }
}

// The plan stops at the step that cannot go on and says why, with the file and the BMP reader's
// reason where there are such; what it found before stays. The program and the setup's check
// both read these.
TEST_F(CalendarDialsAppTest, ThePlanNamesTheStepThatStopsItAndWhy) {
    const struct {
        const char* name;
        void (*breakIt)(CTestPlatform&);
        CPlanStop stop;
        const char* path;
        CBmpError bmpError;
    } cases[] = {
        {"no executable path", [](CTestPlatform& p) { p.m_strExecutable.reset(); },
         CPlanStop::NoProgramFolder, "", CBmpError::ReadFailed},
        {"no placement file", [](CTestPlatform& p) { p.m_files.erase("/opt/dials/dialset.def"); },
         CPlanStop::PlacementUnreadable, "/opt/dials/dialset.def", CBmpError::ReadFailed},
        {"placement file held", [](CTestPlatform& p) { p.m_held.insert("/opt/dials/dialset.def"); },
         CPlanStop::PlacementHeld, "/opt/dials/dialset.def", CBmpError::ReadFailed},
        {"no wallpaper path", [](CTestPlatform& p) { p.m_strWallpaper.reset(); },
         CPlanStop::NoWallpaperSetting, "", CBmpError::ReadFailed},
        {"no wallpaper file", [](CTestPlatform& p) { p.m_files.erase("/home/u/wall.bmp"); },
         CPlanStop::WallpaperUnreadable, "/home/u/wall.bmp", CBmpError::ReadFailed},
        {"wallpaper not a BMP",
         [](CTestPlatform& p) { p.m_files["/home/u/wall.bmp"] = Text("\x89PNG\r\n"); },
         CPlanStop::WallpaperNotBmp, "/home/u/wall.bmp", CBmpError::NotBmp},
        {"no month dial", [](CTestPlatform& p) { p.m_files.erase("/opt/dials/tuki.bmp"); },
         CPlanStop::DialUnreadable, "/opt/dials/tuki.bmp", CBmpError::ReadFailed},
        {"no date", [](CTestPlatform& p) { p.m_date.reset(); }, CPlanStop::NoDate, "",
         CBmpError::ReadFailed},
        {"a broken weekday dial",
         [](CTestPlatform& p) { p.m_files["/opt/dials/yobi.bmp"].resize(20); },
         CPlanStop::DialNotBmp, "/opt/dials/yobi.bmp", CBmpError::HeaderCut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestPlatform platform = m_platform;
        c.breakIt(platform);
        CCalendarDialsApp app;
        const CPassPlan plan = app.Plan(platform);
        ASSERT_TRUE(plan.stop.has_value());
        EXPECT_EQ(plan.stop->stop, c.stop);
        EXPECT_EQ(plan.stop->path, c.path);
        if (c.stop == CPlanStop::WallpaperNotBmp || c.stop == CPlanStop::DialNotBmp) {
            EXPECT_EQ(plan.stop->bmpError, c.bmpError) << BmpErrorName(plan.stop->bmpError);
        }
        EXPECT_FALSE(plan.canvas.has_value());
        // The reason reads as a sentence about the file.
        EXPECT_NE(PlanErrorText(*plan.stop).find(c.path), std::string::npos);
    }

    // Past its stop the plan keeps what it found: the reading, the wallpaper's headers and the
    // month dial of a pass that has no date.
    CTestPlatform platform = m_platform;
    platform.m_date.reset();
    CCalendarDialsApp app;
    const CPassPlan stopped = app.Plan(platform);
    ASSERT_TRUE(stopped.reading && stopped.layout && stopped.dials[0]);
    EXPECT_EQ(stopped.reading->Path(), "/home/u/wall.bmp");
    EXPECT_EQ(stopped.layout->width, 300);
    EXPECT_EQ(stopped.dials[0]->path, "/opt/dials/tuki.bmp");

    // A plan that goes through holds the placement and everything the write needs.
    const CPassPlan plan = m_app.Plan(m_platform);
    ASSERT_FALSE(plan.stop.has_value());
    EXPECT_EQ(m_platform.m_held, std::set<std::string>{"/opt/dials/dialset.def"});
    EXPECT_EQ(plan.origin, (CDialOrigin{5, 7}));
    EXPECT_EQ(plan.dayCount, 31);
    EXPECT_EQ(plan.dials[1]->path, "/opt/dials/hi31.bmp");
    EXPECT_EQ(plan.area, (CPixelArea{5, 7, 5 + 258, 7 + 86}));
    EXPECT_TRUE(plan.canvas.has_value());
    EXPECT_EQ(m_platform.m_nWrites, 0);
}

// Each companion file comes from where the platform says, one by one: here the user's folder
// holds its own placement file and month dial, and the rest still come from the program folder.
TEST_F(CalendarDialsAppTest, EachCompanionFileComesFromWhereThePlatformSays) {
    m_platform.m_strUserFolder = "/home/u/.config/calendar-dials/";
    m_platform.m_files["/home/u/.config/calendar-dials/dialset.def"] = Text("100\n20\n");
    m_platform.m_files["/home/u/.config/calendar-dials/tuki.bmp"] =
        BmpBytes(SolidBitmap(86, 86, kGreen));
    m_platform.m_files["/opt/dials/hi31.bmp"] = BmpBytes(SolidBitmap(86, 86, kRed));
    // The program folder's placement file is the one another run would hold; the user's is
    // the one this run must hold.
    m_platform.m_held.insert("/opt/dials/dialset.def");

    EXPECT_EQ(m_app.InitInstance(m_platform), CPassOutcome::Completed);
    EXPECT_EQ(m_platform.m_asked,
              (std::vector<std::string>{"dialset.def", "tuki.bmp", "hi31.bmp", "yobi.bmp"}));
    EXPECT_EQ(m_platform.m_heldAtApply,
              (std::set<std::string>{"/opt/dials/dialset.def",
                                     "/home/u/.config/calendar-dials/dialset.def"}));
    const CBitmap wallpaper = Wallpaper();
    // The user's origin (100, 20), with the user's month dial and the program folder's others.
    EXPECT_EQ(wallpaper.Pixel(99, 20), kGrey);
    EXPECT_EQ(wallpaper.Pixel(100, 20), kGreen);
    EXPECT_EQ(wallpaper.Pixel(186, 20), kRed);
    EXPECT_EQ(wallpaper.Pixel(272, 20), kBlue);
    EXPECT_EQ(wallpaper.Pixel(100, 19), kGrey);
}

// A user's placement file that another run holds stops the pass, even though the program
// folder's is free.
TEST_F(CalendarDialsAppTest, TheLockIsOnTheUsersOwnPlacementFile) {
    m_platform.m_strUserFolder = "/home/u/.config/calendar-dials/";
    m_platform.m_files["/home/u/.config/calendar-dials/dialset.def"] = Text("100\n20\n");
    m_platform.m_held.insert("/home/u/.config/calendar-dials/dialset.def");
    const std::map<std::string, CBytes> before = m_platform.m_files;
    EXPECT_EQ(m_app.InitInstance(m_platform), CPassOutcome::Abandoned);
    EXPECT_EQ(m_platform.m_files, before);
    EXPECT_TRUE(m_platform.m_applied.empty());
}

TEST_F(CalendarDialsAppTest, OnlyTheDayDialForTheMonthsLengthIsNeeded) {
    m_platform.m_date = CDateFields{2024, 2, 29, 5};
    for (const char* name : {"hi28.bmp", "hi30.bmp", "hi31.bmp"}) {
        m_platform.m_files.erase(std::string("/opt/dials/") + name);
    }
    EXPECT_EQ(m_app.InitInstance(m_platform), CPassOutcome::Completed);
}

TEST_F(CalendarDialsAppTest, AFailedWriteStillAppliesTheWallpaper) {
    m_platform.m_strWallpaper = "/home/u/wall.xpm";
    m_platform.m_files["/home/u/wall.xpm"] = m_platform.m_files["/home/u/wall.bmp"];
    const CBytes before = m_platform.m_files["/home/u/wall.xpm"];
    EXPECT_EQ(m_app.InitInstance(m_platform), CPassOutcome::Completed);
    EXPECT_EQ(m_platform.m_files["/home/u/wall.xpm"], before);
    EXPECT_EQ(m_platform.m_nWrites, 0);
    EXPECT_EQ(m_platform.m_applied, std::vector<std::string>{"/home/u/wall.xpm"});
}

// The other picture of a pair is stamped after the shown one, which alone is shown again, and
// only where the shown one was written; whatever the other is, the shown one is stamped.
TEST_F(CalendarDialsAppTest, TheOtherPictureOfAPairIsStampedAfterTheShownOne) {
    const CBytes wallpaper = m_platform.m_files.at("/home/u/wall.bmp");
    const struct {
        const char* name;
        const char* shown;
        const char* other;
        // The other's file, when there is one.
        std::optional<CBytes> otherFile;
        std::vector<std::string> written;
    } cases[] = {
        {"a BMP of its own",
         "/home/u/wall.bmp",
         "/home/u/dark.bmp",
         wallpaper,
         {"/home/u/wall.bmp", "/home/u/dark.bmp"}},
        {"the shown picture's file",
         "/home/u/wall.bmp",
         "/home/u/wall.bmp",
         std::nullopt,
         {"/home/u/wall.bmp"}},
        {"no BMP", "/home/u/wall.bmp", "/home/u/dark.jpg", Text("not a BMP"), {"/home/u/wall.bmp"}},
        {"missing", "/home/u/wall.bmp", "/home/u/gone.bmp", std::nullopt, {"/home/u/wall.bmp"}},
        // No encoder claims the shown name, so it is not written, nor then the other.
        {"a BMP beside a shown picture that is not written",
         "/home/u/wall.xpm",
         "/home/u/dark.bmp",
         wallpaper,
         {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CTestPlatform platform;
        platform.m_files = m_platform.m_files;
        platform.m_files[testCase.shown] = wallpaper;
        if (testCase.otherFile) {
            platform.m_files[testCase.other] = *testCase.otherFile;
        }
        platform.m_strWallpaper = testCase.shown;
        platform.m_others = {testCase.other};

        EXPECT_EQ(m_app.InitInstance(platform), CPassOutcome::Completed);
        EXPECT_EQ(platform.m_written, testCase.written);
        EXPECT_EQ(platform.m_applied, std::vector<std::string>{testCase.shown});
        EXPECT_EQ(
            platform.m_writtenAtApply,
            std::vector<std::string>(
                testCase.written.begin(),
                testCase.written.begin() + std::min<std::ptrdiff_t>(1, testCase.written.size())));
        for (const std::string& path : testCase.written) {
            EXPECT_EQ(Decoded(platform.m_files.at(path)).Pixel(5, 7), kRed) << path;
        }
        if (testCase.otherFile && testCase.written.size() < 2) {
            EXPECT_EQ(platform.m_files.at(testCase.other), *testCase.otherFile);
        }
    }
}

TEST_F(CalendarDialsAppTest, DialsWhollyOutsideChangeNoPixelYetThePassCompletes) {
    const CBitmap before = Wallpaper();
    for (const char* placement : {"-1000\n0\n", "0\n5000\n", "2147483647\n2147483647\n",
                                  "-2147483648\n-2147483648\n", "99999999999\n-99999999999\n"}) {
        CTestPlatform platform = m_platform;
        platform.m_files["/opt/dials/dialset.def"] = Text(placement);
        CCalendarDialsApp app;
        EXPECT_EQ(app.InitInstance(platform), CPassOutcome::Completed) << placement;
        EXPECT_EQ(platform.m_nWrites, 1) << placement;
        EXPECT_EQ(platform.m_applied.size(), 1u) << placement;
        const CBitmap after = Decoded(platform.m_files.at("/home/u/wall.bmp"));
        EXPECT_TRUE(std::ranges::equal(after.Pixels(), before.Pixels())) << placement;
    }
}

TEST_F(CalendarDialsAppTest, WiderDialsOverlapTheNextOneAndTheLastShowsWhole) {
    m_platform.m_files["/opt/dials/tuki.bmp"] = BmpBytes(SolidBitmap(100, 86, kRed));
    m_platform.m_files["/opt/dials/yobi.bmp"] = BmpBytes(SolidBitmap(100, 86, kBlue));
    m_platform.m_files["/opt/dials/dialset.def"] = Text("0\n0\n");
    EXPECT_EQ(m_app.InitInstance(m_platform), CPassOutcome::Completed);
    const CBitmap wallpaper = Wallpaper();
    EXPECT_EQ(wallpaper.Pixel(85, 0), kRed);
    EXPECT_EQ(wallpaper.Pixel(86, 0), kGreen);
    EXPECT_EQ(wallpaper.Pixel(271, 0), kBlue);
    EXPECT_EQ(wallpaper.Pixel(272, 0), kGrey);
}

// A wallpaper whose stored values differ from pixel to pixel and from row to row, bits outside
// the masks included: any pixel that the pass converted or moved would show.
CBitmap PatternBitmap(std::int32_t width, std::int32_t height, const CPixelFormat& format,
                      const std::vector<CRgb>& palette) {
    std::optional<CBitmap> bitmap = CBitmap::Create(width, height, format, palette);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t value =
                static_cast<std::uint32_t>(x * 7919 + y * 104729 + x * y) * 2654435761u;
            bitmap->SetRawPixel(x, y,
                                format.IsIndexed()
                                    ? value % static_cast<std::uint32_t>(palette.size())
                                    : value >> (32 - format.bitCount));
        }
    }
    return std::move(*bitmap);
}

// The setup blends dial pictures in the wallpaper's own format, and where a dial is wholly
// transparent it stores the wallpaper's value from under it. The pass must lay those values
// back exactly: low bits that fewer bits per channel would lose (a 5-6-5 green of 0x0821, the
// two lowest of 10-10-10), bits outside the masks, and a colour that the table holds twice.
TEST_F(CalendarDialsAppTest, DialsInTheWallpapersOwnFormatAreCopiedValueForValue) {
    const struct {
        const char* name;
        CPixelFormat format;
        std::vector<CRgb> palette;
    } cases[] = {
        {"16 bit 5-6-5", CPixelFormat::Rgb565(), {}},
        {"32 bit 10-10-10", {32, 0x3FF00000, 0x000FFC00, 0x000003FF}, {}},
        {"8 bit, 5 colours, red twice",
         CPixelFormat::Indexed(8),
         {kGrey, kRed, kGreen, kRed, kBlue}},
    };
    const CDialOrigin origin{5, 7};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CBitmap original = PatternBitmap(301, 97, c.format, c.palette);
        CBitmap expected = PatternBitmap(301, 97, c.format, c.palette);
        m_platform.m_files["/home/u/wall.bmp"] = BmpBytes(original);
        const char* const names[] = {"tuki.bmp", "hi31.bmp", "yobi.bmp"};
        for (std::int32_t k = 0; k < 3; ++k) {
            CBitmap dial = *CBitmap::Create(86, 86, c.format, c.palette);
            for (std::int32_t y = 0; y < 86; ++y) {
                for (std::int32_t x = 0; x < 86; ++x) {
                    const std::int32_t wx = origin.x + 86 * k + x;
                    const std::int32_t wy = origin.y + y;
                    // One pixel in three is the dial's own; the others are transparent.
                    std::uint32_t value = original.RawPixel(wx, wy);
                    if ((x + 2 * y) % 3 == 0) {
                        value = c.format.IsIndexed() ? static_cast<std::uint32_t>(x + y + k) % 5
                                                     : value ^ 0x00100821u;
                    }
                    dial.SetRawPixel(x, y, value);
                    expected.SetRawPixel(wx, wy, value);
                }
            }
            m_platform.m_files[std::string("/opt/dials/") + names[k]] = BmpBytes(dial);
        }
        DrawHands(expected, origin.x, origin.y, *m_platform.m_date,
                  DaysInMonth(m_platform.m_date->year, m_platform.m_date->month));

        CCalendarDialsApp app;
        EXPECT_EQ(app.InitInstance(m_platform), CPassOutcome::Completed);
        const CBitmap wallpaper = Wallpaper();
        ASSERT_EQ(wallpaper.Format(), c.format);
        std::size_t differing = 0;
        for (std::int32_t y = 0; y < expected.Height(); ++y) {
            for (std::int32_t x = 0; x < expected.Width(); ++x) {
                if (wallpaper.RawPixel(x, y) != expected.RawPixel(x, y) && ++differing <= 5) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") holds " << std::hex
                                  << wallpaper.RawPixel(x, y) << ", not "
                                  << expected.RawPixel(x, y);
                }
            }
        }
        EXPECT_EQ(differing, 0u);
    }
}

// Every bit of the pixel array that holds no pixel of the strip from (left, top), 258 x 86
// pixels, must be as it was: other pixels, the bits of a byte that the strip's pixels share
// with others, and the padding of the rows.
void ExpectSameOutsideTheStrip(const CBytes& before, const CBytes& after, std::int32_t left,
                               std::int32_t top) {
    CSpanFile file(before);
    const CBmpResult<CBmpLayout> layout = ReadBmpLayout(file);
    ASSERT_TRUE(layout.has_value());
    ASSERT_EQ(after.size(), before.size());
    const std::uint32_t bits = layout->format.bitCount;
    const std::size_t stride = *CBitmap::StrideFor(layout->width, layout->format.bitCount);
    std::size_t differing = 0;
    for (std::int32_t stored = 0; stored < layout->height; ++stored) {
        const std::int32_t y = layout->height - 1 - stored;
        const bool stripRow = y >= top && y < top + 86;
        for (std::size_t byte = 0; byte < stride; ++byte) {
            const std::size_t at = layout->pixelOffset + stored * stride + byte;
            std::uint8_t stripBits = 0;
            for (std::uint32_t bit = 0; bit < 8 && stripRow; ++bit) {
                const std::size_t x = (byte * 8 + bit) / bits;
                if (x >= static_cast<std::size_t>(left) &&
                    x < static_cast<std::size_t>(left) + 258 &&
                    x < static_cast<std::size_t>(layout->width)) {
                    stripBits |= static_cast<std::uint8_t>(0x80u >> bit);
                }
            }
            if (((before[at] ^ after[at]) & ~stripBits) != 0 && ++differing <= 5) {
                ADD_FAILURE() << "byte " << byte << " of row " << y << " changed";
            }
        }
    }
    EXPECT_EQ(differing, 0u);
}

TEST_F(CalendarDialsAppTest, AWallpaperKeepsItsOwnPixelFormatAndEveryByteOutsideTheDials) {
    // Each format with the values that the dials' red, green and blue and the black hands must
    // take in it: the format's nearest colours, in a colour table only the table's own.
    const std::vector<CRgb> five = {kGrey,         {250, 250, 250}, {10, 10, 10},
                                    {190, 20, 20}, {20, 180, 30},   {40, 40, 170}};
    const struct {
        const char* name;
        CPixelFormat format;
        std::vector<CRgb> palette;
        std::uint32_t red, green, blue, black;
    } cases[] = {
        {"16 bit 5-6-5", CPixelFormat::Rgb565(), {}, 25u << 11, 50u << 5, 25u, 0},
        {"16 bit 4-4-4", {16, 0x0F00, 0x00F0, 0x000F}, {}, 12u << 8, 12u << 4, 12u, 0},
        {"32 bit 10-10-10",
         {32, 0x3FF00000, 0x000FFC00, 0x000003FF},
         {},
         802u << 20,
         802u << 10,
         802u,
         0},
        {"32 bit, red lowest",
         {32, 0x000000FF, 0x0000FF00, 0x00FF0000},
         {},
         200u,
         200u << 8,
         200u << 16,
         0},
        {"32 bit 8-8-8", CPixelFormat::Rgb32(), {}, 200u << 16, 200u << 8, 200u, 0},
        {"16 bit 5-5-5", CPixelFormat::Rgb555(), {}, 25u << 10, 25u << 5, 25u, 0},
        {"24 bit", CPixelFormat::Rgb24(), {}, 200u << 16, 200u << 8, 200u, 0},
        // Six colours of 256, none of them black: the hands take the darkest grey.
        {"8 bit, 6 colours", CPixelFormat::Indexed(8), five, 3, 4, 5, 2},
        {"4 bit, 3 colours",
         CPixelFormat::Indexed(4),
         {kGrey, {180, 30, 30}, {60, 60, 60}},
         1,
         2,
         2,
         2},
        {"1 bit, 1 colour", CPixelFormat::Indexed(1), {kGrey}, 0, 0, 0, 0},
    };
    for (const auto& format : cases) {
        for (const bool inPlace : {true, false}) {
            SCOPED_TRACE(std::string(format.name) + (inPlace ? ", in place" : ", whole"));
            const CBitmap picture = PatternBitmap(301, 97, format.format, format.palette);
            const CBytes original = BmpBytes(picture);
            m_platform.m_files["/home/u/wall.bmp"] = original;
            m_platform.m_bStampsInPlace = inPlace;
            CCalendarDialsApp app;
            EXPECT_EQ(app.InitInstance(m_platform), CPassOutcome::Completed);
            const CBitmap wallpaper = Wallpaper();

            // Whatever BMP variant the file is written in, it shows the same colours outside
            // the dials, and inside them the colours of the values the format takes.
            const auto shown = [&](std::uint32_t raw) { return picture.ColourOf(raw); };
            EXPECT_EQ(wallpaper.Pixel(30, 20), shown(format.red));
            EXPECT_EQ(wallpaper.Pixel(100, 80), shown(format.green));
            EXPECT_EQ(wallpaper.Pixel(250, 80), shown(format.blue));
            EXPECT_EQ(wallpaper.Pixel(60, 50), shown(format.black));  // The month hand.
            EXPECT_EQ(wallpaper.Pixel(134, 50), shown(format.black));
            std::size_t recoloured = 0;
            for (std::int32_t y = 0; y < picture.Height(); ++y) {
                for (std::int32_t x = 0; x < picture.Width(); ++x) {
                    const bool inStrip = x >= 5 && x < 5 + 258 && y >= 7 && y < 7 + 86;
                    recoloured += !inStrip && wallpaper.Pixel(x, y) != picture.Pixel(x, y);
                }
            }
            EXPECT_EQ(recoloured, 0u);
            if (!inPlace && kSystemWritesBmp) {
                // The system's encoder chooses the variant that it writes.
                continue;
            }

            const CBytes& stamped = m_platform.m_files.at("/home/u/wall.bmp");
            if (stamped.size() != original.size()) {
                ADD_FAILURE() << "the file is " << stamped.size() << " bytes, not "
                              << original.size();
                continue;
            }
            // Headers, masks and colour table.
            const std::size_t headers =
                original.size() - *CBitmap::PixelBytesFor(301, 97, format.format.bitCount);
            EXPECT_TRUE(std::equal(original.begin(),
                                   original.begin() + static_cast<std::ptrdiff_t>(headers),
                                   stamped.begin()));
            ExpectSameOutsideTheStrip(original, stamped, 5, 7);
            EXPECT_EQ(wallpaper.Format(), format.format);
            EXPECT_TRUE(std::ranges::equal(wallpaper.Palette(), format.palette));
            EXPECT_EQ(wallpaper.RawPixel(30, 20), format.red);
            EXPECT_EQ(wallpaper.RawPixel(100, 80), format.green);
            EXPECT_EQ(wallpaper.RawPixel(250, 80), format.blue);
            EXPECT_EQ(wallpaper.RawPixel(60, 50), format.black);
            EXPECT_EQ(wallpaper.RawPixel(134, 50), format.black);
        }
    }
}

}  // namespace
