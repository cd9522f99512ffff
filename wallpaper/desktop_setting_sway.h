// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"

// The background that sway (and a compositor that shares its configuration and swaymsg) shows
// on the focused output, as the configuration in effect sets it. The backend lives in a module
// of the program folder with the JSON library that reads sway's answers (see desktop_module.h).
inline constexpr const char* kSwayModuleName = "calendar-dials-sway.so";
inline constexpr const char* kSwayModuleEntry = "CalendarDialsSwaySetting";

// The module's one entry point: a new backend, which the caller owns.
extern "C" IDesktopSetting* CalendarDialsSwaySetting();
