// SPDX-License-Identifier: MIT
// The desktops whose wallpaper setting is a file of their own (LXDE, LXQt, feh), read by the
// backend the program picks, each run in a process of its own with a session made for it. What
// they do on screen is tested under a real X server by the tests in tests/screen.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

}  // namespace
