// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_linux.h"

#include "wallpaper/desktop_setting_feh.h"
#include "wallpaper/desktop_setting_gsettings.h"
#include "wallpaper/desktop_setting_kde.h"
#include "wallpaper/desktop_setting_lxde.h"
#include "wallpaper/desktop_setting_lxqt.h"
#include "wallpaper/desktop_setting_sway.h"
#include "wallpaper/desktop_setting_xfce.h"

std::span<const CDesktop> LinuxDesktops() {
    // Desktops built on the same shell and settings share a backend. sway comes before KDE:
    // it sets its socket for every program it starts, whatever the session was called, even
    // where a KDE session flag was inherited.
    static const CDesktop kDesktops[] = {
        {"Gnome",
         {"GNOME", "GNOME-Classic", "GNOME-Flashback", "gnome-xorg", "gnome-wayland",
          "gnome-classic-xorg", "gnome-classic-wayland", "ubuntu", "ubuntu-xorg", "ubuntu-wayland",
          "Unity", "Budgie", "budgie-desktop", "Pantheon",
          // The session names of GNOME's fallback sessions and of a distribution's own.
          "gnome-flashback-metacity", "gnome-flashback-compiz", "pop"},
         nullptr,
         nullptr,
         [] { return CreateGSettingsDesktopSetting(kGnomeBackground); }},
        {"Cinnamon",
         {"X-Cinnamon", "Cinnamon", "cinnamon2d", "cinnamon-wayland"},
         nullptr,
         nullptr,
         [] { return CreateGSettingsDesktopSetting(kCinnamonBackground); }},
        {"Mate",
         {"MATE"},
         nullptr,
         nullptr,
         [] { return CreateGSettingsDesktopSetting(kMateBackground); }},
        {"Xfce", {"XFCE", "xubuntu"}, nullptr, nullptr, &CreateXfceDesktopSetting},
        {"Sway", {"sway"}, &CSessionSigns::hasSwaySocket, nullptr, &CreateSwayDesktopSetting},
        {"Kde",
         {"KDE", "plasma", "plasmawayland", "plasmax11", "kde-plasma"},
         &CSessionSigns::isKdeFullSession,
         nullptr,
         &CreateKdeDesktopSetting},
        {"Lxde", {"LXDE", "LXDE-pi"}, nullptr, nullptr, &CreateLxdeDesktopSetting},
        {"Lxqt", {"LXQt"}, nullptr, nullptr, &CreateLxqtDesktopSetting},
        // A window manager without a desktop of its own, whose background feh paints and
        // restores from the script it wrote: only where nothing else names a desktop.
        {"Feh", {}, nullptr, &CSessionSigns::hasFehbg, &CreateFehDesktopSetting},
    };
    return kDesktops;
}

std::unique_ptr<IDesktopSetting> CreateDesktopSetting() {
    const CDesktop* desktop = DetectDesktop(ReadSessionSigns(), LinuxDesktops());
    return desktop != nullptr ? desktop->createSetting() : nullptr;
}
