#include "wallpaper/desktop_detect.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/test_files.h"

namespace {

struct CDetectCase {
    const char* name;
    CSessionSigns signs;
    CDesktopKind expected;
};

CSessionSigns Current(const char* currentDesktop) {
    CSessionSigns signs;
    signs.currentDesktop = currentDesktop;
    return signs;
}

CSessionSigns Session(const char* sessionDesktop, const char* desktopSession) {
    CSessionSigns signs;
    signs.sessionDesktop = sessionDesktop;
    signs.desktopSession = desktopSession;
    return signs;
}

CSessionSigns With(CSessionSigns signs, bool CSessionSigns::*flag) {
    signs.*flag = true;
    return signs;
}

const CDetectCase kCases[] = {
    // XDG_CURRENT_DESKTOP as the desktops set it.
    {"Gnome", Current("GNOME"), CDesktopKind::Gnome},
    {"UbuntuGnome", Current("ubuntu:GNOME"), CDesktopKind::Gnome},
    {"GnomeClassic", Current("GNOME-Classic:GNOME"), CDesktopKind::Gnome},
    {"GnomeFlashback", Current("GNOME-Flashback:GNOME"), CDesktopKind::Gnome},
    {"Unity", Current("Unity:Unity7:ubuntu"), CDesktopKind::Gnome},
    {"Budgie", Current("Budgie:GNOME"), CDesktopKind::Gnome},
    {"Pantheon", Current("Pantheon"), CDesktopKind::Gnome},
    {"Cinnamon", Current("X-Cinnamon"), CDesktopKind::Cinnamon},
    {"CinnamonUnprefixed", Current("Cinnamon"), CDesktopKind::Cinnamon},
    {"Mate", Current("MATE"), CDesktopKind::Mate},
    {"Xfce", Current("XFCE"), CDesktopKind::Xfce},
    {"Kde", Current("KDE"), CDesktopKind::Kde},
    {"Lxde", Current("LXDE"), CDesktopKind::Lxde},
    {"RaspberryPiLxde", Current("LXDE-pi"), CDesktopKind::Lxde},
    {"Lxqt", Current("LXQt"), CDesktopKind::Lxqt},
    {"Sway", Current("sway"), CDesktopKind::Sway},
    // Any case, and the first known entry of the list decides.
    {"AnyCase", Current("xfce"), CDesktopKind::Xfce},
    {"UnknownEntriesSkipped", Current("Deepin-ish:i3:MATE"), CDesktopKind::Mate},
    {"FirstKnownWins", Current("LXQt:KDE"), CDesktopKind::Lxqt},
    {"EmptyEntriesSkipped", Current("::KDE:"), CDesktopKind::Kde},
    {"NoPrefixMatch", Current("GNOMEish"), CDesktopKind::Unknown},
    {"Nothing", CSessionSigns{}, CDesktopKind::Unknown},
    {"UnknownDesktopOnly", Current("i3"), CDesktopKind::Unknown},
    // The variable decides over every other sign.
    {"CurrentDesktopBeatsSwaySocket", With(Current("GNOME"), &CSessionSigns::hasSwaySocket),
     CDesktopKind::Gnome},
    {"CurrentDesktopBeatsFehbg", With(Current("XFCE"), &CSessionSigns::hasFehbg),
     CDesktopKind::Xfce},
    // Without it, or where it names nothing known, the session's own signs.
    {"SwaySocket", With(Current(""), &CSessionSigns::hasSwaySocket), CDesktopKind::Sway},
    {"SwaySocketUnderUnknownName", With(Current("wlroots"), &CSessionSigns::hasSwaySocket),
     CDesktopKind::Sway},
    {"KdeFullSession", With(CSessionSigns{}, &CSessionSigns::isKdeFullSession), CDesktopKind::Kde},
    {"SwaySocketBeatsKdeFlag",
     With(With(CSessionSigns{}, &CSessionSigns::isKdeFullSession), &CSessionSigns::hasSwaySocket),
     CDesktopKind::Sway},
    {"SessionDesktop", Session("xfce", ""), CDesktopKind::Xfce},
    {"SessionDesktopBeatsDesktopSession", Session("KDE", "gnome"), CDesktopKind::Kde},
    {"DesktopSessionPlasmaWayland", Session("", "plasmawayland"), CDesktopKind::Kde},
    {"DesktopSessionCinnamon2d", Session("", "cinnamon2d"), CDesktopKind::Cinnamon},
    {"DesktopSessionUbuntuXorg", Session("", "ubuntu-xorg"), CDesktopKind::Gnome},
    {"DesktopSessionMate", Session("", "mate"), CDesktopKind::Mate},
    {"DesktopSessionLxqt", Session("", "lxqt"), CDesktopKind::Lxqt},
    {"DesktopSessionLxdeUpperCase", Session("", "LXDE"), CDesktopKind::Lxde},
    {"DesktopSessionAsSessionFile", Session("", "/usr/share/xsessions/plasma.desktop"),
     CDesktopKind::Kde},
    {"DesktopSessionAsSessionPath", Session("", "/usr/share/wayland-sessions/sway"),
     CDesktopKind::Sway},
    {"UnknownSessionNames", Session("i3", "i3"), CDesktopKind::Unknown},
    {"SessionBeatsFehbg", With(Session("", "xubuntu"), &CSessionSigns::hasFehbg),
     CDesktopKind::Xfce},
    // A window manager of its own, whose background feh restores.
    {"Fehbg", With(Current("i3"), &CSessionSigns::hasFehbg), CDesktopKind::Feh},
    {"FehbgAlone", With(CSessionSigns{}, &CSessionSigns::hasFehbg), CDesktopKind::Feh},
};

void PrintTo(const CDetectCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class CDesktopDetectTest : public ::testing::TestWithParam<CDetectCase> {};

TEST_P(CDesktopDetectTest, PicksTheBackendOfTheSession) {
    EXPECT_EQ(DetectDesktop(GetParam().signs), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sessions, CDesktopDetectTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The signs come from this process's environment and home folder.
TEST(SessionSignsTest, ReadsTheEnvironmentAndTheFehScript) {
    CTemporaryFolder home;
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    setenv("XDG_SESSION_DESKTOP", "ubuntu", 1);
    setenv("DESKTOP_SESSION", "ubuntu-wayland", 1);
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
    unsetenv("XDG_CURRENT_DESKTOP");
    signs = ReadSessionSigns();
    EXPECT_EQ(signs.currentDesktop, "");
    EXPECT_TRUE(signs.hasSwaySocket);
    EXPECT_TRUE(signs.isKdeFullSession);
    EXPECT_TRUE(signs.hasFehbg);

    // A folder of that name is no feh script.
    std::filesystem::remove(home / ".fehbg");
    std::filesystem::create_directory(home / ".fehbg");
    EXPECT_FALSE(ReadSessionSigns().hasFehbg);
}

}  // namespace
