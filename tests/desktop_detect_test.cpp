// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_detect.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "files/ascii_text.h"
#include "tests/test_files.h"
#include "wallpaper/desktop_setting_gsettings.h"
#include "wallpaper/desktop_setting_kde.h"
#include "wallpaper/desktop_setting_linux.h"
#include "wallpaper/desktop_setting_sway.h"
#include "wallpaper/desktop_setting_xfce.h"
#include "wallpaper/x_screen.h"

namespace {

// Checks how the signs of a session lead to a desktop backend. A table of hand-made CSessionSigns
// goes through DetectDesktop with the LinuxDesktops list, each row as a test of its own. Two
// registry tests walk that same list, first for clashing names and backends that cannot be made,
// then with program folders whose modules are absent or unusable. The last test fills the signs
// from the environment and home folder through ReadSessionSigns, so it sets this process's
// variables, which the table rows do not need.
struct CDetectCase {
    const char* name;
    CSessionSigns signs;
    std::string_view expected;  // The desktop's name, or kNone.
};

constexpr std::string_view kNone = "";

// Leaves the other signs at their defaults, so a row built from this alone tests the
// XDG_CURRENT_DESKTOP list by itself.
CSessionSigns Current(const char* currentDesktop) {
    CSessionSigns signs;
    signs.currentDesktop = currentDesktop;
    return signs;
}

// Leaves currentDesktop at its default, because a known entry there would decide first and hide
// the two session names under test.
CSessionSigns Session(const char* sessionDesktop, const char* desktopSession) {
    CSessionSigns signs;
    signs.sessionDesktop = sessionDesktop;
    signs.desktopSession = desktopSession;
    return signs;
}

// Takes the signs by value and returns the changed copy, so calls nest: SwaySocketBeatsKdeFlag
// sets isKdeFullSession in the inner call and hasSwaySocket in the outer one.
CSessionSigns With(CSessionSigns signs, bool CSessionSigns::*flag) {
    signs.*flag = true;
    return signs;
}

// Rows with two signs fix which one wins: a known currentDesktop entry over the sway socket or the
// feh script, the socket over the KDE flag, sessionDesktop over desktopSession, and a session name
// over the feh script. Within a list, Deepin-ish:i3:MATE passes over two unknown entries and ends
// at Mate.
const CDetectCase kCases[] = {
    // XDG_CURRENT_DESKTOP as the desktops set it.
    {"Gnome", Current("GNOME"), "Gnome"},
    {"UbuntuGnome", Current("ubuntu:GNOME"), "Gnome"},
    {"GnomeClassic", Current("GNOME-Classic:GNOME"), "Gnome"},
    {"GnomeFlashback", Current("GNOME-Flashback:GNOME"), "Gnome"},
    {"Unity", Current("Unity:Unity7:ubuntu"), "Gnome"},
    {"Budgie", Current("Budgie:GNOME"), "Gnome"},
    {"Pantheon", Current("Pantheon"), "Gnome"},
    {"Cinnamon", Current("X-Cinnamon"), "Cinnamon"},
    {"CinnamonUnprefixed", Current("Cinnamon"), "Cinnamon"},
    {"Mate", Current("MATE"), "Mate"},
    {"Xfce", Current("XFCE"), "Xfce"},
    {"Kde", Current("KDE"), "Kde"},
    {"Lxde", Current("LXDE"), "Lxde"},
    {"RaspberryPiLxde", Current("LXDE-pi"), "Lxde"},
    {"Lxqt", Current("LXQt"), "Lxqt"},
    {"Sway", Current("sway"), "Sway"},
    // Any case, and the first known entry of the list decides.
    {"AnyCase", Current("xfce"), "Xfce"},
    {"UnknownEntriesSkipped", Current("Deepin-ish:i3:MATE"), "Mate"},
    {"FirstKnownWins", Current("LXQt:KDE"), "Lxqt"},
    {"EmptyEntriesSkipped", Current("::KDE:"), "Kde"},
    {"NoPrefixMatch", Current("GNOMEish"), kNone},
    {"Nothing", CSessionSigns{}, kNone},
    {"UnknownDesktopOnly", Current("i3"), kNone},
    // The variable decides over every other sign.
    {"CurrentDesktopBeatsSwaySocket", With(Current("GNOME"), &CSessionSigns::hasSwaySocket),
     "Gnome"},
    {"CurrentDesktopBeatsFehbg", With(Current("XFCE"), &CSessionSigns::hasFehbg), "Xfce"},
    // Without it, or where it names nothing known, the session's own signs.
    {"SwaySocket", With(Current(""), &CSessionSigns::hasSwaySocket), "Sway"},
    {"SwaySocketUnderUnknownName", With(Current("wlroots"), &CSessionSigns::hasSwaySocket), "Sway"},
    {"KdeFullSession", With(CSessionSigns{}, &CSessionSigns::isKdeFullSession), "Kde"},
    {"SwaySocketBeatsKdeFlag",
     With(With(CSessionSigns{}, &CSessionSigns::isKdeFullSession), &CSessionSigns::hasSwaySocket),
     "Sway"},
    {"SessionDesktop", Session("xfce", ""), "Xfce"},
    {"SessionDesktopBeatsDesktopSession", Session("KDE", "gnome"), "Kde"},
    {"DesktopSessionPlasmaWayland", Session("", "plasmawayland"), "Kde"},
    {"DesktopSessionCinnamon2d", Session("", "cinnamon2d"), "Cinnamon"},
    {"DesktopSessionUbuntuXorg", Session("", "ubuntu-xorg"), "Gnome"},
    {"DesktopSessionMate", Session("", "mate"), "Mate"},
    {"DesktopSessionLxqt", Session("", "lxqt"), "Lxqt"},
    {"DesktopSessionLxdeUpperCase", Session("", "LXDE"), "Lxde"},
    {"DesktopSessionAsSessionFile", Session("", "/usr/share/xsessions/plasma.desktop"), "Kde"},
    {"DesktopSessionAsSessionPath", Session("", "/usr/share/wayland-sessions/sway"), "Sway"},
    {"UnknownSessionNames", Session("i3", "i3"), kNone},
    {"SessionBeatsFehbg", With(Session("", "xubuntu"), &CSessionSigns::hasFehbg), "Xfce"},
    // A window manager of its own, whose background feh restores.
    {"Fehbg", With(Current("i3"), &CSessionSigns::hasFehbg), "Feh"},
    {"FehbgAlone", With(CSessionSigns{}, &CSessionSigns::hasFehbg), "Feh"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CDetectCase; without it a failing row would print as raw bytes.
void PrintTo(const CDetectCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class CDesktopDetectTest : public ::testing::TestWithParam<CDetectCase> {};

TEST_P(CDesktopDetectTest, PicksTheBackendOfTheSession) {
    const CDesktop* desktop = DetectDesktop(GetParam().signs, LinuxDesktops());
    // No match comes back as a null pointer, which is turned into kNone so that both outcomes
    // compare as names.
    EXPECT_EQ(desktop != nullptr ? desktop->name : kNone, GetParam().expected);
}

// The row's name becomes the end of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sessions, CDesktopDetectTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name that two desktops shared would select whichever is listed first; every desktop makes
// its backend.
TEST(DesktopRegistryTest, NamesSelectOneDesktopAndEachHasABackend) {
    const std::span<const CDesktop> desktops = LinuxDesktops();
    for (const CDesktop& desktop : desktops) {
        SCOPED_TRACE(desktop.name);
        // With no names and neither sign, nothing in a session could select the desktop.
        EXPECT_FALSE(desktop.names.empty() && desktop.signBeforeNames == nullptr &&
                     desktop.signAfterNames == nullptr);
        // Stops the test here on null, since the next line calls through it.
        ASSERT_NE(desktop.createSetting, nullptr);
        EXPECT_NE(desktop.createSetting(BuiltProgramFolder()), nullptr);
        for (const std::string_view& name : desktop.names) {
            for (const CDesktop& other : desktops) {
                for (const std::string_view& otherName : other.names) {
                    // Entries are told apart by address, so a name is excused only from matching
                    // itself; the same name listed twice within one desktop fails as well. This
                    // needs the loops to bind references, not copies.
                    EXPECT_TRUE((&other == &desktop && &otherName == &name) ||
                                !EqualIgnoringAsciiCase(name, otherName))
                        << name << " also names " << other.name;
                }
            }
        }
    }
}

// The desktops whose libraries live in modules of the program folder have no backend where the
// folder lacks the module or holds something else by its name; the other desktops keep theirs.
TEST(DesktopRegistryTest, ADesktopWhoseModuleIsMissingOrBrokenHasNoBackend) {
    // A desktop moved into or out of a module must be added or removed here, as the check below
    // works in both directions.
    const std::set<std::string_view> inModules = {"Gnome", "Cinnamon", "Mate", "Sway",
                                                  "Xfce",  "Kde",      "Lxde"};
    CTemporaryFolder missing;
    CTemporaryFolder broken;
    for (const char* name : {kGSettingsModuleName, kXfceModuleName, kKdeModuleName, kSwayModuleName,
                             kXScreenModuleName}) {
        WriteWholeFile(broken / name, std::string("not a shared object\n"));
    }
    for (const CTemporaryFolder* folder : {&missing, &broken}) {
        // The folder is passed with its trailing slash, the form that the driver's
        // --program-folder option also takes.
        const std::string programFolder = folder->Path().string() + "/";
        for (const CDesktop& desktop : LinuxDesktops()) {
            SCOPED_TRACE(programFolder + " " + std::string(desktop.name));
            // Comparing two booleans covers both sides: Gnome must give null in either folder,
            // while Lxqt, which is not in the set, must still give a backend.
            EXPECT_EQ(desktop.createSetting(programFolder) == nullptr,
                      inModules.contains(desktop.name));
        }
    }
}

// The signs come from this process's environment and home folder.
TEST(SessionSignsTest, ReadsTheEnvironmentAndTheFehScript) {
    CTemporaryFolder home;
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    setenv("XDG_SESSION_DESKTOP", "ubuntu", 1);
    setenv("DESKTOP_SESSION", "ubuntu-wayland", 1);
    // Cleared so that running the tests from inside a sway session does not change the result.
    unsetenv("SWAYSOCK");
    setenv("KDE_FULL_SESSION", "1", 1);
    CSessionSigns signs = ReadSessionSigns();
    EXPECT_EQ(signs.currentDesktop, "ubuntu:GNOME");
    EXPECT_EQ(signs.sessionDesktop, "ubuntu");
    EXPECT_EQ(signs.desktopSession, "ubuntu-wayland");
    EXPECT_FALSE(signs.hasSwaySocket);
    // KDE sets the flag to "true"; nothing else counts.
    EXPECT_FALSE(signs.isKdeFullSession);
    EXPECT_FALSE(signs.hasFehbg);

    WriteWholeFile(home / ".fehbg", std::string("#!/bin/sh\nfeh --no-fehbg --bg-fill '/a.png'\n"));
    setenv("SWAYSOCK", "/run/user/1000/sway-ipc.sock", 1);
    setenv("KDE_FULL_SESSION", "true", 1);
    // Unset rather than set to empty: a missing variable must read as empty text.
    unsetenv("XDG_CURRENT_DESKTOP");
    signs = ReadSessionSigns();
    EXPECT_EQ(signs.currentDesktop, "");
    EXPECT_TRUE(signs.hasSwaySocket);
    EXPECT_TRUE(signs.isKdeFullSession);
    EXPECT_TRUE(signs.hasFehbg);

    // A folder of that name is no feh script.
    std::filesystem::remove(home / ".fehbg");
    // The script had to be removed first, because a folder cannot be created where a file has the
    // name.
    std::filesystem::create_directory(home / ".fehbg");
    EXPECT_FALSE(ReadSessionSigns().hasFehbg);
}

}  // namespace
