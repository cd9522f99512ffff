// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"
#include "wallpaper/x_screen.h"

// The backdrop that xfdesktop shows, kept in the xfce4-desktop channel of the xfconf daemon,
// reached over the session bus through GIO. The backend lives in a module of the program folder
// with GIO (see desktop_module.h).
inline constexpr const char* kXfceModuleName = "calendar-dials-xfce.so";
inline constexpr const char* kXfceModuleEntry = "CalendarDialsXfceSetting";

// The module's one entry point: a new backend, which the caller owns. It asks the X server
// through a copy of `readScreen`; without one there is no backend.
extern "C" IDesktopSetting* CalendarDialsXfceSetting(const CXScreenReader* readScreen);
