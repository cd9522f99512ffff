// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wallpaper/desktop_setting.h"

// What a session tells of the desktop it runs. The strings are empty where the variable is not
// set.
struct CSessionSigns {
    std::string currentDesktop;     // XDG_CURRENT_DESKTOP: a colon-separated list of names.
    std::string sessionDesktop;     // XDG_SESSION_DESKTOP, as the display manager set it.
    std::string desktopSession;     // DESKTOP_SESSION: a session name, sometimes a session file.
    bool hasSwaySocket = false;     // SWAYSOCK is set.
    bool isKdeFullSession = false;  // KDE_FULL_SESSION is "true".
    bool hasFehbg = false;          // ~/.fehbg exists.
};

// The signs of the session this process runs in.
CSessionSigns ReadSessionSigns();

// A desktop whose wallpaper setting we know, and its backend.
struct CDesktop {
    std::string_view name;
    // The names by which sessions call it: XDG_CURRENT_DESKTOP entries and the session names of
    // XDG_SESSION_DESKTOP and DESKTOP_SESSION, in any case. No two desktops share a name.
    std::vector<std::string_view> names;
    // A sign of the session that selects the desktop where XDG_CURRENT_DESKTOP names none we
    // know: one that decides before the session names, or one that counts only after them.
    bool CSessionSigns::*signBeforeNames = nullptr;
    bool CSessionSigns::*signAfterNames = nullptr;
    // The backend, which may be loaded from a module of the program folder (ending in a
    // separator); null where that module is missing or broken.
    std::unique_ptr<IDesktopSetting> (*createSetting)(const std::string& programFolder) = nullptr;
    // What the user is told: the desktop's name, the part of it through which the backend reaches
    // the setting, and for a desktop that no session name selects, how a session gets it.
    std::string_view title;
    std::string_view through;
    std::string_view howToGetIt;
};

// Which of the desktops a session runs, or none. XDG_CURRENT_DESKTOP decides where it names a
// known desktop (the first known name of the list); otherwise the signs that decide before the
// session names, XDG_SESSION_DESKTOP, DESKTOP_SESSION and last the signs that count after them,
// in this order. Where two desktops' signs are both present, the one listed first wins.
const CDesktop* DetectDesktop(const CSessionSigns& signs, std::span<const CDesktop> desktops);
