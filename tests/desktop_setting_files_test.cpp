// SPDX-License-Identifier: MIT
// The desktops whose wallpaper setting is a file of their own (LXDE, LXQt, sway, feh), read and
// applied by the backend the program picks, each run in a process of its own with a session made
// for it. What they do on screen is tested under a real X server by the tests in tests/screen.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/desktop_test_support.h"

namespace {

namespace fs = std::filesystem;

class CDesktopFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/calendar-dials-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_environment = SessionEnvironment(m_root);
        // No system folders of this machine: the system defaults come from the test's own.
        m_environment["XDG_CONFIG_DIRS"] = m_root + "/etc/xdg";
        m_environment["XDG_DATA_DIRS"] = m_root + "/usr/share";
    }
    void TearDown() override { fs::remove_all(m_root); }

    void Write(const std::string& relative, const std::string& text) {
        const fs::path path = fs::path(m_root) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // The path the backend reads, or nothing.
    std::optional<std::string> ReadPath() {
        const CChildResult result = RunDesktopDriver({"read"}, m_environment);
        EXPECT_TRUE(result.exited) << Describe(result);
        if (result.exitCode == 0) {
            return result.out;
        }
        EXPECT_EQ(result.exitCode, 1) << Describe(result);
        return std::nullopt;
    }

    std::string m_root;
    CEnvironment m_environment;
};

TEST_F(CDesktopFilesTest, LxdeReadsTheProfileOfTheSession) {
    m_environment["XDG_CURRENT_DESKTOP"] = "LXDE";
    EXPECT_EQ(ReadPath(), std::nullopt);

    // The system's default, until the user has a file of their own.
    Write("etc/xdg/pcmanfm/LXDE/desktop-items-0.conf",
          "[*]\nwallpaper_mode=crop\nwallpaper=/usr/share/w.jpg\n");
    EXPECT_EQ(ReadPath(), "/usr/share/w.jpg");
    Write("home/.config/pcmanfm/LXDE/desktop-items-0.conf",
          "[*]\nwallpaper_mode=stretch\nwallpaper_common=1\nwallpaper=/home/me/My "
          "Pictures/sea\\sside.bmp\n");
    EXPECT_EQ(ReadPath(), "/home/me/My Pictures/sea side.bmp");

    // A session named after a distribution keeps its profile in lower case.
    m_environment["DESKTOP_SESSION"] = "Lubuntu";
    Write("home/.config/pcmanfm/lubuntu/desktop-items-0.conf", "[*]\nwallpaper=/l.png\n");
    EXPECT_EQ(ReadPath(), "/l.png");
    m_environment["DESKTOP_SESSION"] = "../LXDE";
    EXPECT_EQ(ReadPath(), "/home/me/My Pictures/sea side.bmp");

    // A wallpaper per workspace: the first one shows without a window manager to say otherwise.
    Write("home/.config/pcmanfm/LXDE/desktop-items-0.conf",
          "[*]\nwallpaper_common=0\nwallpapers_configured=2\nwallpaper0=/ws0.png\nwallpaper1=/"
          "ws1.png\nwallpaper=/common.png\n");
    EXPECT_EQ(ReadPath(), "/ws0.png");
    // The background colour alone shows no picture.
    Write("home/.config/pcmanfm/LXDE/desktop-items-0.conf",
          "[*]\nwallpaper_mode=color\nwallpaper=/a.png\n");
    EXPECT_EQ(ReadPath(), std::nullopt);
    Write("home/.config/pcmanfm/LXDE/desktop-items-0.conf", "not a key file\n");
    EXPECT_EQ(ReadPath(), std::nullopt);
}

TEST_F(CDesktopFilesTest, LxqtReadsItsProfileAndTheDefaults) {
    m_environment["XDG_CURRENT_DESKTOP"] = "LXQt";
    EXPECT_EQ(ReadPath(), std::nullopt);
    Write(
        "usr/share/pcmanfm-qt/lxqt/settings.conf",
        "[Desktop]\nWallpaperMode=stretch\nWallpaper=/usr/share/lxqt/wallpapers/waves-logo.png\n");
    EXPECT_EQ(ReadPath(), "/usr/share/lxqt/wallpapers/waves-logo.png");
    Write("home/.config/pcmanfm-qt/lxqt/settings.conf",
          "[Behavior]\nWallpaper=/not-here.png\n[Desktop]\nWallpaper=\"/home/me/a, b "
          "\\xe9.png\"\nWallpaperMode=zoom\n");
    EXPECT_EQ(ReadPath(), "/home/me/a, b \xc3\xa9.png");
    Write("home/.config/pcmanfm-qt/lxqt/settings.conf",
          "[Desktop]\nWallpaperMode=none\nWallpaper=/a.png\n");
    EXPECT_EQ(ReadPath(), std::nullopt);
}

TEST_F(CDesktopFilesTest, FehReadsTheScriptWithoutRunningIt) {
    m_environment["XDG_CURRENT_DESKTOP"] = "";
    Write("home/.fehbg",
          "#!/bin/sh\nfeh --no-fehbg --bg-center '" + m_root + "/it'\"'\"'s.bmp' \n");
    chmod((m_root + "/home/.fehbg").c_str(), 0755);
    EXPECT_EQ(ReadPath(), m_root + "/it's.bmp");
    // Applying runs feh with the placement read; without an X display it fails, quietly.
    const CChildResult applied = RunDesktopDriver({"apply"}, m_environment);
    EXPECT_TRUE(applied.exited && applied.exitCode == 0 && applied.err.empty())
        << Describe(applied);

    const std::string marker = m_root + "/ran";
    Write("home/.fehbg", "#!/bin/sh\ntouch " + marker + "\nfeh --bg-fill /a.bmp\n");
    EXPECT_EQ(ReadPath(), std::nullopt);
    Write("home/.fehbg", "feh --bg-fill \"$(touch " + marker + ")\"\n");
    EXPECT_EQ(ReadPath(), std::nullopt);
    RunDesktopDriver({"apply", "/a.bmp"}, m_environment);
    EXPECT_FALSE(fs::exists(marker));
}

// A program that a traced run had the kernel start.
struct CExecuted {
    std::string file;
    std::vector<std::string> argv;
};

// One string of a line that strace printed with -xx, where every byte is written as \xHH,
// starting at the quote at `pos`; `pos` ends after the closing quote.
std::optional<std::string> ReadTracedString(const std::string& line, std::size_t& pos) {
    if (pos >= line.size() || line[pos] != '"') {
        return std::nullopt;
    }
    std::string text;
    for (++pos; pos + 3 < line.size() && line.compare(pos, 2, "\\x") == 0; pos += 4) {
        text += static_cast<char>(std::stoi(line.substr(pos + 2, 2), nullptr, 16));
    }
    if (pos >= line.size() || line[pos] != '"') {
        return std::nullopt;
    }
    ++pos;
    return text;
}

// The programs started in every process that strace -ff -xx traced into `folder`: the calls of
// execve that succeeded. Each process has a file of its own, so no call is split across lines.
std::vector<CExecuted> ReadExecutions(const fs::path& folder) {
    std::vector<CExecuted> executed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::ifstream trace(entry.path());
        for (std::string line; std::getline(trace, line);) {
            if (!line.starts_with("execve(") || !line.ends_with(") = 0")) {
                continue;
            }
            std::size_t pos = 7;
            CExecuted run;
            std::optional<std::string> file = ReadTracedString(line, pos);
            EXPECT_TRUE(file && line.compare(pos, 3, ", [") == 0) << line;
            if (!file || line.compare(pos, 3, ", [") != 0) {
                continue;
            }
            run.file = *file;
            for (pos += 3; pos < line.size() && line[pos] != ']';) {
                std::optional<std::string> argument = ReadTracedString(line, pos);
                EXPECT_TRUE(argument.has_value()) << line;
                if (!argument) {
                    break;
                }
                run.argv.push_back(std::move(*argument));
                if (line.compare(pos, 2, ", ") == 0) {
                    pos += 2;
                }
            }
            executed.push_back(std::move(run));
        }
    }
    return executed;
}

// Whether a run asks for `picture`: one of its arguments names that file, however spelt, as
// "--set-wallpaper=PATH" or as a path with sway's backslashes before special characters.
bool AsksFor(const CExecuted& run, const std::string& picture) {
    for (std::size_t i = 1; i < run.argv.size(); ++i) {
        std::string named = run.argv[i];
        if (named.starts_with("--set-wallpaper=")) {
            named.erase(0, std::string_view("--set-wallpaper=").size());
        }
        std::erase(named, '\\');
        std::error_code error;
        if (!named.empty() && fs::equivalent(named, picture, error)) {
            return true;
        }
    }
    return false;
}

// A desktop whose apply asks its own program to show the picture again, with no answer that
// says which picture the desktop shows afterwards.
struct CApplyCase {
    const char* name;
    const char* desktop;  // XDG_CURRENT_DESKTOP
    const char* settingFile;
    std::string (*settingText)(const std::string& picture);
    const char* program;  // what the apply runs
};

const CApplyCase kApplyCases[] = {
    {"Lxde", "LXDE", "home/.config/pcmanfm/LXDE/desktop-items-0.conf",
     [](const std::string& picture) {
         return "[*]\nwallpaper_mode=center\nwallpaper_common=1\nwallpaper=" + picture + "\n";
     },
     "pcmanfm"},
    {"Lxqt", "LXQt", "home/.config/pcmanfm-qt/lxqt/settings.conf",
     [](const std::string& picture) {
         return "[Desktop]\nWallpaperMode=center\nWallpaper=" + picture + "\n";
     },
     "pcmanfm-qt"},
    // No sway runs here: the backend reads the file that sway would load.
    {"Sway", "sway", "home/.config/sway/config",
     [](const std::string& picture) { return "output * bg " + picture + " center\n"; }, "swaymsg"},
};

void PrintTo(const CApplyCase& desktop, std::ostream* out) {
    *out << desktop.name;
}

class CApplyAfterChangeTest : public CDesktopFilesTest,
                              public ::testing::WithParamInterface<CApplyCase> {};

// The user (or a wallpaper rotator) picks another picture between the run's reading and its
// apply. These desktops take the request in their own time and tell nobody what they then
// show, so the test watches what the apply has the kernel run: the desktop's program asked for
// the picture read, or not. The same rewrite of the setting that keeps the picture proves the
// other side: then the apply does ask for it.
TEST_P(CApplyAfterChangeTest, AsksForThePictureReadOnlyWhileTheSettingStillNamesIt) {
    const CApplyCase& desktop = GetParam();
    if (RunChild({"strace", "-qq", "-o", "/dev/null", "true"}, m_environment).exitCode != 0) {
        GTEST_SKIP() << "strace is not installed, or may not trace here (apt-get install strace)";
    }
    m_environment["XDG_CURRENT_DESKTOP"] = desktop.desktop;
    const std::string read = m_root + "/pictures/read.bmp";
    const std::string chosen = m_root + "/pictures/chosen.bmp";
    Write("pictures/read.bmp", "BM");
    Write("pictures/chosen.bmp", "BM");
    // The leak checker of a sanitizer build cannot work in a traced process.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string asan =
        "ASAN_OPTIONS=" +
        (asanOptions != nullptr && *asanOptions != '\0' ? std::string(asanOptions) + ":" : "") +
        "detect_leaks=0";

    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "another picture chosen meanwhile" : "the same picture kept");
        Write(desktop.settingFile, desktop.settingText(read));
        Write("staged", desktop.settingText(changed ? chosen : read));
        const fs::path traces = fs::path(m_root) / (changed ? "trace-changed" : "trace-kept");
        fs::create_directories(traces);
        const CChildResult result = RunDesktopDriverUnder(
            {"strace", "-f", "-ff", "-qq", "-v", "-xx", "-s", "65536", "-e", "trace=execve", "-e",
             "signal=none", "-E", asan, "-o", (traces / "process").string()},
            {"apply-after", "cp", m_root + "/staged", m_root + "/" + desktop.settingFile},
            m_environment);
        ASSERT_TRUE(result.exited && result.exitCode == 0) << Describe(result);
        EXPECT_EQ(result.out, read);

        const std::vector<CExecuted> executed = ReadExecutions(traces);
        std::size_t changes = 0;
        std::size_t requestsForRead = 0;
        std::size_t requestsForChosen = 0;
        for (const CExecuted& run : executed) {
            changes += fs::path(run.file).filename() == "cp" ? 1 : 0;
            if (fs::path(run.file).filename() == desktop.program) {
                requestsForRead += AsksFor(run, read) ? 1 : 0;
                requestsForChosen += AsksFor(run, chosen) ? 1 : 0;
            }
        }
        // The trace saw the change made meanwhile, so it saw the processes of the run.
        EXPECT_EQ(changes, 1u);
        EXPECT_EQ(requestsForRead > 0, !changed) << requestsForRead;
        EXPECT_EQ(requestsForChosen, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, CApplyAfterChangeTest, ::testing::ValuesIn(kApplyCases),
                         [](const ::testing::TestParamInfo<CApplyCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
