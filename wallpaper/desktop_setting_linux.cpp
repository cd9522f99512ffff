// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_linux.h"

#include <optional>
#include <string>
#include <utility>

#include "wallpaper/desktop_module.h"
#include "wallpaper/desktop_setting_feh.h"
#include "wallpaper/desktop_setting_gsettings.h"
#include "wallpaper/desktop_setting_kde.h"
#include "wallpaper/desktop_setting_lxde.h"
#include "wallpaper/desktop_setting_lxqt.h"
#include "wallpaper/desktop_setting_sway.h"
#include "wallpaper/desktop_setting_xfce.h"
#include "wallpaper/x_screen.h"

namespace {

// The backend that a module's entry point of the type `TEntry` makes from `arguments`, or null
// where the module is missing or broken. Only the entry's type is named here: its code is the
// module's, and the program links none of it.
template <class TEntry, class... TArguments>
std::unique_ptr<IDesktopSetting> LoadDesktopSetting(const std::string& programFolder,
                                                    const char* moduleName, const char* entryName,
                                                    TArguments... arguments) {
    auto* entry =
        reinterpret_cast<TEntry>(ProgramModuleEntry(programFolder, moduleName, entryName));
    return std::unique_ptr<IDesktopSetting>(entry != nullptr ? entry(arguments...) : nullptr);
}

std::unique_ptr<IDesktopSetting> LoadSwayDesktopSetting(const std::string& programFolder) {
    return LoadDesktopSetting<decltype(&CalendarDialsSwaySetting)>(programFolder, kSwayModuleName,
                                                                   kSwayModuleEntry);
}

std::unique_ptr<IDesktopSetting> LoadGSettingsDesktopSetting(const std::string& programFolder,
                                                             const CGSettingsWallpaperKeys& keys,
                                                             CGSettingsRedisplay redisplay) {
    return LoadDesktopSetting<decltype(&CalendarDialsGSettingsSetting)>(
        programFolder, kGSettingsModuleName, kGSettingsModuleEntry, &keys, redisplay);
}

CXScreenReader LoadXScreenReader(const std::string& programFolder) {
    auto* entry = reinterpret_cast<decltype(&CalendarDialsReadXScreenState)>(
        ProgramModuleEntry(programFolder, kXScreenModuleName, kXScreenModuleEntry));
    if (entry == nullptr) {
        return nullptr;
    }
    return [entry]() -> std::optional<CXScreenState> {
        CXScreenState state;
        return entry(&state) ? std::optional<CXScreenState>(std::move(state)) : std::nullopt;
    };
}

}  // namespace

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
         // The shell's background cache watches the picture file and loads it again when it is
         // replaced.
         [](const std::string& programFolder) {
             return LoadGSettingsDesktopSetting(programFolder, kGnomeBackground,
                                                CGSettingsRedisplay::WatchesPictureFile);
         },
         "GNOME",
         "GSettings",
         ""},
        {"Cinnamon",
         {"X-Cinnamon", "Cinnamon", "cinnamon2d", "cinnamon-wayland"},
         nullptr,
         nullptr,
         // The settings daemon that paints the background watches the picture file.
         [](const std::string& programFolder) {
             return LoadGSettingsDesktopSetting(programFolder, kCinnamonBackground,
                                                CGSettingsRedisplay::WatchesPictureFile);
         },
         "Cinnamon",
         "GSettings",
         ""},
        {"Mate",
         {"MATE"},
         nullptr,
         nullptr,
         // The file manager that draws the desktop watches the picture file.
         [](const std::string& programFolder) {
             return LoadGSettingsDesktopSetting(programFolder, kMateBackground,
                                                CGSettingsRedisplay::WatchesPictureFile);
         },
         "MATE",
         "GSettings",
         ""},
        {"Xfce",
         {"XFCE", "xubuntu"},
         nullptr,
         nullptr,
         [](const std::string& programFolder) {
             const CXScreenReader readScreen = LoadXScreenReader(programFolder);
             return LoadDesktopSetting<decltype(&CalendarDialsXfceSetting)>(
                 programFolder, kXfceModuleName, kXfceModuleEntry, &readScreen);
         },
         "XFCE",
         "xfconf",
         ""},
        {"Sway",
         {"sway"},
         &CSessionSigns::hasSwaySocket,
         nullptr,
         &LoadSwayDesktopSetting,
         "sway",
         "swaymsg",
         ""},
        {"Kde",
         {"KDE", "plasma", "plasmawayland", "plasmax11", "kde-plasma"},
         &CSessionSigns::isKdeFullSession,
         nullptr,
         [](const std::string& programFolder) {
             const CXScreenReader readScreen = LoadXScreenReader(programFolder);
             return LoadDesktopSetting<decltype(&CalendarDialsKdeSetting)>(
                 programFolder, kKdeModuleName, kKdeModuleEntry, &readScreen);
         },
         "Plasma",
         "Plasma script",
         ""},
        {"Lxde",
         {"LXDE", "LXDE-pi"},
         nullptr,
         nullptr,
         [](const std::string& programFolder) {
             return CreateLxdeDesktopSetting(LoadXScreenReader(programFolder));
         },
         "LXDE",
         "pcmanfm",
         ""},
        {"Lxqt",
         {"LXQt"},
         nullptr,
         nullptr,
         [](const std::string&) { return CreateLxqtDesktopSetting(); },
         "LXQt",
         "pcmanfm-qt",
         ""},
        // A window manager without a desktop of its own, whose background feh paints and
        // restores from the script it wrote: only where nothing else names a desktop.
        {"Feh",
         {},
         nullptr,
         &CSessionSigns::hasFehbg,
         [](const std::string&) { return CreateFehDesktopSetting(); },
         "a window manager with feh",
         "feh",
         "have feh paint the background so that ~/.fehbg exists"},
    };
    return kDesktops;
}

std::unique_ptr<IDesktopSetting> CreateDesktopSetting(const std::string& programFolder) {
    const CDesktop* desktop = DetectDesktop(ReadSessionSigns(), LinuxDesktops());
    return desktop != nullptr ? desktop->createSetting(programFolder) : nullptr;
}
