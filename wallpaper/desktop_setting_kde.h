// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"
#include "wallpaper/x_screen.h"

// The image wallpaper of the Plasma desktop: read from the shell's containment configuration,
// applied through the shell's scripting interface on the session bus, which it reaches through
// GIO. The backend lives in a module of the program folder with GIO (see desktop_module.h).
inline constexpr const char* kKdeModuleName = "calendar-dials-kde.so";
inline constexpr const char* kKdeModuleEntry = "CalendarDialsKdeSetting";

// The module's one entry point: a new backend, which the caller owns. It asks the X server for
// the order of the screens through a copy of `readScreen`, where there is one.
extern "C" IDesktopSetting* CalendarDialsKdeSetting(const CXScreenReader* readScreen);
