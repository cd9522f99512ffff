#pragma once

#include <string>

// The desktops whose wallpaper setting we know, one backend each. Feh stands for a plain X11
// window manager whose wallpaper is painted by feh.
enum class CDesktopKind { Unknown, Gnome, Cinnamon, Mate, Xfce, Kde, Lxde, Lxqt, Sway, Feh };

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

// Which desktop a session runs. XDG_CURRENT_DESKTOP decides where it names a known desktop
// (any case, the first known name of the list); otherwise the sway socket, the KDE session
// flag, the session names and last a feh background script, in this order.
CDesktopKind DetectDesktop(const CSessionSigns& signs);
