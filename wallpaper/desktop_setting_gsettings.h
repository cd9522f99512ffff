// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"

// Where a GSettings-based desktop keeps its wallpaper.
struct CGSettingsWallpaperKeys {
    const char* schema;
    const char* key;
    // Used instead of `key` while the user prefers a dark style; null where there is none.
    const char* darkKey;
    // Whether the key holds a file:// URI rather than a plain path.
    bool holdsUri;
};

inline constexpr CGSettingsWallpaperKeys kGnomeBackground = {
    "org.gnome.desktop.background", "picture-uri", "picture-uri-dark", true};
inline constexpr CGSettingsWallpaperKeys kCinnamonBackground = {"org.cinnamon.desktop.background",
                                                                "picture-uri", nullptr, true};
inline constexpr CGSettingsWallpaperKeys kMateBackground = {"org.mate.background",
                                                            "picture-filename", nullptr, false};

// How a desktop comes to show its picture file again once the file was replaced under the same
// name.
enum class CGSettingsRedisplay {
    // It watches the file itself, so its setting is left alone when the path stays the same.
    WatchesPictureFile,
    // Only a write of its setting makes it load the picture again, even of the same value.
    OnSettingWrite,
};

// The backend lives in a module of the program folder with GIO (see desktop_module.h).
inline constexpr const char* kGSettingsModuleName = "calendar-dials-gsettings.so";
inline constexpr const char* kGSettingsModuleEntry = "CalendarDialsGSettingsSetting";

// The module's one entry point: a new backend for the desktop that keeps its wallpaper in
// `keys`, which the caller owns.
extern "C" IDesktopSetting* CalendarDialsGSettingsSetting(const CGSettingsWallpaperKeys* keys,
                                                          CGSettingsRedisplay redisplay);
