// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_detect.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "files/ascii_text.h"

namespace {

// The result points into the caller's table and is valid only as long as that table is.
const CDesktop* DesktopOfName(std::string_view name, std::span<const CDesktop> desktops) {
    for (const CDesktop& desktop : desktops) {
        for (const std::string_view known : desktop.names) {
            if (EqualIgnoringAsciiCase(name, known)) {
                return &desktop;
            }
        }
    }
    return nullptr;
}

// The first entry of a colon-separated list that names a known desktop.
const CDesktop* DesktopOfList(std::string_view names, std::span<const CDesktop> desktops) {
    while (!names.empty()) {
        const std::size_t end = names.find(':');
        // For the last entry `end` is npos, and substr then takes all that is left.
        const CDesktop* desktop = DesktopOfName(names.substr(0, end), desktops);
        // Ends at the first known name or at the last entry, where the result may be null.
        // "foo:XFCE" tries "foo", drops it with its colon and then tries "XFCE".
        if (desktop != nullptr || end == std::string_view::npos) {
            return desktop;
        }
        names.remove_prefix(end + 1);
    }
    // Reached for an empty list, or for one that ends in a colon without a known name.
    return nullptr;
}

// `sign` chooses which of a desktop's two sign members to look at, and that member in turn names
// the flag to read from the session, so one loop serves both kinds of sign.
const CDesktop* DesktopOfSign(const CSessionSigns& signs, bool CSessionSigns::*CDesktop::*sign,
                              std::span<const CDesktop> desktops) {
    for (const CDesktop& desktop : desktops) {
        // The null test has to come first, since reading a flag through a null member pointer is
        // undefined.
        if (desktop.*sign != nullptr && signs.*(desktop.*sign)) {
            return &desktop;
        }
    }
    return nullptr;
}

// Some display managers put the path of the session file into DESKTOP_SESSION rather than the
// session's name.
std::string_view SessionName(std::string_view session) {
    // "/usr/share/xsessions/xfce.desktop" is cut to "xfce.desktop" here and to "xfce" below; a
    // plain session name passes unchanged.
    const std::size_t slash = session.rfind('/');
    if (slash != std::string_view::npos) {
        session.remove_prefix(slash + 1);
    }
    constexpr std::string_view kSuffix = ".desktop";
    // The size must be greater, not equal, so a name that is only ".desktop" is kept instead of
    // becoming empty.
    if (session.size() > kSuffix.size() && session.ends_with(kSuffix)) {
        session.remove_suffix(kSuffix.size());
    }
    return session;
}

// An unset variable and an empty one look the same to the callers.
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
    // Without the check of HOME, an empty one would make this look for ".fehbg" in the working
    // folder. Passing `error` keeps a failed lookup from throwing; it counts as no file.
    signs.hasFehbg = !home.empty() && std::filesystem::is_regular_file(
                                          std::filesystem::path(home) / ".fehbg", error);
    return signs;
}

// Each step runs only if those before it found nothing, so the order of the steps is the order of
// precedence.
const CDesktop* DetectDesktop(const CSessionSigns& signs, std::span<const CDesktop> desktops) {
    if (const CDesktop* desktop = DesktopOfList(signs.currentDesktop, desktops)) {
        return desktop;
    }
    if (const CDesktop* desktop = DesktopOfSign(signs, &CDesktop::signBeforeNames, desktops)) {
        return desktop;
    }
    if (const CDesktop* desktop = DesktopOfName(signs.sessionDesktop, desktops)) {
        return desktop;
    }
    // Only this variable goes through SessionName; the one above is compared as it stands.
    if (const CDesktop* desktop = DesktopOfName(SessionName(signs.desktopSession), desktops)) {
        return desktop;
    }
    return DesktopOfSign(signs, &CDesktop::signAfterNames, desktops);
}
