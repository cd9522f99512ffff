// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <vector>

#include "wallpaper/desktop_setting.h"
#include "wallpaper/session_output.h"

// The background that sway (and a compositor that shares its configuration and swaymsg) shows
// on the focused output, as the configuration in effect sets it. The backend lives in a module
// of the program folder with the JSON library that reads sway's answers (see desktop_module.h).
inline constexpr const char* kSwayModuleName = "calendar-dials-sway.so";
inline constexpr const char* kSwayModuleEntry = "CalendarDialsSwaySetting";

// The module's one entry point: a new backend, which the caller owns.
extern "C" IDesktopSetting* CalendarDialsSwaySetting();

// The outputs that show a picture now, the focused one first as the primary (sway has none of
// its own), each with the size of the picture drawn for it; false where sway cannot be asked.
inline constexpr const char* kSwayOutputsEntry = "CalendarDialsReadSwayOutputs";
extern "C" bool CalendarDialsReadSwayOutputs(std::vector<CSessionOutput>* outputs);
