// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"

// The image wallpaper of the Plasma desktop: read from the shell's containment configuration,
// applied through the shell's scripting interface on the session bus, which it reaches through
// GIO. The backend lives in a module of the program folder with GIO (see desktop_module.h).
inline constexpr const char* kKdeModuleName = "calendar-dials-kde.so";
inline constexpr const char* kKdeModuleEntry = "CalendarDialsKdeSetting";

// The module's one entry point: a new backend, which the caller owns.
extern "C" IDesktopSetting* CalendarDialsKdeSetting();
