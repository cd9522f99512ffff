// SPDX-License-Identifier: MIT
// calendar-dials-setup as a user runs it: in a program folder of its own beside the program,
// against a real GSettings store (the keyfile backend in a throwaway home), an X server of a
// known size where the screen matters, and the desktops' own components where it changes their
// setting. It is judged by what it prints, its exit status and the files and settings it leaves.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/platform_posix.h"
#include "files/span_file.h"
#include "raster/bitmap.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "setup/blend.h"
#include "tests/desktop_test_support.h"
#include "tests/kde_containments.h"
#include "tests/kde_shell_standin.h"
#include "tests/support/memory_sink.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBackground = "org.gnome.desktop.background";
constexpr const char* kDialNames[] = {"tuki.bmp", "hi28.bmp", "hi29.bmp",
                                      "hi30.bmp", "hi31.bmp", "yobi.bmp"};

CRgb WallpaperPixel(std::int32_t x, std::int32_t y) {
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200};
}

void WriteBmpPicture(
    const std::string& path, std::int32_t width, std::int32_t height,
    const std::function<CRgb(std::int32_t, std::int32_t)>& pixel = WallpaperPixel) {
    std::optional<CBitmap> bitmap = CBitmap::Create(width, height, CPixelFormat::Rgb24(), {});
    ASSERT_TRUE(bitmap.has_value());
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            bitmap->SetPixel(x, y, pixel(x, y));
        }
    }
    CMemorySink sink;
    ASSERT_TRUE(WriteBmp(*bitmap, sink));
    WriteWholeFile(path, sink.m_bytes);
}

std::optional<CBitmap> ReadBmpFile(const std::string& path) {
    const std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    CSpanFile file(*bytes);
    CBmpResult<CBitmap> bitmap = LoadBmp(file);
    return bitmap ? std::optional<CBitmap>(std::move(*bitmap)) : std::nullopt;
}

// How a blended dial picture relates to its transparent picture and to the original pixels
// under it: the first pixel that breaks the rule, and how many edge pixels are blends.
struct CBlendFindings {
    std::string problem;
    int edgePixels = 0;
};

CBlendFindings CompareBlend(const CBitmap& blended, const CRgbaPicture& dial,
                            const std::function<CRgb(std::int32_t, std::int32_t)>& original,
                            std::int32_t left, std::int32_t top) {
    CBlendFindings findings;
    if (blended.Width() != dial.width || blended.Height() != dial.height) {
        findings.problem = "the blended picture has another size";
        return findings;
    }
    for (std::int32_t y = 0; y < dial.height && findings.problem.empty(); ++y) {
        for (std::int32_t x = 0; x < dial.width; ++x) {
            const std::uint8_t* pixel = &dial.rgba[(std::size_t(y) * dial.width + x) * 4];
            const CRgb shown = blended.Pixel(x, y);
            const CRgb below = original(left + x, top + y);
            const CRgb face{pixel[0], pixel[1], pixel[2]};
            const std::string where = std::to_string(x) + "," + std::to_string(y);
            if (pixel[3] == 0 && shown != below) {
                findings.problem = "outside the ring " + where + " is not the wallpaper's pixel";
            } else if (pixel[3] == 255 && shown != face) {
                findings.problem = "inside the ring " + where + " is not the dial's pixel";
            } else if (pixel[3] > 0 && pixel[3] < 255) {
                // Each channel lies between the two colours, and strictly so on the channel
                // where they differ most.
                const std::uint8_t a[] = {face.r, face.g, face.b};
                const std::uint8_t b[] = {below.r, below.g, below.b};
                const std::uint8_t v[] = {shown.r, shown.g, shown.b};
                int widest = 0;
                for (int c = 0; c < 3; ++c) {
                    if (v[c] < std::min(a[c], b[c]) || v[c] > std::max(a[c], b[c])) {
                        findings.problem = "the edge " + where + " is not between the colours";
                    }
                    if (std::abs(a[c] - b[c]) > std::abs(a[widest] - b[widest])) {
                        widest = c;
                    }
                }
                if (std::abs(a[widest] - b[widest]) >= 8 && pixel[3] >= 8 && pixel[3] <= 247) {
                    if (v[widest] == a[widest] || v[widest] == b[widest]) {
                        findings.problem = "the edge " + where + " is one of the two colours";
                    }
                    ++findings.edgePixels;
                }
            }
            if (!findings.problem.empty()) {
                break;
            }
        }
    }
    return findings;
}

bool HasLine(const std::string& output, const std::string& part) {
    return output.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Whether the condition comes to hold within a minute.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A value as KConfig writes it: a backslash and a line end escaped.
std::string KConfigValue(const std::string& text) {
    std::string value;
    for (const char c : text) {
        value += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
    }
    return value;
}

// A program folder with the program, the setup command, the modules, the companion
// files and the dial sets, copied from the build; a home of its own with a GNOME session's
// settings store.
class CSetupTest : public ::testing::Test {
public:
    void SetUp() override {
        const fs::path built = fs::path(CALENDAR_DIALS_BINARY).parent_path();
        m_program = m_folder / "program";
        fs::create_directories(m_program);
        for (const char* name :
             {"calendar-dials", "calendar-dials-setup", "calendar-dials-encoders.so",
              "calendar-dials-gsettings.so", "calendar-dials-xfce.so", "calendar-dials-kde.so",
              "calendar-dials-sway.so", "calendar-dials-xscreen.so", "dialset.def"}) {
            fs::copy_file(built / name, m_program / name);
        }
        for (const char* name : kDialNames) {
            fs::copy_file(built / name, m_program / name);
        }
        fs::copy(built / "dial-sets", m_program / "dial-sets", fs::copy_options::recursive);
        // The build tree's catalogues of the setup's messages, beside the program.
        fs::copy(built / "locale", m_program / "locale", fs::copy_options::recursive);

        m_env = SessionEnvironment(m_folder.Path().string());
        m_env["GSETTINGS_BACKEND"] = "keyfile";
        m_env["XDG_CURRENT_DESKTOP"] = "GNOME";
        m_env["TZ"] = "UTC";
        if (const char* dataDirs = std::getenv("XDG_DATA_DIRS")) {
            m_env["XDG_DATA_DIRS"] = dataDirs;
        }
        m_user = m_env["XDG_CONFIG_HOME"] + "/calendar-dials/";
        m_data = m_env["XDG_DATA_HOME"] + "/calendar-dials/";
        m_pictures = (m_folder / "pictures").string() + "/";
        fs::create_directories(m_pictures);
        UseBmpWallpaper("wall.bmp", 640, 400);
    }

    void UseBmpWallpaper(const std::string& name, std::int32_t width, std::int32_t height) {
        m_wallpaper = m_pictures + name;
        WriteBmpPicture(m_wallpaper, width, height);
        SetPicture("file://" + m_wallpaper);
    }

    // A picture in another format, made by Pillow, as the wallpaper of the GNOME setting.
    void UseOtherWallpaper(const std::string& name, std::int32_t width, std::int32_t height) {
        MakeOtherPicture(name, width, height);
        SetPicture("file://" + m_wallpaper);
    }

    // The same picture for another desktop's setting.
    void MakeOtherPicture(const std::string& name, std::int32_t width, std::int32_t height) {
        m_wallpaper = m_pictures + name;
        const CChildResult made =
            RunChild({"/usr/bin/python3", CALENDAR_DIALS_SOURCE_DIR "/tests/setup/make_picture.py",
                      m_wallpaper, std::to_string(width), std::to_string(height)},
                     m_env);
        ASSERT_EQ(made.exitCode, 0) << Describe(made);
    }

    void SetSetting(const std::string& key, const std::string& value) {
        const CChildResult result =
            RunChild({"gsettings", "set", kBackground, key, "'" + value + "'"}, m_env);
        ASSERT_EQ(result.exitCode, 0) << Describe(result);
    }

    // The picture for both styles, as GNOME's own settings name a picture that the user chooses.
    void SetPicture(const std::string& value) {
        SetSetting("picture-uri", value);
        SetSetting("picture-uri-dark", value);
    }

    std::string GetSetting(const std::string& key) {
        const CChildResult result = RunChild({"gsettings", "get", kBackground, key}, m_env);
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        return result.out;
    }

    // Takes the user's placement lock as a run holds it for its pass; the descriptor, which
    // holds it until it is closed, or -1.
    int HoldThePlacementLock() {
        const std::string lock = m_env["XDG_RUNTIME_DIR"] + "/" + kPlacementLockName;
        const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // The limit only ends a setup that hangs. A setup that changes something runs the program,
    // which may itself wait up to kHoldWaitSeconds for a hold, and on two busy cores the rest of
    // a setup has taken most of another minute.
    CChildResult Setup(const std::vector<std::string>& arguments = {},
                       std::chrono::seconds timeLimit = std::chrono::seconds(3 *
                                                                             kHoldWaitSeconds)) {
        std::vector<std::string> argv = {(m_program / "calendar-dials-setup").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunChild(argv, m_env, timeLimit);
    }

    // The month and weekday dial pictures' corner pixels at the origin: the hands never reach
    // them, whatever the date.
    void ExpectDialsAt(const std::string& wallpaper, std::int32_t x, std::int32_t y,
                       const std::string& dialFolder) {
        const std::optional<CBitmap> stamped = ReadBmpFile(wallpaper);
        ASSERT_TRUE(stamped.has_value()) << wallpaper;
        const std::optional<CBitmap> month = ReadBmpFile(dialFolder + "tuki.bmp");
        const std::optional<CBitmap> weekday = ReadBmpFile(dialFolder + "yobi.bmp");
        ASSERT_TRUE(month && weekday);
        for (const auto& [dx, dy] : {std::pair{0, 0}, {85, 0}, {0, 85}, {85, 85}}) {
            EXPECT_EQ(stamped->Pixel(x + dx, y + dy), month->Pixel(dx, dy)) << dx << "," << dy;
            EXPECT_EQ(stamped->Pixel(x + 172 + dx, y + dy), weekday->Pixel(dx, dy))
                << dx << "," << dy;
        }
    }

    void ExpectScreenSizedCopy(const std::string& copy, std::int32_t width, std::int32_t height) {
        const std::optional<CBitmap> bitmap = ReadBmpFile(copy);
        ASSERT_TRUE(bitmap.has_value()) << copy;
        EXPECT_EQ(bitmap->Width(), width);
        EXPECT_EQ(bitmap->Height(), height);
    }

    // Each of the user's six pictures is the set's transparent picture laid over `original`
    // at its place beside the month dial's corner (x, y).
    void ExpectBlendedOnto(const std::function<CRgb(std::int32_t, std::int32_t)>& original,
                           std::int32_t x, std::int32_t y, const std::string& set,
                           const std::string& folder = "") {
        for (const char* name : kDialNames) {
            SCOPED_TRACE(name);
            const std::string stem = std::string(name).substr(0, 4);
            const std::optional<CRgbaPicture> dial =
                LoadRgbaPicture((m_program / "dial-sets" / set /
                                 (std::string(name, std::strlen(name) - 4) + ".png"))
                                    .string());
            const std::optional<CBitmap> blended =
                ReadBmpFile((folder.empty() ? m_user : folder) + name);
            ASSERT_TRUE(dial && blended);
            const std::int32_t left = x + (stem == "tuki" ? 0 : stem == "yobi" ? 172 : 86);
            const CBlendFindings findings = CompareBlend(*blended, *dial, original, left, y);
            EXPECT_EQ(findings.problem, "");
            EXPECT_GT(findings.edgePixels, 100);
        }
    }

    CTemporaryFolder m_folder;
    fs::path m_program;
    CEnvironment m_env;
    std::string m_user;
    std::string m_data;
    std::string m_pictures;
    std::string m_wallpaper;
};

TEST_F(CSetupTest, HelpVersionAndUsageErrors) {
    const CChildResult help = Setup({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(HasLine(help.out, "--corner CORNER")) << help.out;
    const CChildResult version = Setup({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("calendar-dials-setup ")) << version.out;

    const std::vector<std::vector<std::string>> wrong = {
        {"--bogus"},
        {"--corner"},
        {"--corner", "middle"},
        {"--margin", "10"},
        {"--corner", "top-left", "--margin", "-1"},
        {"--dial-set", "blue"},
        {"--dial-set"},
        {"extra"},
    };
    const std::optional<std::vector<std::uint8_t>> before = ReadFileBytes(m_wallpaper);
    for (const std::vector<std::string>& arguments : wrong) {
        const CChildResult result = Setup(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments[0] << " " << Describe(result);
        EXPECT_TRUE(HasLine(result.err, "Usage:")) << Describe(result);
    }
    EXPECT_FALSE(fs::exists(m_user));
    EXPECT_EQ(ReadFileBytes(m_wallpaper), before);
}

// Every reason why a run would not show the dials, each with the line that says what to do; and
// the check writes nothing.
TEST_F(CSetupTest, TheCheckNamesEachProblemAndWhatToDo) {
    const struct {
        const char* name;
        std::function<void(CSetupTest&)> spoil;
        const char* advice;
    } cases[] = {
        {"all well", [](CSetupTest&) {}, nullptr},
        {"unknown desktop", [](CSetupTest& t) { t.m_env["XDG_CURRENT_DESKTOP"] = "Enlightenment"; },
         "problem: no desktop that calendar-dials knows"},
        {"no picture named", [](CSetupTest& t) { t.SetPicture(""); },
         "problem: the desktop's setting names no picture file"},
        {"missing picture", [](CSetupTest& t) { fs::remove(t.m_wallpaper); },
         "is missing or cannot be read: choose a picture"},
        {"a JPEG picture", [](CSetupTest& t) { t.UseOtherWallpaper("photo.jpg", 300, 200); },
         "the wallpaper is a JPEG picture, and the program reads only BMP files: run "
         "calendar-dials-setup --convert"},
        {"not a picture",
         [](CSetupTest& t) { WriteWholeFile(t.m_wallpaper, std::string("not a picture at all")); },
         "is in no picture format that is known here"},
        {"a name no encoder writes",
         [](CSetupTest& t) {
             fs::rename(t.m_wallpaper, t.m_pictures + "wall.xpm");
             t.m_wallpaper = t.m_pictures + "wall.xpm";
             t.SetPicture("file://" + t.m_wallpaper);
         },
         "ends in no format that the program writes: run calendar-dials-setup --convert"},
        {"a read-only picture",
         [](CSetupTest& t) { fs::permissions(t.m_wallpaper, fs::perms::owner_read); },
         "is read-only: make it writable (chmod u+w)"},
        {"dials off the picture",
         [](CSetupTest& t) {
             fs::create_directories(t.m_user);
             WriteWholeFile(t.m_user + "dialset.def", std::string("5000\n40\n"));
         },
         "the dials fall off the picture: run calendar-dials-setup --corner top-right"},
        {"dials partly off the picture",
         [](CSetupTest& t) {
             fs::create_directories(t.m_user);
             WriteWholeFile(t.m_user + "dialset.def", std::string("500\n350\n"));
         },
         "the dials fall partly off the picture: run calendar-dials-setup --corner bottom-right"},
        {"a dial picture missing", [](CSetupTest& t) { fs::remove(t.m_program / "hi30.bmp"); },
         "hi30.bmp is missing or not a BMP file that the program reads: run "
         "calendar-dials-setup --dial-set light"},
        {"a broken dial picture of the user's",
         [](CSetupTest& t) {
             fs::create_directories(t.m_user);
             WriteWholeFile(t.m_user + "yobi.bmp", std::string("BM broken"));
         },
         "calendar-dials/yobi.bmp is missing or not a BMP file"},
        {"no placement file", [](CSetupTest& t) { fs::remove(t.m_program / "dialset.def"); },
         "dialset.def is missing or cannot be read: run calendar-dials-setup --corner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSetupTest& t = *this;
        const CEnvironment environment = m_env;
        const std::string wallpaper = m_wallpaper;
        UseBmpWallpaper("wall.bmp", 640, 400);
        c.spoil(t);
        const std::optional<std::vector<std::uint8_t>> before = ReadFileBytes(m_wallpaper);
        const std::string setting = GetSetting("picture-uri");
        const bool userFolder = fs::exists(m_user);

        const CChildResult result = Setup();

        EXPECT_EQ(result.exitCode, c.advice ? 1 : 0) << Describe(result);
        if (c.advice) {
            EXPECT_TRUE(HasLine(result.out, c.advice)) << result.out;
            EXPECT_TRUE(HasLine(result.out, "verdict: a run now would not show the dials whole"));
        } else {
            EXPECT_TRUE(HasLine(result.out, "verdict: a run now stamps the dials whole"))
                << result.out;
        }
        EXPECT_EQ(ReadFileBytes(m_wallpaper), before);
        EXPECT_EQ(GetSetting("picture-uri"), setting);
        EXPECT_EQ(fs::exists(m_user), userFolder);

        // Back to the sandbox as it was.
        m_env = environment;
        fs::remove_all(m_user);
        if (fs::exists(m_wallpaper)) {
            fs::permissions(m_wallpaper, fs::perms::owner_all);
        }
        for (const char* name : {"dialset.def", "hi30.bmp"}) {
            if (!fs::exists(m_program / name)) {
                fs::copy_file(fs::path(CALENDAR_DIALS_BINARY).parent_path() / name,
                              m_program / name);
            }
        }
    }
}

TEST_F(CSetupTest, APlacementFileHeldByARunIsNamed) {
    const int fd = HoldThePlacementLock();
    ASSERT_GE(fd, 0);
    // The check waits for the run as long as another run would, a minute; the limit leaves a
    // busy machine room past that.
    const CChildResult result = Setup({}, std::chrono::seconds(4 * kHoldWaitSeconds));
    close(fd);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(HasLine(result.out, "is held by a run of calendar-dials")) << result.out;
}

// The check reads what the program reads: the user's own files over the program folder's.
TEST_F(CSetupTest, TheCheckTellsWhereEachCompanionFileComesFrom) {
    fs::create_directories(m_user);
    WriteWholeFile(m_user + "dialset.def", std::string("100\n60\n"));
    const CChildResult result = Setup();
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_TRUE(HasLine(result.out, "dialset.def: " + m_user +
                                        "dialset.def (yours), the dials "
                                        "at 100, 60"))
        << result.out;
    EXPECT_TRUE(HasLine(result.out, "tuki.bmp: " + (m_program / "tuki.bmp").string() +
                                        " (program folder), 86 x 86"))
        << result.out;
    EXPECT_TRUE(HasLine(result.out, "desktop: GNOME, through GSettings"));
    EXPECT_TRUE(HasLine(result.out, "setting: org.gnome.desktop.background picture-uri"));
    EXPECT_TRUE(HasLine(result.out, "picture: BMP, 640 x 400, 24 bits a pixel"));
    EXPECT_TRUE(HasLine(result.out, "dials on the picture: 100, 60 to 357, 145"));
}

TEST_F(CSetupTest, ADialSetIsCopiedIntoTheUsersFolderAndStamped) {
    const CChildResult result = Setup({"--dial-set", "dark", "--no-blend"});
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    const std::string dark = (m_program / "dial-sets/dark").string() + "/";
    for (const char* name : kDialNames) {
        EXPECT_EQ(ReadFileBytes(m_user + name), ReadFileBytes(dark + name)) << name;
        EXPECT_TRUE(HasLine(result.out, std::string(name) + ": " + m_user + name + " (yours)"));
    }
    // The program ran once with them, at the program folder's placement.
    ExpectDialsAt(m_wallpaper, 40, 40, dark);
}

// --corner on a 1280 x 720 screen, for a 1600 x 1000 picture under each fitting the GNOME
// family knows; the expected corners worked out by hand from how each fitting lays the picture.
TEST_F(CSetupTest, ACornerIsOfThePartOfThePictureThatTheScreenShows) {
    CVirtualDisplay display("1280x720");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    m_env["DISPLAY"] = display.Name();
    const struct {
        const char* fitting;
        const char* corner;
        std::int32_t x, y;
    } cases[] = {
        // Scaled by 0.8 to cover the width: rows 50 to 949 show.
        {"zoom", "bottom-right", 1302, 824},
        {"zoom", "top-left", 40, 90},
        {"spanned", "top-right", 1302, 90},
        // The whole picture shows.
        {"scaled", "bottom-right", 1302, 874},
        {"stretched", "bottom-left", 40, 874},
        // Unscaled in the middle: columns 160 to 1439 and rows 140 to 859 show.
        {"centered", "bottom-right", 1142, 734},
        {"centered", "top-left", 200, 180},
        // The first copy in the top-left corner: the screen shows 1280 x 720 of it.
        {"wallpaper", "bottom-right", 982, 594},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fitting) + " " + c.corner);
        UseBmpWallpaper("wide.bmp", 1600, 1000);
        SetSetting("picture-options", c.fitting);
        const CChildResult result = Setup({"--corner", c.corner});
        // The scaling fittings show the 1600 x 1000 picture, and the dials, at 80 % or 72 %,
        // which only a copy at the screen's size mends.
        const bool scaled =
            std::string_view(c.fitting) != "centered" && std::string_view(c.fitting) != "wallpaper";
        EXPECT_EQ(result.exitCode, scaled ? 1 : 0) << Describe(result);
        EXPECT_EQ(HasLine(result.out, "so that the dials show at "), scaled) << result.out;
        EXPECT_EQ(ReadWholeText(m_user + "dialset.def"),
                  std::to_string(c.x) + "\n" + std::to_string(c.y) + "\n");
        EXPECT_TRUE(HasLine(result.out, "shown whole")) << result.out;
        ExpectDialsAt(m_wallpaper, c.x, c.y, m_user);
    }

    // Under zoom the program folder's 40, 40 lies in the rows that the screen cuts off.
    fs::remove_all(m_user);
    UseBmpWallpaper("wide.bmp", 1600, 1000);
    SetSetting("picture-options", "zoom");
    const CChildResult cut = Setup();
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(HasLine(cut.out, "screen: fitting zoom, size 1280 x 720")) << cut.out;
    EXPECT_TRUE(HasLine(cut.out,
                        "the desktop's fitting (zoom) cuts the dials off the 1280 x 720 "
                        "screen: run calendar-dials-setup --corner top-left"))
        << cut.out;

    // The virtual X server's one output, by the name RandR gives it. An output that it does
    // not have is refused, and nothing is written; the one it has is kept as the choice.
    const std::vector<std::string> lines = Lines(cut.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "output: screen, 1280 x 720"), lines.end())
        << cut.out;
    const CChildResult absent = Setup({"--output", "HDMI-1"});
    EXPECT_EQ(absent.exitCode, 1) << Describe(absent);
    EXPECT_TRUE(HasLine(absent.out,
                        "output: the session has no output HDMI-1; its outputs are "
                        "screen\n"))
        << absent.out;
    EXPECT_FALSE(fs::exists(m_user + "output.txt"));
    const CChildResult chosen = Setup({"--output", "screen", "--corner", "bottom-right"});
    EXPECT_EQ(chosen.exitCode, 1) << Describe(chosen);
    EXPECT_EQ(ReadWholeText(m_user + "output.txt"), "screen\n");
    EXPECT_EQ(ReadWholeText(m_user + "dialset.def"), "1302\n824\n");
}

TEST_F(CSetupTest, WithoutAScreenTheCornerIsOfThePictureAndAMarginIsKept) {
    UseBmpWallpaper("wall.bmp", 640, 400);
    const CChildResult result = Setup({"--corner", "bottom-right", "--margin", "10"});
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(ReadWholeText(m_user + "dialset.def"), "372\n304\n");
    ExpectDialsAt(m_wallpaper, 372, 304, m_user);

    // A corner that cannot be had changes nothing, blends nothing, runs nothing and says so.
    const std::optional<std::vector<std::uint8_t>> stamped = ReadFileBytes(m_wallpaper);
    const std::optional<std::vector<std::uint8_t>> month = ReadFileBytes(m_user + "tuki.bmp");
    for (const char* margin : {"300", "100000"}) {
        const CChildResult tooBig = Setup({"--corner", "top-left", "--margin", margin});
        EXPECT_EQ(tooBig.exitCode, 1) << Describe(tooBig);
        EXPECT_TRUE(HasLine(tooBig.out, "try a smaller --margin")) << tooBig.out;
        EXPECT_FALSE(HasLine(tooBig.out, "running ")) << tooBig.out;
        EXPECT_EQ(ReadWholeText(m_user + "dialset.def"), "372\n304\n");
        EXPECT_EQ(ReadFileBytes(m_wallpaper), stamped);
        EXPECT_EQ(ReadFileBytes(m_user + "tuki.bmp"), month);
    }
}

// The pixels that the setup kept under the dials of a BMP wallpaper: every kept original named
// in a record of under-dials/, with its place.
struct CKeptOriginal {
    CPixelArea area;
    std::optional<CBitmap> pixels;
};

std::vector<CKeptOriginal> KeptOriginals(const std::string& dataFolder) {
    std::vector<CKeptOriginal> kept;
    const fs::path folder = fs::path(dataFolder) / "under-dials";
    if (!fs::is_directory(folder)) {
        return kept;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".txt") {
            continue;
        }
        for (const std::string& line : Lines(ReadWholeText(entry.path()))) {
            if (!line.starts_with("kept=")) {
                continue;
            }
            CKeptOriginal original;
            char file[64] = {};
            long long left = 0, top = 0, right = 0, bottom = 0;
            if (std::sscanf(line.c_str(), "kept=%lld %lld %lld %lld %63s", &left, &top, &right,
                            &bottom, file) == 5) {
                original.area = {left, top, right, bottom};
                original.pixels = ReadBmpFile((folder / file).string());
                kept.push_back(std::move(original));
            }
        }
    }
    return kept;
}

// Two setups at once that move the dials between two corners, and runs of the program beside
// them, on one BMP wallpaper: whatever their order, the pixels kept under the dials are the
// picture's own, and a last move blends onto the picture itself.
TEST_F(CSetupTest, SetupsAndRunsAtOnceKeepThePicturesOwnPixelsUnderTheDials) {
    std::atomic<bool> done{false};
    auto moves = [this](std::vector<std::string> first, std::vector<std::string> second) {
        for (int round = 0; round < 4; ++round) {
            EXPECT_EQ(Setup(first).exitCode, 0);
            EXPECT_EQ(Setup(second).exitCode, 0);
        }
    };
    const std::vector<std::string> topLeft = {"--corner", "top-left"};
    const std::vector<std::string> bottomRight = {"--corner", "bottom-right", "--margin", "10"};
    std::thread one(moves, topLeft, bottomRight);
    std::thread two(moves, bottomRight, topLeft);
    std::thread runs([&] {
        while (!done) {
            RunChild({(m_program / "calendar-dials").string()}, m_env);
        }
    });
    one.join();
    two.join();
    done = true;
    runs.join();

    const std::vector<CKeptOriginal> kept = KeptOriginals(m_data);
    ASSERT_FALSE(kept.empty());
    for (const CKeptOriginal& original : kept) {
        ASSERT_TRUE(original.pixels.has_value());
        int wrong = 0;
        for (std::int32_t y = 0; y < original.pixels->Height(); ++y) {
            for (std::int32_t x = 0; x < original.pixels->Width(); ++x) {
                const std::int64_t px = original.area.left + x;
                const std::int64_t py = original.area.top + y;
                if (px < 640 && py < 400 &&
                    original.pixels->Pixel(x, y) != WallpaperPixel(static_cast<std::int32_t>(px),
                                                                   static_cast<std::int32_t>(py))) {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "kept at " << original.area.left << ", " << original.area.top;
    }
    // The runs stamped the program folder's place before any setup saw the picture; the
    // other corner's pixels are known.
    const CChildResult last = Setup(bottomRight);
    EXPECT_EQ(last.exitCode, 0) << Describe(last);
    EXPECT_TRUE(HasLine(last.out, "are laid onto")) << last.out;
    ExpectBlendedOnto([](std::int32_t x, std::int32_t y) { return WallpaperPixel(x, y); }, 372, 304,
                      "light");
}

// A run that holds the placement makes the blend wait for it, as another run would, and then
// blend; nothing plain is written for want of a placement.
TEST_F(CSetupTest, ABlendWaitsForARunThatHoldsThePlacement) {
    const int fd = HoldThePlacementLock();
    ASSERT_GE(fd, 0);
    std::thread release([fd] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        close(fd);
    });
    const CChildResult blended = Setup({"--blend"});
    release.join();
    EXPECT_EQ(blended.exitCode, 0) << Describe(blended);
    EXPECT_TRUE(HasLine(blended.out, "are laid onto " + m_wallpaper + " at 40, 40")) << blended.out;
    EXPECT_FALSE(HasLine(blended.out, "no placement")) << blended.out;
    ExpectBlendedOnto([](std::int32_t x, std::int32_t y) { return WallpaperPixel(x, y); }, 40, 40,
                      "light");
}

// The setup's own files are read as the program reads its own: a link to a device, a FIFO or a
// folder in their place ends neither in memory without end, nor in a wait, nor in a crash.
TEST_F(CSetupTest, TheSetupsOwnFilesThatAreNoFilesAreRefused) {
    const struct {
        const char* kind;
        std::function<void(const std::string&)> make;
    } kinds[] = {
        {"a link to /dev/zero",
         [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& path) { fs::create_directories(path); }},
    };
    for (const auto& kind : kinds) {
        for (const char* file : {"dial-set.txt", "tuki.bmp", "source"}) {
            SCOPED_TRACE(std::string(kind.kind) + " as " + file);
            fs::remove_all(m_user);
            fs::remove_all(m_data);
            fs::create_directories(m_user);
            fs::create_directories(m_data);
            if (std::string(file) == "source") {
                // A copy of the setup's own whose record of its original is no file.
                UseBmpWallpaper("unused.bmp", 640, 400);
                fs::rename(m_wallpaper, m_data + "copy.bmp");
                m_wallpaper = m_data + "copy.bmp";
                SetPicture("file://" + m_wallpaper);
                kind.make(m_data + "copy.bmp.source");
            } else {
                UseBmpWallpaper("wall.bmp", 640, 400);
                kind.make(m_user + file);
            }
            for (const std::vector<std::string>& arguments :
                 {std::vector<std::string>{}, std::vector<std::string>{"--blend"}}) {
                const CChildResult result = Setup(arguments, std::chrono::seconds(20));
                EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << Describe(result);
                EXPECT_TRUE(HasLine(result.out, "verdict: ")) << Describe(result);
            }
        }
    }
}

// A picture past the bound is named by the check and refused by --convert before it is
// decoded: a PNG of one bit a pixel that holds little, and an SVG of a few bytes.
TEST_F(CSetupTest, APictureTooLargeToConvertIsRefusedBeforeItIsDecoded) {
    const std::string png = m_pictures + "huge.png";
    const CChildResult made = RunChild(
        {"/usr/bin/python3", "-c",
         "import struct, sys, zlib\n"
         "w = h = 20000\n"
         "def chunk(kind, data):\n"
         "    body = kind + data\n"
         "    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))\n"
         "rows = zlib.compress((b'\\0' * (1 + (w + 7) // 8)) * h, 9)\n"
         "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack("
         "'>IIBBBBB', w, h, 1, 0, 0, 0, 0)) + chunk(b'IDAT', rows) + chunk(b'IEND', b''))\n",
         png},
        m_env);
    ASSERT_EQ(made.exitCode, 0) << Describe(made);
    const std::string svg = m_pictures + "huge.svg";
    WriteWholeFile(svg, std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60000\" "
                                    "height=\"60000\"><rect width=\"60000\" height=\"60000\"/>"
                                    "</svg>"));
    for (const std::string& picture : {png, svg}) {
        SCOPED_TRACE(picture);
        m_wallpaper = picture;
        SetPicture("file://" + picture);
        const CChildResult check = Setup();
        EXPECT_EQ(check.exitCode, 1);
        EXPECT_TRUE(HasLine(check.out, "larger than the 16384 pixels a side")) << check.out;
        const CChildResult convert = Setup({"--convert"}, std::chrono::seconds(20));
        EXPECT_EQ(convert.exitCode, 1) << Describe(convert);
        EXPECT_TRUE(HasLine(convert.out, "converts pictures of up to 16384 pixels a side"))
            << convert.out;
        EXPECT_FALSE(fs::exists(m_data)) << "nothing is written";
        EXPECT_EQ(GetSetting("picture-uri"), "'file://" + picture + "'\n");
    }
}

// A temporary file of the old fixed name that is a link to another file of the user's leaves
// that file alone: the setup's writes make files of their own.
TEST_F(CSetupTest, ALinkWhereATemporaryFileWouldBeIsNotFollowed) {
    fs::create_directories(m_user);
    const std::string other = m_pictures + "notes.txt";
    WriteWholeFile(other, std::string("the user's own notes\n"));
    fs::create_symlink(other, m_user + "dialset.def.new");
    const CChildResult result = Setup({"--corner", "top-left", "--margin", "12"});
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(ReadWholeText(other), "the user's own notes\n");
    EXPECT_FALSE(fs::is_symlink(m_user + "dialset.def"));
    EXPECT_EQ(ReadWholeText(m_user + "dialset.def"), "12\n12\n");
}

// A change that cannot be made says why, changes nothing, runs nothing and ends with a status
// that is not 0: a user folder that is a file, and a picture that cannot be decoded.
TEST_F(CSetupTest, AChangeThatCannotBeMadeChangesNothingAndSaysSo) {
    fs::create_directories(fs::path(m_user).parent_path().parent_path());
    WriteWholeFile(m_user.substr(0, m_user.size() - 1), std::string("a file of the user's"));
    const std::optional<std::vector<std::uint8_t>> before = ReadFileBytes(m_wallpaper);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--corner", "top-left"},
          std::vector<std::string>{"--dial-set", "dark"}, std::vector<std::string>{"--blend"}}) {
        SCOPED_TRACE(arguments[0]);
        const CChildResult result = Setup(arguments);
        EXPECT_EQ(result.exitCode, 1) << Describe(result);
        EXPECT_TRUE(HasLine(result.out, "cannot make the folder " + m_user)) << result.out;
        EXPECT_FALSE(HasLine(result.out, "running ")) << result.out;
        EXPECT_EQ(ReadFileBytes(m_wallpaper), before);
    }
    const CChildResult check = Setup();
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_TRUE(HasLine(check.out, "is not a folder")) << check.out;
    fs::remove(m_user.substr(0, m_user.size() - 1));

    // The header of a PNG picture, and nothing of its pixels.
    UseOtherWallpaper("cut.png", 300, 200);
    const std::optional<std::vector<std::uint8_t>> png = ReadFileBytes(m_wallpaper);
    ASSERT_TRUE(png.has_value());
    WriteWholeFile(m_wallpaper, std::vector<std::uint8_t>(png->begin(), png->begin() + 60));
    const CChildResult convert = Setup({"--convert"});
    EXPECT_EQ(convert.exitCode, 1) << Describe(convert);
    EXPECT_TRUE(HasLine(convert.out, "convert: cannot decode " + m_wallpaper)) << convert.out;
    EXPECT_FALSE(HasLine(convert.out,
                         "problem: the wallpaper is a PNG picture, and the program "
                         "reads only BMP files: run calendar-dials-setup --convert"))
        << convert.out;
    EXPECT_FALSE(HasLine(convert.out, "running ")) << convert.out;
    EXPECT_FALSE(fs::exists(m_user));
    EXPECT_FALSE(fs::exists(m_data + "cut.bmp"));

    // A JPEG photo cut short, which gdk-pixbuf would fill in with grey: the reason, and no copy.
    UseOtherWallpaper("cut.jpg", 300, 200);
    const std::optional<std::vector<std::uint8_t>> jpeg = ReadFileBytes(m_wallpaper);
    ASSERT_TRUE(jpeg.has_value());
    WriteWholeFile(m_wallpaper,
                   std::vector<std::uint8_t>(jpeg->begin(), jpeg->begin() + jpeg->size() / 2));
    const CChildResult cutJpeg = Setup({"--convert"});
    EXPECT_EQ(cutJpeg.exitCode, 1) << Describe(cutJpeg);
    EXPECT_TRUE(HasLine(cutJpeg.out, "convert: cannot decode " + m_wallpaper +
                                         ": the JPEG file ends before its picture does; "
                                         "nothing was written"))
        << cutJpeg.out;
    EXPECT_FALSE(fs::exists(m_data + "cut.bmp"));
}

// A copy that the disk has room for, but not its record of the original beside it, leaves
// nothing behind: no copy, no part of one, no record, and the setting as it was. The 300 x 200
// copy takes 44 of the 44 pages.
TEST_F(CSetupTest, AConvertThatTheDiskHasNoRoomForChangesNothing) {
    fs::create_directories(m_data);
    if (geteuid() != 0 || mount("tmpfs", m_data.c_str(), "tmpfs", 0, "size=176k") != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs the superuser and a system that allows it";
    }
    UseOtherWallpaper("photo.jpg", 300, 200);
    const std::string setting = GetSetting("picture-uri");
    const CChildResult convert = Setup({"--convert"});
    const std::vector<std::string> left = [&] {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_data)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }();
    umount2(m_data.c_str(), MNT_DETACH);
    EXPECT_EQ(convert.exitCode, 1) << Describe(convert);
    EXPECT_TRUE(HasLine(convert.out, "convert: cannot write " + m_data + "photo.bmp"))
        << convert.out;
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(GetSetting("picture-uri"), setting);
    EXPECT_FALSE(HasLine(convert.out, "running ")) << convert.out;
}

// What a killed setup or run left while it wrote is removed by the next setup, by the rule of
// the replacement: a temporary file whose lock nobody holds. One that a writer holds stays.
TEST_F(CSetupTest, TheNextSetupRemovesWhatAKilledOneLeft) {
    fs::create_directories(m_user);
    fs::create_directories(m_data + "under-dials");
    const std::vector<std::string> left = {m_user + ".dialset.def.calendar-dials-Ab3dE9",
                                           m_data + ".photo.bmp.calendar-dials-x7Y2kQ",
                                           m_data +
                                               "under-dials/.0123abcd.txt.calendar-dials-"
                                               "Zz09aB"};
    for (const std::string& path : left) {
        WriteWholeFile(path, std::string(1000, 'x'));
    }
    const std::string writing = m_data + ".other.bmp.calendar-dials-Kk5Lm2";
    WriteWholeFile(writing, std::string("being written"));
    const int fd = open(writing.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string users = m_user + "notes.calendar-dials-backup";
    WriteWholeFile(users, std::string("the user's"));

    const CChildResult result = Setup();
    close(fd);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    for (const std::string& path : left) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    EXPECT_TRUE(fs::exists(writing));
    EXPECT_TRUE(fs::exists(users));
}

// Another picture copied over the blended wallpaper's file keeps the old picture's pixels in
// the dial pictures: the check names it, and --blend lays the dials onto the new one.
TEST_F(CSetupTest, APictureCopiedOverTheBlendedWallpaperIsSeen) {
    const CChildResult blended = Setup({"--blend"});
    ASSERT_EQ(blended.exitCode, 0) << Describe(blended);
    auto other = [](std::int32_t x, std::int32_t y) {
        return CRgb{static_cast<std::uint8_t>(255 - x), 90, static_cast<std::uint8_t>(y * 3)};
    };
    std::optional<CBitmap> picture = CBitmap::Create(640, 400, CPixelFormat::Rgb24(), {});
    ASSERT_TRUE(picture.has_value());
    for (std::int32_t y = 0; y < 400; ++y) {
        for (std::int32_t x = 0; x < 640; ++x) {
            picture->SetPixel(x, y, other(x, y));
        }
    }
    CMemorySink sink;
    ASSERT_TRUE(WriteBmp(*picture, sink));
    WriteWholeFile(m_wallpaper, sink.m_bytes);

    const CChildResult stale = Setup();
    EXPECT_EQ(stale.exitCode, 1) << stale.out;
    EXPECT_TRUE(HasLine(stale.out, "is not the one that the dial pictures were laid onto"))
        << stale.out;
    const CChildResult again = Setup({"--blend"});
    EXPECT_EQ(again.exitCode, 0) << Describe(again);
    ExpectBlendedOnto(other, 40, 40, "light");
}

// Lesser things that a run would get wrong, which the check names or the setup avoids.
TEST_F(CSetupTest, TheCheckNamesWhatARunWouldGetWrong) {
    const struct {
        const char* name;
        std::function<void(CSetupTest&)> spoil;
        const char* problem;
    } cases[] = {
        {"a BMP file named as PNG",
         [](CSetupTest& t) {
             fs::rename(t.m_wallpaper, t.m_pictures + "w.png");
             t.m_wallpaper = t.m_pictures + "w.png";
             t.SetPicture("file://" + t.m_wallpaper);
         },
         "is a BMP file whose name asks for PNG"},
        {"an empty placement file",
         [](CSetupTest& t) {
             fs::create_directories(t.m_user);
             WriteWholeFile(t.m_user + "dialset.def", std::string());
         },
         "holds no numbers on its first two lines"},
        {"a binary placement file",
         [](CSetupTest& t) {
             fs::create_directories(t.m_user);
             WriteWholeFile(t.m_user + "dialset.def", std::vector<std::uint8_t>{0, 1, 2, 0xFF, 7});
         },
         "holds no numbers on its first two lines"},
        {"a dial picture of another size",
         [](CSetupTest& t) {
             fs::create_directories(t.m_user);
             WriteBmpPicture(t.m_user + "yobi.bmp", 60, 60);
         },
         "yobi.bmp is 60 x 60, and the dials stand 86 pixels apart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_user);
        UseBmpWallpaper("wall.bmp", 640, 400);
        c.spoil(*this);
        const CChildResult result = Setup();
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_TRUE(HasLine(result.out, c.problem)) << result.out;
    }

    // A JPEG picture named pic.bmp in the data folder is converted beside itself, not over it.
    fs::remove_all(m_user);
    fs::create_directories(m_data);
    MakeOtherPicture("pic.jpg", 300, 200);
    fs::rename(m_wallpaper, m_data + "pic.bmp");
    m_wallpaper = m_data + "pic.bmp";
    SetPicture("file://" + m_wallpaper);
    const std::optional<std::vector<std::uint8_t>> jpeg = ReadFileBytes(m_wallpaper);
    const CChildResult converted = Setup({"--convert", "--no-blend"});
    EXPECT_EQ(converted.exitCode, 0) << Describe(converted);
    EXPECT_EQ(ReadFileBytes(m_wallpaper), jpeg);
    EXPECT_EQ(GetSetting("picture-uri"), "'file://" + m_data + "pic.converted.bmp'\n");
}

// --convert through the GNOME setting: a BMP copy in the user's data folder, the original left
// alone, the setting naming the copy, and the copy stamped. Pillow decodes the original for
// the comparison, or for HEIF and AVIF, which it does not read, the PNG they were made from.
TEST_F(CSetupTest, ConvertMakesAStampedBmpCopyAndPointsTheSettingAtIt) {
    for (const char* name :
         {"photo.png", "photo.webp", "photo.jpg", "photo.heic", "photo.avif"}) {
        SCOPED_TRACE(name);
        const bool fromPng =
            std::string(name).ends_with(".heic") || std::string(name).ends_with(".avif");
        UseOtherWallpaper(name, 400, 300);
        const std::string original = m_wallpaper;
        const std::optional<std::vector<std::uint8_t>> before = ReadFileBytes(original);
        const CChildResult converted = Setup({"--convert"});
        EXPECT_EQ(converted.exitCode, 0) << Describe(converted);
        const std::string copy = m_data + "photo.bmp";
        EXPECT_EQ(GetSetting("picture-uri"), "'file://" + copy + "'\n");
        // Both styles named the one picture, and both name its one copy.
        EXPECT_EQ(GetSetting("picture-uri-dark"), "'file://" + copy + "'\n");
        EXPECT_TRUE(HasLine(converted.out,
                            "wallpaper (dark style): " + copy + ", the file that is shown now"))
            << converted.out;
        EXPECT_EQ(ReadFileBytes(original), before) << "the original changed";

        const CChildResult decoded =
            RunChild({"/usr/bin/python3", CALENDAR_DIALS_SOURCE_DIR "/tests/decode_with_pillow.py",
                      fromPng ? original + ".png" : original},
                     m_env);
        ASSERT_EQ(decoded.exitCode, 0) << Describe(decoded);
        const std::vector<std::uint8_t> rgb =
            ReadWholeFile((fromPng ? original + ".png" : original) + ".rgb");
        std::optional<CBitmap> stamped = ReadBmpFile(copy);
        ASSERT_TRUE(stamped.has_value());
        EXPECT_EQ(stamped->Format(), CPixelFormat::Rgb24());
        ASSERT_EQ(stamped->Width(), 400);
        ASSERT_EQ(stamped->Height(), 300);
        ASSERT_EQ(rgb.size(), 400u * 300u * 3u);
        // Away from the dials the copy is the picture; PNG and lossless WebP to the value, the
        // lossless HEIF within the rounding of its loader's colour conversion.
        const int tolerance = std::string(name).ends_with(".jpg") ? 2 : fromPng ? 1 : 0;
        int worst = 0;
        for (std::int32_t y = 140; y < 300; ++y) {
            for (std::int32_t x = 0; x < 400; ++x) {
                const CRgb pixel = stamped->Pixel(x, y);
                const std::size_t at = (std::size_t(y) * 400 + std::size_t(x)) * 3;
                worst =
                    std::max({worst, std::abs(pixel.r - rgb[at]), std::abs(pixel.g - rgb[at + 1]),
                              std::abs(pixel.b - rgb[at + 2])});
            }
        }
        EXPECT_LE(worst, tolerance);
        ExpectDialsAt(copy, 40, 40, m_user);
        EXPECT_TRUE(HasLine(converted.out, "verdict: a run now stamps")) << converted.out;
        if (tolerance == 0) {
            ExpectBlendedOnto(
                [&rgb](std::int32_t x, std::int32_t y) {
                    const std::size_t at = (std::size_t(y) * 400 + std::size_t(x)) * 3;
                    return CRgb{rgb[at], rgb[at + 1], rgb[at + 2]};
                },
                40, 40, "light");
        }

        // Moved dials start from a fresh copy: none stay behind at 40, 40.
        const CChildResult moved = Setup({"--corner", "bottom-right"});
        EXPECT_EQ(moved.exitCode, 0) << Describe(moved);
        stamped = ReadBmpFile(copy);
        ASSERT_TRUE(stamped.has_value());
        ExpectDialsAt(copy, 400 - 40 - 258, 300 - 40 - 86, m_user);
        for (const auto& [x, y] : {std::pair{40, 40}, {60, 80}, {250, 100}}) {
            const CRgb pixel = stamped->Pixel(x, y);
            const std::size_t at = (std::size_t(y) * 400 + std::size_t(x)) * 3;
            EXPECT_LE(std::abs(pixel.r - rgb[at]), tolerance) << x << "," << y;
            EXPECT_LE(std::abs(pixel.g - rgb[at + 1]), tolerance) << x << "," << y;
        }
        fs::remove_all(m_user);
    }
}

// A BMP picture twice the screen's size shows the dials at half theirs: one --fix makes the copy
// at the screen's size, the dials show one for one, and the user's own picture stays as it was.
TEST_F(CSetupTest, FixMakesACopyAtTheScreensSizeOfALargeBmp) {
    CVirtualDisplay display("1280x720");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    m_env["DISPLAY"] = display.Name();
    UseBmpWallpaper("large.bmp", 2560, 1440);
    SetSetting("picture-options", "zoom");
    // Blended and stamped at 40, 40 before: the copy is made from the picture without those
    // dials, which the setup kept.
    EXPECT_EQ(Setup({"--blend"}).exitCode, 1);
    ExpectDialsAt(m_wallpaper, 40, 40, m_user);
    const std::optional<std::vector<std::uint8_t>> original = ReadFileBytes(m_wallpaper);

    const CChildResult before = Setup();
    EXPECT_EQ(before.exitCode, 1) << Describe(before);
    EXPECT_TRUE(HasLine(before.out,
                        "problem: the desktop's fitting (zoom) shows the 2560 x 1440 picture on "
                        "the 1280 x 720 screen so that the dials show at 50 % of their size: run "
                        "calendar-dials-setup --convert"))
        << before.out;
    EXPECT_TRUE(HasLine(before.out, "calendar-dials-setup --fix makes the changes")) << before.out;

    const CChildResult fixed = Setup({"--fix"});
    EXPECT_EQ(fixed.exitCode, 0) << Describe(fixed);
    const std::string copy = m_data + "large.bmp";
    EXPECT_EQ(GetSetting("picture-uri"), "'file://" + copy + "'\n");
    EXPECT_EQ(ReadFileBytes(m_wallpaper), original) << "the user's picture changed";
    ExpectScreenSizedCopy(copy, 1280, 720);
    ExpectDialsAt(copy, 40, 40, m_user);
    // Away from the dials the copy is the picture halved: its pixel (x, y) is around (2x, 2y).
    const std::optional<CBitmap> stamped = ReadBmpFile(copy);
    ASSERT_TRUE(stamped.has_value());
    for (const auto& [x, y] :
         {std::pair{1000, 600}, {600, 300}, {1279, 719}, {25, 25}, {145, 30}, {25, 60}}) {
        const CRgb wanted = WallpaperPixel(2 * x, 2 * y);
        EXPECT_LE(std::abs(stamped->Pixel(x, y).b - wanted.b), 1) << x << "," << y;
        EXPECT_LE(std::abs(stamped->Pixel(x, y).g - wanted.g), 2) << x << "," << y;
    }
    const CChildResult after = Setup();
    EXPECT_EQ(after.exitCode, 0) << Describe(after);

    // A fix that cannot be made ends with exit status 1, and says so.
    fs::remove_all(m_data);
    fs::create_directories(fs::path(m_data).parent_path().parent_path());
    WriteWholeFile(m_data.substr(0, m_data.size() - 1), std::string("a file of the user's"));
    SetPicture("file://" + m_wallpaper);
    const CChildResult failed = Setup({"--fix"});
    EXPECT_EQ(failed.exitCode, 1) << Describe(failed);
    EXPECT_EQ(ReadFileBytes(m_wallpaper), original);

    // --fix makes the changes itself and takes no other.
    EXPECT_EQ(Setup({"--fix", "--blend"}).exitCode, 2);
}

// GNOME's pair of two pictures, a large BMP for the light style and a PNG for the dark: the check
// names a problem of each, one --fix makes a copy of each at the screen's size and points each
// key at its own, lays the dials onto each copy's own pixels in the folder of its style, a run
// stamps both, each with its own, and the check passes in either style.
TEST_F(CSetupTest, FixMakesACopyOfEachPictureOfAPairAndARunStampsBoth) {
    CVirtualDisplay display("1280x720");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    m_env["DISPLAY"] = display.Name();
    SetSetting("picture-options", "zoom");
    UseBmpWallpaper("day.bmp", 2560, 1440);
    const std::string day = m_wallpaper;
    MakeOtherPicture("night.png", 2560, 1440);
    const std::string night = m_wallpaper;
    SetSetting("picture-uri-dark", "file://" + night);
    const std::optional<std::vector<std::uint8_t>> dayBytes = ReadFileBytes(day);
    const std::optional<std::vector<std::uint8_t>> nightBytes = ReadFileBytes(night);

    const CChildResult before = Setup();
    EXPECT_EQ(before.exitCode, 1) << Describe(before);
    for (const std::string& line :
         {"wallpaper: " + day, "wallpaper (dark style): " + night,
          std::string("setting (dark style): org.gnome.desktop.background picture-uri-dark"),
          std::string("picture (dark style): PNG, 2560 x 1440"),
          std::string("problem: the desktop's fitting (zoom) shows the 2560 x 1440 picture"),
          std::string("problem: in the dark style, the wallpaper is a PNG picture, and the "
                      "program reads only BMP files: run calendar-dials-setup --convert")}) {
        EXPECT_TRUE(HasLine(before.out, line)) << line << "\n" << before.out;
    }

    const CChildResult fixed = Setup({"--fix"});
    EXPECT_EQ(fixed.exitCode, 0) << Describe(fixed);
    const std::string dayCopy = m_data + "day.bmp";
    const std::string nightCopy = m_data + "night.bmp";
    EXPECT_EQ(GetSetting("picture-uri"), "'file://" + dayCopy + "'\n");
    EXPECT_EQ(GetSetting("picture-uri-dark"), "'file://" + nightCopy + "'\n");
    EXPECT_EQ(ReadFileBytes(day), dayBytes);
    EXPECT_EQ(ReadFileBytes(night), nightBytes);
    const std::vector<std::pair<std::string, std::string>> pair = {{dayCopy, m_user + "light/"},
                                                                   {nightCopy, m_user + "dark/"}};
    for (const auto& [copy, own] : pair) {
        SCOPED_TRACE(copy);
        ExpectScreenSizedCopy(copy, 1280, 720);
        ExpectDialsAt(copy, 40, 40, own);
        EXPECT_TRUE(HasLine(fixed.out,
                            " dial pictures in " + own + " are laid onto " + copy + " at 40, 40"))
            << fixed.out;
    }
    EXPECT_FALSE(HasLine(fixed.out, "a run stamps the dark style's picture")) << fixed.out;
    EXPECT_TRUE(HasLine(fixed.out,
                        "blend (dark style): the light dial pictures are laid onto the "
                        "wallpaper at 40, 40"))
        << fixed.out;

    // Moved dials: each copy is made again from its own original first, so that neither keeps
    // the dials at 40, 40, which then show each copy's own pixels.
    const CChildResult moved = Setup({"--corner", "bottom-right"});
    EXPECT_EQ(moved.exitCode, 0) << Describe(moved);
    std::vector<CBitmap> clean;
    for (const auto& [copy, own] : pair) {
        SCOPED_TRACE(copy);
        ExpectDialsAt(copy, 1280 - 40 - 258, 720 - 40 - 86, own);
        std::optional<CBitmap> stamped = ReadBmpFile(copy);
        ASSERT_TRUE(stamped.has_value());
        const std::optional<CBitmap> month = ReadBmpFile(own + "tuki.bmp");
        ASSERT_TRUE(month.has_value());
        EXPECT_NE(stamped->Pixel(40, 40), month->Pixel(0, 0));
        clean.push_back(std::move(*stamped));
    }
    ASSERT_EQ(clean.size(), 2u);
    EXPECT_NE(clean[0].Pixel(60, 60), clean[1].Pixel(60, 60)) << "the two copies are alike";
    const CChildResult back = Setup({"--corner", "top-left"});
    EXPECT_EQ(back.exitCode, 0) << Describe(back);
    for (std::size_t k = 0; k < pair.size(); ++k) {
        SCOPED_TRACE(pair[k].first);
        ExpectBlendedOnto([&](std::int32_t x, std::int32_t y) { return clean[k].Pixel(x, y); }, 40,
                          40, "light", pair[k].second);
    }

    const CChildResult dark = RunChild(
        {"gsettings", "set", "org.gnome.desktop.interface", "color-scheme", "prefer-dark"}, m_env);
    ASSERT_EQ(dark.exitCode, 0) << Describe(dark);
    const CChildResult after = Setup();
    EXPECT_EQ(after.exitCode, 0) << Describe(after);
    EXPECT_TRUE(HasLine(after.out, "wallpaper: " + nightCopy)) << after.out;
    EXPECT_TRUE(HasLine(after.out, "wallpaper (light style): " + dayCopy)) << after.out;
    EXPECT_TRUE(HasLine(after.out, "tuki.bmp: " + m_user + "dark/tuki.bmp (yours)")) << after.out;
}

// A BMP wallpaper that the program cannot rewrite gets the copy that the check names; without a
// screen it is the picture at its own size, and the user's file stays as it was.
TEST_F(CSetupTest, ABmpThatTheProgramCannotRewriteGetsACopy) {
    const struct {
        const char* name;
        const char* copyName;
        bool readOnly;
    } cases[] = {
        {"read-only.bmp", "read-only.bmp", true},
        {"wall.xpm", "wall.bmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseBmpWallpaper(c.name, 640, 400);
        if (c.readOnly) {
            fs::permissions(m_wallpaper, fs::perms::owner_read);
        }
        const std::optional<std::vector<std::uint8_t>> before = ReadFileBytes(m_wallpaper);
        EXPECT_EQ(Setup().exitCode, 1);
        const CChildResult fixed = Setup({"--fix"});
        EXPECT_EQ(fixed.exitCode, 0) << Describe(fixed);
        const std::string copy = m_data + c.copyName;
        EXPECT_EQ(GetSetting("picture-uri"), "'file://" + copy + "'\n");
        EXPECT_EQ(ReadFileBytes(m_wallpaper), before);
        ExpectScreenSizedCopy(copy, 640, 400);
        ExpectDialsAt(copy, 40, 40, m_user);
        fs::permissions(m_wallpaper, fs::perms::owner_all);
        fs::remove_all(m_data);
        fs::remove_all(m_user);
    }
}

// The same through feh on a plain X server: feh's own command writes ~/.fehbg for the copy.
TEST_F(CSetupTest, ConvertThroughFehRewritesItsScript) {
    CVirtualDisplay display("1280x720");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    m_env["DISPLAY"] = display.Name();
    m_env.erase("XDG_CURRENT_DESKTOP");
    UseOtherWallpaper("photo.png", 400, 300);
    const CChildResult painted = RunChild({"feh", "--bg-fill", m_wallpaper}, m_env);
    ASSERT_EQ(painted.exitCode, 0) << Describe(painted);
    const std::string script = m_env["HOME"] + "/.fehbg";
    ASSERT_TRUE(HasLine(ReadWholeText(script), m_wallpaper));

    const CChildResult before = Setup();
    EXPECT_EQ(before.exitCode, 1);
    EXPECT_TRUE(HasLine(before.out, "desktop: a window manager with feh, through feh"));
    EXPECT_TRUE(HasLine(before.out, "screen: fitting --bg-fill, size 1280 x 720")) << before.out;

    const CChildResult converted = Setup({"--convert", "--corner", "bottom-right"});
    EXPECT_EQ(converted.exitCode, 0) << Describe(converted);
    const std::string copy = m_data + "photo.bmp";
    const std::string rewritten = ReadWholeText(script);
    EXPECT_TRUE(HasLine(rewritten, copy)) << rewritten;
    EXPECT_TRUE(HasLine(rewritten, "--bg-fill")) << rewritten;
    // The copy is the picture as the screen shows it, so its corner is the screen's.
    ExpectScreenSizedCopy(copy, 1280, 720);
    EXPECT_EQ(ReadWholeText(m_user + "dialset.def"), "982\n594\n");
    ExpectDialsAt(copy, 982, 594, m_user);
}

// The same through a real xfconf daemon on a private bus: the property of the monitor shown
// takes the copy, and xfdesktop's zoomed style decides the corner.
TEST_F(CSetupTest, ConvertThroughXfconfSetsThePropertyShown) {
    CVirtualDisplay display("1280x720");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    m_env["DISPLAY"] = display.Name();
    m_env["XDG_CURRENT_DESKTOP"] = "XFCE";
    CSessionBus bus(m_env);
    ASSERT_FALSE(bus.Address().empty()) << "dbus-run-session did not start";
    m_env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    UseOtherWallpaper("photo.webp", 400, 300);
    const std::string property = "/backdrop/screen0/monitorscreen/workspace0/last-image";
    auto xfconf = [this](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"xfconf-query", "-c", "xfce4-desktop"});
        return RunChild(arguments, m_env);
    };
    ASSERT_EQ(xfconf({"-p", property, "-n", "-t", "string", "-s", m_wallpaper}).exitCode, 0);
    ASSERT_EQ(xfconf({"-p", "/backdrop/screen0/monitorscreen/workspace0/image-style", "-n", "-t",
                      "int", "-s", "5"})
                  .exitCode,
              0);

    const CChildResult converted = Setup({"--convert", "--corner", "top-right"});
    EXPECT_EQ(converted.exitCode, 0) << Describe(converted);
    EXPECT_TRUE(HasLine(converted.out, "desktop: XFCE, through xfconf")) << converted.out;
    EXPECT_TRUE(HasLine(converted.out, "screen: fitting zoomed, size 1280 x 720"));
    const std::string copy = m_data + "photo.bmp";
    EXPECT_EQ(xfconf({"-p", property}).out, copy + "\n");
    // The copy is the picture as the screen shows it, so its corner is the screen's.
    ExpectScreenSizedCopy(copy, 1280, 720);
    EXPECT_EQ(ReadWholeText(m_user + "dialset.def"), "982\n40\n");
    ExpectDialsAt(copy, 982, 40, m_user);
}

// The dials laid onto a gradient: outside the rings the pictures are the wallpaper's own
// pixels, on the ring's edge blends; the program stamps them, hands and all, and no tile shows.
// The same place with the dark set, moved dials and moving back take the picture's own pixels
// from what the setup kept, although the wallpaper is stamped there by then.
// Dials blended onto the one picture of both styles would show a patch of it on a second picture
// that the dark style gets later: the check names --blend, which lays the dials onto each
// picture's own pixels, in the folder of its style; a run stamps each with its own, in either
// style, and the check names --blend where the dark style's are missing or were made for
// another picture.
TEST_F(CSetupTest, DialsBlendedBeforeASecondPictureCameAreLaidOntoEachPicture) {
    const auto gradient = [](std::int32_t x, std::int32_t y) { return WallpaperPixel(x, y); };
    const auto nightPixel = [](std::int32_t x, std::int32_t y) {
        return CRgb{static_cast<std::uint8_t>(y), 30, static_cast<std::uint8_t>(x)};
    };
    const CChildResult placed = Setup({"--corner", "bottom-right"});
    EXPECT_EQ(placed.exitCode, 0) << Describe(placed);
    ASSERT_TRUE(HasLine(placed.out, "blend: the light dial pictures are laid onto the wallpaper"))
        << placed.out;
    const std::string night = m_pictures + "night.bmp";
    WriteBmpPicture(night, 640, 400, nightPixel);
    SetSetting("picture-uri-dark", "file://" + night);

    const CChildResult check = Setup();
    EXPECT_EQ(check.exitCode, 1) << Describe(check);
    EXPECT_FALSE(HasLine(check.out, "problem: in the dark style,")) << check.out;
    EXPECT_TRUE(HasLine(check.out, "problem: a run stamps the dark style's picture " + night +
                                       " too, and the dial pictures, blended for the other one, "
                                       "would show a patch of it around the dials: run "
                                       "calendar-dials-setup --blend"))
        << check.out;

    const CChildResult fixed = Setup({"--fix"});
    EXPECT_EQ(fixed.exitCode, 0) << Describe(fixed);
    const std::int32_t x = 640 - 40 - 258;
    const std::int32_t y = 400 - 40 - 86;
    EXPECT_TRUE(HasLine(fixed.out, "blend (dark style): the light dial pictures in " + m_user +
                                       "dark/ are laid onto " + night + " at " + std::to_string(x) +
                                       ", " + std::to_string(y)))
        << fixed.out;
    ExpectBlendedOnto(gradient, x, y, "light", m_user + "light/");
    ExpectBlendedOnto(nightPixel, x, y, "light", m_user + "dark/");
    ExpectDialsAt(m_wallpaper, x, y, m_user + "light/");
    ExpectDialsAt(night, x, y, m_user + "dark/");

    // In the dark style the shown picture is the dark one, which keeps its own.
    const CChildResult dark = RunChild(
        {"gsettings", "set", "org.gnome.desktop.interface", "color-scheme", "prefer-dark"}, m_env);
    ASSERT_EQ(dark.exitCode, 0) << Describe(dark);
    const CChildResult inDark = Setup();
    EXPECT_EQ(inDark.exitCode, 0) << Describe(inDark);
    WriteBmpPicture(m_wallpaper, 640, 400);
    WriteBmpPicture(night, 640, 400, nightPixel);
    const CChildResult ran = RunChild({(m_program / "calendar-dials").string()}, m_env);
    ASSERT_EQ(ran.exitCode, 0) << Describe(ran);
    ExpectDialsAt(night, x, y, m_user + "dark/");
    ExpectDialsAt(m_wallpaper, x, y, m_user + "light/");

    // Missing, or made for a picture that the dark style no longer shows: --blend again.
    const std::string night2 = m_pictures + "night2.bmp";
    const struct {
        const char* name;
        std::function<void()> change;
        std::string problem;
    } cases[] = {
        {"a missing picture", [&] { fs::remove(m_user + "dark/yobi.bmp"); },
         "problem: the dial picture " + m_user + "dark/yobi.bmp is missing"},
        {"another picture",
         [&] {
             WriteBmpPicture(night2, 640, 400, nightPixel);
             SetSetting("picture-uri-dark", "file://" + night2);
         },
         "problem: the dial pictures were blended for another wallpaper or place"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.change();
        const CChildResult stale = Setup();
        EXPECT_EQ(stale.exitCode, 1) << Describe(stale);
        EXPECT_TRUE(HasLine(stale.out, testCase.problem)) << stale.out;
        EXPECT_TRUE(HasLine(stale.out, "calendar-dials-setup --blend")) << stale.out;
        const CChildResult again = Setup({"--fix"});
        EXPECT_EQ(again.exitCode, 0) << Describe(again);
        ExpectBlendedOnto(nightPixel, x, y, "light", m_user + "dark/");
    }

    // Another set with its tiles: neither picture keeps the former set's.
    const CChildResult plain = Setup({"--dial-set", "dark", "--no-blend"});
    EXPECT_EQ(plain.exitCode, 0) << Describe(plain);
    for (const char* style : {"light/", "dark/"}) {
        EXPECT_FALSE(fs::exists(m_user + style + "tuki.bmp")) << style;
    }
    const std::string darkSet = (m_program / "dial-sets/dark").string() + "/";
    ExpectDialsAt(night2, x, y, darkSet);
    ExpectDialsAt(m_wallpaper, x, y, darkSet);
}

TEST_F(CSetupTest, BlendedDialsSitOnTheWallpapersOwnPixels) {
    const auto gradient = [](std::int32_t x, std::int32_t y) { return WallpaperPixel(x, y); };
    const CChildResult placed = Setup({"--corner", "bottom-right", "--margin", "10"});
    EXPECT_EQ(placed.exitCode, 0) << Describe(placed);
    EXPECT_TRUE(HasLine(placed.out, "blend: the light dial pictures in " + m_user +
                                        " are laid onto " + m_wallpaper + " at 372, 304"))
        << placed.out;
    EXPECT_TRUE(HasLine(placed.out,
                        "blend: the light dial pictures are laid onto the wallpaper "
                        "at 372, 304"))
        << placed.out;
    ExpectBlendedOnto(gradient, 372, 304, "light");

    // The stamp: every pixel of the strip is the blended picture's or the black hand's, the
    // dials' corners are the gradient, and each dial has its hand.
    const std::optional<CBitmap> stamped = ReadBmpFile(m_wallpaper);
    ASSERT_TRUE(stamped.has_value());
    for (int dial = 0; dial < 3; ++dial) {
        const char* name = dial == 0 ? "tuki.bmp" : dial == 2 ? "yobi.bmp" : nullptr;
        std::optional<CBitmap> picture;
        for (const char* day : {"hi28.bmp", "hi29.bmp", "hi30.bmp", "hi31.bmp"}) {
            if (!picture || name == nullptr) {
                picture = ReadBmpFile(m_user + (name ? name : day));
            }
            if (name) {
                break;
            }
            // The day dial of today's month is the one whose pixels the strip shows.
            bool matches = true;
            for (std::int32_t y = 0; y < 86 && matches; y += 5) {
                matches = stamped->Pixel(372 + 86 + 40, 304 + y) == picture->Pixel(40, y) ||
                          stamped->Pixel(372 + 86 + 40, 304 + y) == CRgb{};
            }
            if (matches) {
                break;
            }
            picture.reset();
        }
        ASSERT_TRUE(picture.has_value()) << dial;
        int hand = 0;
        for (std::int32_t y = 0; y < 86; ++y) {
            for (std::int32_t x = 0; x < 86; ++x) {
                const CRgb shown = stamped->Pixel(372 + 86 * dial + x, 304 + y);
                if (shown != picture->Pixel(x, y)) {
                    EXPECT_EQ(shown, CRgb{}) << dial << ": " << x << "," << y;
                    ++hand;
                }
            }
        }
        EXPECT_GE(hand, 15) << "no hand on dial " << dial;
        for (const auto& [x, y] : {std::pair{0, 0}, {85, 0}, {0, 85}, {85, 85}}) {
            EXPECT_EQ(stamped->Pixel(372 + 86 * dial + x, 304 + y),
                      WallpaperPixel(372 + 86 * dial + x, 304 + y));
        }
    }

    const CChildResult dark = Setup({"--dial-set", "dark"});
    EXPECT_EQ(dark.exitCode, 0) << Describe(dark);
    ExpectBlendedOnto(gradient, 372, 304, "dark");
    const CChildResult moved = Setup({"--corner", "top-left", "--margin", "20"});
    EXPECT_EQ(moved.exitCode, 0) << Describe(moved);
    ExpectBlendedOnto(gradient, 20, 20, "dark");
    const CChildResult back = Setup({"--corner", "bottom-right", "--margin", "10"});
    EXPECT_EQ(back.exitCode, 0) << Describe(back);
    ExpectBlendedOnto(gradient, 372, 304, "dark");

    // Another wallpaper makes the check ask for a new blend, which --blend makes.
    UseBmpWallpaper("other.bmp", 640, 400);
    const CChildResult stale = Setup();
    EXPECT_EQ(stale.exitCode, 1);
    EXPECT_TRUE(HasLine(stale.out, "were blended for another wallpaper or place")) << stale.out;
    const CChildResult again = Setup({"--blend"});
    EXPECT_EQ(again.exitCode, 0) << Describe(again);
    ExpectBlendedOnto(gradient, 372, 304, "dark");
}

// A wallpaper that the program stamped before the setup saw it: where the new place meets the
// stamp the picture's own pixels are not known and the plain set is used, which the check
// tells; elsewhere the dials are blended.
TEST_F(CSetupTest, AWallpaperStampedBeforeTheSetupGetsThePlainSetWhereTheStampWas) {
    const CChildResult ran = RunChild({(m_program / "calendar-dials").string()}, m_env);
    ASSERT_EQ(ran.exitCode, 0) << Describe(ran);
    const std::optional<std::vector<std::uint8_t>> stampedBytes = ReadFileBytes(m_wallpaper);
    const std::optional<CBitmap> stamped = ReadBmpFile(m_wallpaper);
    ASSERT_TRUE(stamped.has_value());

    const CChildResult over = Setup({"--corner", "top-left", "--margin", "60"});
    EXPECT_EQ(over.exitCode, 0) << Describe(over);
    EXPECT_TRUE(HasLine(over.out, "so the plain light dial pictures are in")) << over.out;
    EXPECT_TRUE(HasLine(over.out,
                        "blend: the plain light dial pictures, since calendar-dials "
                        "stamped"))
        << over.out;
    for (const char* name : kDialNames) {
        EXPECT_EQ(ReadFileBytes(m_user + name),
                  ReadFileBytes((m_program / "dial-sets/light" / name).string()))
            << name;
    }

    // Apart from both stamps the picture is its own.
    const CChildResult apart = Setup({"--corner", "bottom-right", "--margin", "10"});
    EXPECT_EQ(apart.exitCode, 0) << Describe(apart);
    ExpectBlendedOnto([](std::int32_t x, std::int32_t y) { return WallpaperPixel(x, y); }, 372, 304,
                      "light");
}

// The blended pictures take the wallpaper's own format, so that the program copies their
// stored values, and keep the wallpaper's stored values outside the rings; a table of 16
// colours or fewer cannot show the shades, and 24 bits are written.
TEST_F(CSetupTest, BlendedDialsTakeTheWallpapersFormat) {
    std::vector<CRgb> greys(256);
    for (std::size_t k = 0; k < greys.size(); ++k) {
        greys[k] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k),
                    static_cast<std::uint8_t>(255 - k)};
    }
    const struct {
        const char* name;
        CPixelFormat format;
        std::vector<CRgb> palette;
        CPixelFormat blended;
    } cases[] = {
        {"32 bits", CPixelFormat::Rgb32(), {}, CPixelFormat::Rgb32()},
        {"16 bits", CPixelFormat::Rgb565(), {}, CPixelFormat::Rgb565()},
        {"32 bits of 10-10-10",
         {32, 0x3FF00000, 0x000FFC00, 0x000003FF},
         {},
         {32, 0x3FF00000, 0x000FFC00, 0x000003FF}},
        {"8 bits", CPixelFormat::Indexed(8), greys, CPixelFormat::Indexed(8)},
        {"4 bits",
         CPixelFormat::Indexed(4),
         {greys.begin(), greys.begin() + 16},
         CPixelFormat::Rgb24()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_user);
        std::optional<CBitmap> wallpaper = CBitmap::Create(500, 300, c.format, c.palette);
        ASSERT_TRUE(wallpaper.has_value());
        for (std::int32_t y = 0; y < 300; ++y) {
            for (std::int32_t x = 0; x < 500; ++x) {
                wallpaper->SetRawPixel(
                    x, y,
                    c.format.IsIndexed()
                        ? std::uint32_t(x + 3 * y) % std::uint32_t(c.palette.size())
                        : wallpaper->RawOf(WallpaperPixel(x, y)));
            }
        }
        CMemorySink sink;
        ASSERT_TRUE(WriteBmp(*wallpaper, sink));
        m_wallpaper = m_pictures + "formats.bmp";
        WriteWholeFile(m_wallpaper, sink.m_bytes);
        SetPicture("file://" + m_wallpaper);

        const CChildResult result = Setup({"--corner", "top-right", "--margin", "7"});
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        const std::optional<CBitmap> month = ReadBmpFile(m_user + "tuki.bmp");
        const std::optional<CRgbaPicture> dial =
            LoadRgbaPicture((m_program / "dial-sets/light/tuki.png").string());
        ASSERT_TRUE(month && dial);
        EXPECT_EQ(month->Format(), c.blended);
        const std::int32_t left = 500 - 7 - 258;
        int outside = 0;
        for (std::int32_t y = 0; y < 86; ++y) {
            for (std::int32_t x = 0; x < 86; ++x) {
                if (dial->rgba[(std::size_t(y) * 86 + x) * 4 + 3] != 0) {
                    continue;
                }
                ++outside;
                if (c.blended == c.format) {
                    ASSERT_EQ(month->RawPixel(x, y), wallpaper->RawPixel(left + x, 7 + y))
                        << x << "," << y;
                } else {
                    ASSERT_EQ(month->Pixel(x, y), wallpaper->Pixel(left + x, 7 + y))
                        << x << "," << y;
                }
            }
        }
        EXPECT_GT(outside, 1000);
    }
}

// The same on Plasma, whose shell cannot run headless here: the shell on the bus is a stand-in
// that records the script it gets, which then runs in a JavaScript engine against a stand-in of
// the shell's scripting API. The shown desktop's Image becomes the copy, and a name that tries
// to end the script's string runs no code of its own. The fill mode beside the image is the
// fitting.
TEST_F(CSetupTest, ConvertThroughThePlasmaShellSetsTheShownDesktopsImage) {
    CVirtualDisplay display("1280x720");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    m_env["DISPLAY"] = display.Name();
    m_env["XDG_CURRENT_DESKTOP"] = "KDE";
    CSessionBus bus(m_env);
    ASSERT_FALSE(bus.Address().empty()) << "dbus-run-session did not start";
    m_env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    const struct {
        const char* name;
        const char* copyName;
        const char* fillLine;
        const char* fitting;
    } cases[] = {
        {"photo.png", "photo.bmp", "", "scaled and cropped"},
        {"it's \"x\" \\ \\\" \n\xE2\x80\xA8 \xF0\x9F\x98\x80 \");evil();(\" '+evil()+'.jpg",
         "it's \"x\" \\ \\\" \n\xE2\x80\xA8 \xF0\x9F\x98\x80 \");evil();(\" '+evil()+'.bmp",
         "\nFillMode=6", "centered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingShell shell(bus.Address());
        ASSERT_TRUE(shell.Ready());
        MakeOtherPicture(c.name, 400, 300);
        WriteWholeFile(m_env["XDG_CONFIG_HOME"] + "/" + kKdeAppletsFile,
                       KdePanel(2) + KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin,
                                                "Image=" + KConfigValue(m_wallpaper) + c.fillLine));

        const CChildResult converted = Setup({"--convert"});
        const std::string copy = m_data + c.copyName;
        EXPECT_TRUE(HasLine(converted.out, "desktop: Plasma, through")) << converted.out;
        EXPECT_TRUE(HasLine(converted.out, std::string("setting: ") + kKdeAppletsFile +
                                               " [Containments][1][Wallpaper]"))
            << converted.out;
        EXPECT_TRUE(HasLine(converted.out,
                            std::string("screen: fitting ") + c.fitting + ", size 1280 x 720"))
            << converted.out;
        EXPECT_TRUE(HasLine(converted.out, "convert: the desktop's setting now names " + copy))
            << converted.out;
        ExpectScreenSizedCopy(copy, 1280, 720);

        // The run that follows reads the configuration, which the stand-in leaves as it was:
        // the one script is the setting's.
        const std::vector<std::string> scripts = shell.Scripts();
        ASSERT_EQ(scripts.size(), 1u);
        const std::string file = m_folder.Path().string() + "/script.js";
        WriteWholeFile(file, "var imagesInHex = {1: \"" + Hex(m_wallpaper) + "\"};\n" +
                                 kScriptingApi + scripts[0]);
        const CChildResult run = RunChild({"duk", file}, m_env);
        EXPECT_EQ(run.exitCode, 0) << Describe(run) << "\nscript:\n" << scripts[0];
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 2u) << run.out << "\nscript:\n" << scripts[0];
        const std::string prefix = "1 write Wallpaper/org.kde.image/General Image ";
        ASSERT_TRUE(lines[0].starts_with(prefix)) << lines[0];
        gchar* written =
            g_filename_from_uri(Unhex(lines[0].substr(prefix.size())).c_str(), nullptr, nullptr);
        ASSERT_NE(written, nullptr) << Unhex(lines[0].substr(prefix.size()));
        EXPECT_EQ(std::string(written), copy);
        g_free(written);
        EXPECT_EQ(lines[1], "1 reload");
    }
}

// The same through the real pcmanfm of LXDE under Xvfb: the running desktop takes the copy and
// saves its desktop file with it, and its "crop" mode decides the corner.
TEST_F(CSetupTest, ConvertThroughPcmanfmSavesItsDesktopFile) {
    CVirtualDisplay display("1280x720");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    m_env["DISPLAY"] = display.Name();
    m_env["XDG_CURRENT_DESKTOP"] = "LXDE";
    MakeOtherPicture("photo.jpg", 400, 300);
    const std::string desktopFile = m_env["XDG_CONFIG_HOME"] + "/pcmanfm/LXDE/desktop-items-0.conf";
    fs::create_directories(fs::path(desktopFile).parent_path());
    WriteWholeFile(desktopFile, "[*]\nwallpaper_mode=crop\nwallpaper_common=1\nwallpaper=" +
                                    m_wallpaper + "\nshow_documents=0\nshow_trash=0\n");
    CBackgroundChild pcmanfm({"pcmanfm", "--desktop", "--profile", "LXDE"}, m_env, false);
    ASSERT_TRUE(pcmanfm.Started());
    // The running pcmanfm answers on its socket, which it makes once it is the one instance;
    // the display's name is in the socket's, its colon as a dash.
    const std::string socket =
        m_env["XDG_RUNTIME_DIR"] + "/pcmanfm-socket--" + display.Name().substr(1);
    ASSERT_TRUE(Eventually([&] { return fs::exists(socket); })) << socket;

    const CChildResult converted = Setup({"--convert", "--corner", "bottom-right"});
    EXPECT_EQ(converted.exitCode, 0) << Describe(converted);
    EXPECT_TRUE(HasLine(converted.out, "desktop: LXDE, through pcmanfm")) << converted.out;
    EXPECT_TRUE(HasLine(converted.out, "setting: " + desktopFile + " wallpaper\n"));
    EXPECT_TRUE(HasLine(converted.out, "screen: fitting crop, size 1280 x 720"));
    const std::string copy = m_data + "photo.bmp";
    EXPECT_TRUE(HasLine(ReadWholeText(desktopFile), "wallpaper=" + copy + "\n"))
        << ReadWholeText(desktopFile);
    // The copy is the picture as the screen shows it, so its corner is the screen's.
    ExpectScreenSizedCopy(copy, 1280, 720);
    EXPECT_EQ(ReadWholeText(m_user + "dialset.def"), "982\n594\n");
    ExpectDialsAt(copy, 982, 594, m_user);
}

// The same through the real pcmanfm-qt of LXQt, with its "zoom" mode.
TEST_F(CSetupTest, ConvertThroughPcmanfmQtSavesItsSettings) {
    CVirtualDisplay display("1280x720");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    m_env["DISPLAY"] = display.Name();
    m_env["XDG_CURRENT_DESKTOP"] = "LXQt";
    m_env["QT_QPA_PLATFORM"] = "xcb";
    CSessionBus bus(m_env);
    ASSERT_FALSE(bus.Address().empty()) << "dbus-run-session did not start";
    m_env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    MakeOtherPicture("photo.png", 400, 300);
    const std::string settings = m_env["XDG_CONFIG_HOME"] + "/pcmanfm-qt/lxqt/settings.conf";
    fs::create_directories(fs::path(settings).parent_path());
    WriteWholeFile(settings, "[Desktop]\nWallpaperMode=zoom\nWallpaper=" + m_wallpaper +
                                 "\nDesktopShortcuts=@Invalid()\n");
    CBackgroundChild pcmanfm({"pcmanfm-qt", "--desktop", "--profile=lxqt"}, m_env, false);
    ASSERT_TRUE(pcmanfm.Started());
    // The running pcmanfm-qt answers on the bus under its name.
    ASSERT_TRUE(Eventually([&] {
        return RunChild({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                         "string:org.pcmanfm.PCManFM"},
                        m_env)
                   .out.find("boolean true") != std::string::npos;
    }));

    const CChildResult converted = Setup({"--convert", "--corner", "top-right"});
    EXPECT_EQ(converted.exitCode, 0) << Describe(converted);
    EXPECT_TRUE(HasLine(converted.out, "desktop: LXQt, through pcmanfm-qt")) << converted.out;
    EXPECT_TRUE(HasLine(converted.out, "setting: " + settings + " [Desktop] Wallpaper"));
    EXPECT_TRUE(HasLine(converted.out, "screen: fitting zoom, size 1280 x 720"));
    const std::string copy = m_data + "photo.bmp";
    EXPECT_TRUE(HasLine(ReadWholeText(settings), "Wallpaper=" + copy + "\n"))
        << ReadWholeText(settings);
    // The copy is the picture as the screen shows it, so its corner is the screen's.
    ExpectScreenSizedCopy(copy, 1280, 720);
    EXPECT_EQ(ReadWholeText(m_user + "dialset.def"), "982\n40\n");
    ExpectDialsAt(copy, 982, 40, m_user);
}

// The locales compiled from Debian's locales package into a folder of the test's own, which
// glibc reads through LOCPATH, so that the machine needs none generated; empty where the
// locales' sources or localedef are missing.
std::string CompileLocales(const fs::path& folder, const std::vector<std::string>& names,
                           const CEnvironment& environment) {
    fs::create_directories(folder);
    for (const std::string& name : names) {
        const std::string source = name.substr(0, name.find('.'));
        if (!fs::exists("/usr/share/i18n/locales/" + source)) {
            return "";
        }
        // localedef warns of its sources with status 1 and still compiles them whole, so the
        // compiled messages category tells.
        RunChild({"localedef", "-i", source, "-f", "UTF-8", (folder / name).string()}, environment);
        if (!fs::exists(folder / name / "LC_MESSAGES")) {
            return "";
        }
    }
    return folder.string();
}

// The sets' BMP pictures in the user's folder are those of `set`, to the byte.
void ExpectUsersSetIs(const std::string& user, const fs::path& program, const std::string& set) {
    for (const char* name : kDialNames) {
        EXPECT_EQ(ReadFileBytes(user + name), ReadFileBytes((program / "dial-sets" / set / name).string()))
            << set << " " << name;
    }
}

// The first set-up takes the set of the language of the user's dates, as glibc takes LC_TIME:
// LC_ALL, else LC_TIME, else LANG; --language names another, and a language without a set is
// English, which the setup says.
TEST_F(CSetupTest, TheFirstSetUpTakesTheLanguageOfTheUsersDates) {
    const struct {
        std::vector<std::pair<std::string, std::string>> environment;
        std::vector<std::string> arguments;
        const char* set;
        const char* told;
    } cases[] = {
        {{{"LC_TIME", "de_DE.UTF-8"}}, {}, "dark-de",
         "dial set: dark-de, in the language of de_DE.UTF-8, the locale of your dates"},
        {{{"LC_ALL", "es_ES.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}}, {}, "dark-es",
         "in the language of es_ES.UTF-8"},
        {{{"LANG", "ja_JP.UTF-8"}}, {}, "dark-ja", "in the language of ja_JP.UTF-8"},
        {{{"LC_TIME", "zh_CN.UTF-8"}}, {}, "dark-zh-cn", "in the language of zh_CN.UTF-8"},
        {{{"LC_TIME", "sv_SE.UTF-8"}}, {}, "dark",
         "dial set: there are no dial sets in the language of sv_SE.UTF-8, the locale of your "
         "dates, so the English ones are used"},
        {{{"LC_TIME", "zh_TW.UTF-8"}}, {}, "dark", "no dial sets in the language of zh_TW.UTF-8"},
        {{{"LC_TIME", "de_DE.UTF-8"}}, {"--language", "fr"}, "dark-fr", nullptr},
        {{{"LC_TIME", "de_DE.UTF-8"}}, {"--language", "pl_PL.UTF-8"}, "dark-pl", nullptr},
        {{{"LC_TIME", "de_DE.UTF-8"}}, {"--language", "eo"}, "dark",
         "dial set: there are no dial sets in the language eo, so the English ones are used; "
         "the languages are en, de, fr"},
    };
    // A language that no locale could name is a usage error, and changes nothing.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--language"}, {"--language", ""}, {"--language", "../de"},
          {"--language", "de fr"}}) {
        const CChildResult refused = Setup(wrong);
        EXPECT_EQ(refused.exitCode, 2) << Describe(refused);
        EXPECT_TRUE(HasLine(refused.err, "--language takes a language's code")) << refused.err;
    }
    EXPECT_FALSE(fs::exists(m_user + "tuki.bmp"));

    // The lines are read in English whichever of these locales the machine has compiled.
    CEnvironment plain = m_env;
    plain["LANGUAGE"] = "en";
    for (const auto& [environment, arguments, set, told] : cases) {
        SCOPED_TRACE(set);
        fs::remove_all(m_user);
        m_env = plain;
        for (const auto& [name, value] : environment) {
            m_env[name] = value;
        }
        std::vector<std::string> argv = {"--dial-set", "dark", "--no-blend"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const CChildResult result = Setup(argv);
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        ExpectUsersSetIs(m_user, m_program, set);
        if (told != nullptr) {
            EXPECT_TRUE(HasLine(result.out, told)) << result.out;
        }
        EXPECT_TRUE(HasLine(result.out, std::string("dial set: the ") + set + " dial pictures are now in"))
            << result.out;
    }
}

// Once set up, the set keeps its language whatever LC_TIME says later; --dial-set changes its
// style only, --language its language only, and a blend on the first set-up lays the set of
// the user's language onto the picture.
TEST_F(CSetupTest, TheLanguageChosenStaysUntilLanguageChangesIt) {
    m_env["LC_TIME"] = "de_DE.UTF-8";
    // Before, the check tells how to have the German dials, which is no problem of a run.
    const CChildResult before = Setup();
    EXPECT_EQ(before.exitCode, 0) << Describe(before);
    EXPECT_TRUE(HasLine(before.out,
                        "\ndial set: light from the program folder; for the dials in the language "
                        "of de_DE.UTF-8, the locale of your dates, run calendar-dials-setup "
                        "--language de\n"))
        << before.out;
    const CChildResult placed = Setup({"--corner", "bottom-right", "--margin", "10"});
    EXPECT_EQ(placed.exitCode, 0) << Describe(placed);
    EXPECT_FALSE(HasLine(placed.out, "from the program folder")) << placed.out;
    const auto gradient = [](std::int32_t x, std::int32_t y) { return WallpaperPixel(x, y); };
    ExpectBlendedOnto(gradient, 372, 304, "light-de");
    EXPECT_TRUE(HasLine(placed.out, "blend: the light-de dial pictures are laid onto the wallpaper"))
        << placed.out;

    m_env["LC_TIME"] = "fr_FR.UTF-8";
    const CChildResult dark = Setup({"--dial-set", "dark"});
    EXPECT_EQ(dark.exitCode, 0) << Describe(dark);
    ExpectBlendedOnto(gradient, 372, 304, "dark-de");
    EXPECT_FALSE(HasLine(dark.out, "the locale of your dates")) << dark.out;

    const CChildResult japanese = Setup({"--language", "ja"});
    EXPECT_EQ(japanese.exitCode, 0) << Describe(japanese);
    ExpectBlendedOnto(gradient, 372, 304, "dark-ja");
    const CChildResult moved = Setup({"--corner", "top-left", "--margin", "20"});
    EXPECT_EQ(moved.exitCode, 0) << Describe(moved);
    ExpectBlendedOnto(gradient, 20, 20, "dark-ja");

    const CChildResult plain = Setup({"--language", "en", "--no-blend"});
    EXPECT_EQ(plain.exitCode, 0) << Describe(plain);
    ExpectUsersSetIs(m_user, m_program, "dark");
    // English chosen is the user's choice, which the check leaves alone.
    EXPECT_FALSE(HasLine(plain.out, "from the program folder")) << plain.out;
}

// The check in the user's language where a catalogue has it, through the build tree's
// catalogues beside the program; in English where none has it, never a text's key.
TEST_F(CSetupTest, TheCheckSpeaksTheUsersLanguage) {
    const std::string locales = CompileLocales(m_folder / "locales", {"ja_JP.UTF-8", "it_IT.UTF-8"}, m_env);
    if (locales.empty()) {
        GTEST_SKIP() << "localedef or the locales' sources are missing (Debian's locales package)";
    }
    const CChildResult english = Setup();
    EXPECT_EQ(english.exitCode, 0) << Describe(english);
    m_env["LOCPATH"] = locales;
    // The dates stay the C locale's, whose English dials the check has no word about.
    m_env["LC_TIME"] = "C.UTF-8";

    m_env["LANG"] = "ja_JP.UTF-8";
    const CChildResult japanese = Setup();
    EXPECT_EQ(japanese.exitCode, english.exitCode) << Describe(japanese);
    const std::vector<std::string> englishLines = Lines(english.out);
    const std::vector<std::string> japaneseLines = Lines(japanese.out);
    ASSERT_EQ(japaneseLines.size(), englishLines.size()) << japanese.out;
    // Each label and each line of the setup's own is Japanese; the paths and numbers in them
    // are the same.
    for (const auto& [label, ofJapanese] :
         {std::pair{"program folder: ", "プログラムフォルダー: "}, {"desktop: ", "デスクトップ: "},
          {"wallpaper: ", "壁紙: "}, {"picture: ", "画像: "}, {"screen: ", "画面: "},
          {"verdict: ", "判定: "}}) {
        EXPECT_TRUE(HasLine(english.out, std::string("\n") + label) || english.out.starts_with(label))
            << label << english.out;
        EXPECT_FALSE(HasLine(japanese.out, std::string("\n") + label) || japanese.out.starts_with(label))
            << label << japanese.out;
        EXPECT_TRUE(HasLine(japanese.out, ofJapanese)) << ofJapanese << japanese.out;
    }
    EXPECT_TRUE(HasLine(japanese.out, "壁紙: " + m_wallpaper + "\n")) << japanese.out;
    EXPECT_TRUE(HasLine(japanese.out, "判定: いま実行すると文字盤は画像にすべて描き込まれますが")) << japanese.out;
    // The help and a usage error too.
    EXPECT_TRUE(Setup({"--help"}).out.starts_with("使い方: calendar-dials-setup --fix\n"));
    for (const auto& [arguments, ofJapanese] :
         {std::pair{std::vector<std::string>{"--dial-set", "blue"}, "--dial-set には light か dark を指定します"},
          {std::vector<std::string>{"--output"}, "--output には HDMI-1 のような出力の名前を指定します"}}) {
        const CChildResult wrong = Setup(arguments);
        EXPECT_EQ(wrong.exitCode, 2) << arguments.front();
        EXPECT_TRUE(HasLine(wrong.err, ofJapanese)) << wrong.err;
    }

    // LANGUAGE goes before the locale's language for messages, as gettext has it.
    m_env["LANGUAGE"] = "de";
    EXPECT_TRUE(HasLine(Setup().out, "Ergebnis: ein Lauf stempelt die Zifferblätter jetzt ganz auf das Bild"));
    m_env.erase("LANGUAGE");

    // Italian has dial sets but no catalogue: the check is the English one, to the byte.
    m_env["LANG"] = "it_IT.UTF-8";
    const CChildResult italian = Setup();
    EXPECT_EQ(italian.out, english.out);
    EXPECT_EQ(italian.exitCode, english.exitCode);
}

// The lines of the other picture of a pair and the reason that a decoder gives are in the
// user's language too, whole sentences around the style's name and the paths.
TEST_F(CSetupTest, ThePairsLinesAndADecodersReasonSpeakTheUsersLanguage) {
    const std::string locales = CompileLocales(m_folder / "locales", {"ja_JP.UTF-8"}, m_env);
    if (locales.empty()) {
        GTEST_SKIP() << "localedef or the locales' sources are missing (Debian's locales package)";
    }
    UseBmpWallpaper("day.bmp", 300, 200);
    // The dark style's photo, cut short.
    MakeOtherPicture("night.jpg", 300, 200);
    const std::string night = m_wallpaper;
    const std::optional<std::vector<std::uint8_t>> jpeg = ReadFileBytes(night);
    ASSERT_TRUE(jpeg.has_value());
    WriteWholeFile(night,
                   std::vector<std::uint8_t>(jpeg->begin(), jpeg->begin() + jpeg->size() / 2));
    SetSetting("picture-uri-dark", "file://" + night);
    // gettext takes LANGUAGE only in a locale other than C, which the Japanese one is here.
    m_env["LOCPATH"] = locales;
    m_env["LC_TIME"] = "C.UTF-8";
    m_env["LANG"] = "ja_JP.UTF-8";
    m_env["LANGUAGE"] = "de";

    const CChildResult check = Setup();
    EXPECT_EQ(check.exitCode, 1) << Describe(check);
    for (const std::string& line :
         {"\nHintergrundbild (Stil dark): " + night + "\n",
          std::string("\nBild (Stil dark): JPEG, 300 x 200\n"),
          std::string(
              "\nProblem: im Stil dark, das Hintergrundbild ist ein JPEG-Bild, und das "
              "Programm liest nur BMP-Dateien: starten Sie calendar-dials-setup --convert\n")}) {
        EXPECT_TRUE(HasLine(check.out, line)) << line << check.out;
    }

    const CChildResult convert = Setup({"--convert"});
    EXPECT_EQ(convert.exitCode, 1) << Describe(convert);
    for (const std::string& line :
         {"\nUmwandeln: das Bild des Stils dark, " + night + "\n",
          "\nUmwandeln: kann nicht decodieren: " + night +
              ": die JPEG-Datei endet vor dem Ende ihres Bildes; nichts wurde geschrieben\n"}) {
        EXPECT_TRUE(HasLine(convert.out, line)) << line << convert.out;
    }
}

}  // namespace
