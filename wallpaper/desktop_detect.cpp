#include "wallpaper/desktop_detect.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "files/ascii_text.h"

namespace {

// The names by which sessions call their desktop: the XDG_CURRENT_DESKTOP entries and the
// session names of XDG_SESSION_DESKTOP and DESKTOP_SESSION. Desktops built on the same shell and
// settings share a backend.
constexpr std::pair<std::string_view, CDesktopKind> kDesktopNames[] = {
    {"GNOME", CDesktopKind::Gnome},
    {"GNOME-Classic", CDesktopKind::Gnome},
    {"GNOME-Flashback", CDesktopKind::Gnome},
    {"gnome-xorg", CDesktopKind::Gnome},
    {"gnome-wayland", CDesktopKind::Gnome},
    {"gnome-classic-xorg", CDesktopKind::Gnome},
    {"gnome-classic-wayland", CDesktopKind::Gnome},
    {"ubuntu", CDesktopKind::Gnome},
    {"ubuntu-xorg", CDesktopKind::Gnome},
    {"ubuntu-wayland", CDesktopKind::Gnome},
    {"Unity", CDesktopKind::Gnome},
    {"Budgie", CDesktopKind::Gnome},
    {"budgie-desktop", CDesktopKind::Gnome},
    {"Pantheon", CDesktopKind::Gnome},
    {"X-Cinnamon", CDesktopKind::Cinnamon},
    {"Cinnamon", CDesktopKind::Cinnamon},
    {"cinnamon2d", CDesktopKind::Cinnamon},
    {"cinnamon-wayland", CDesktopKind::Cinnamon},
    {"MATE", CDesktopKind::Mate},
    {"XFCE", CDesktopKind::Xfce},
    {"xubuntu", CDesktopKind::Xfce},
    {"KDE", CDesktopKind::Kde},
    {"plasma", CDesktopKind::Kde},
    {"plasmawayland", CDesktopKind::Kde},
    {"plasmax11", CDesktopKind::Kde},
    {"kde-plasma", CDesktopKind::Kde},
    {"LXDE", CDesktopKind::Lxde},
    {"LXDE-pi", CDesktopKind::Lxde},
    {"LXQt", CDesktopKind::Lxqt},
    {"sway", CDesktopKind::Sway},
    // Session names of GNOME's fallback sessions and of a distribution's own GNOME session.
    {"gnome-flashback-metacity", CDesktopKind::Gnome},
    {"gnome-flashback-compiz", CDesktopKind::Gnome},
    {"pop", CDesktopKind::Gnome},
};

CDesktopKind KindOfName(std::string_view name) {
    for (const auto& [known, kind] : kDesktopNames) {
        if (EqualIgnoringAsciiCase(name, known)) {
            return kind;
        }
    }
    return CDesktopKind::Unknown;
}

// The first entry of a colon-separated list that names a known desktop.
CDesktopKind KindOfList(std::string_view names) {
    while (!names.empty()) {
        const std::size_t end = names.find(':');
        const CDesktopKind kind = KindOfName(names.substr(0, end));
        if (kind != CDesktopKind::Unknown || end == std::string_view::npos) {
            return kind;
        }
        names.remove_prefix(end + 1);
    }
    return CDesktopKind::Unknown;
}

// Some display managers put the path of the session file into DESKTOP_SESSION rather than the
// session's name.
std::string_view SessionName(std::string_view session) {
    const std::size_t slash = session.rfind('/');
    if (slash != std::string_view::npos) {
        session.remove_prefix(slash + 1);
    }
    constexpr std::string_view kSuffix = ".desktop";
    if (session.size() > kSuffix.size() && session.ends_with(kSuffix)) {
        session.remove_suffix(kSuffix.size());
    }
    return session;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

CSessionSigns ReadSessionSigns() {
    CSessionSigns signs;
    signs.currentDesktop = Variable("XDG_CURRENT_DESKTOP");
    signs.sessionDesktop = Variable("XDG_SESSION_DESKTOP");
    signs.desktopSession = Variable("DESKTOP_SESSION");
    signs.hasSwaySocket = !Variable("SWAYSOCK").empty();
    signs.isKdeFullSession = Variable("KDE_FULL_SESSION") == "true";
    const std::string home = Variable("HOME");
    std::error_code error;
    signs.hasFehbg = !home.empty() && std::filesystem::is_regular_file(
                                          std::filesystem::path(home) / ".fehbg", error);
    return signs;
}

CDesktopKind DetectDesktop(const CSessionSigns& signs) {
    if (const CDesktopKind kind = KindOfList(signs.currentDesktop); kind != CDesktopKind::Unknown) {
        return kind;
    }
    // sway sets its socket for every program it starts, whatever the session was called.
    if (signs.hasSwaySocket) {
        return CDesktopKind::Sway;
    }
    if (signs.isKdeFullSession) {
        return CDesktopKind::Kde;
    }
    if (const CDesktopKind kind = KindOfName(signs.sessionDesktop); kind != CDesktopKind::Unknown) {
        return kind;
    }
    if (const CDesktopKind kind = KindOfName(SessionName(signs.desktopSession));
        kind != CDesktopKind::Unknown) {
        return kind;
    }
    // A window manager without a desktop of its own, whose background feh paints and restores
    // from the script it wrote.
    if (signs.hasFehbg) {
        return CDesktopKind::Feh;
    }
    return CDesktopKind::Unknown;
}
