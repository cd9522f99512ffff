// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wallpaper/desktop_setting_gsettings.h"

// One output as GNOME's compositor lays the session out: a logical monitor of its display
// configuration, which shows one part of the desktop.
struct CMutterOutput {
    // The connector of the first monitor that shows it ("DP-1", "eDP-1", "Meta-0" for a virtual
    // one); monitors that mirror each other share one logical monitor.
    std::string connector;
    // Where its top-left corner lies, in device pixels.
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The size of the picture it shows, in device pixels: the monitor's current mode, turned
    // with the output, so that a portrait screen is taller than wide.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The scale that the compositor draws the output at, 2 on many HiDPI screens; the sizes
    // above count the pixels that the screen lights whatever it is.
    double scale = 1;
    bool primary = false;
};

// The reader lives in GNOME's module of the program folder, which has GIO already (see
// desktop_module.h).
inline constexpr const char* kMutterOutputsModuleName = kGSettingsModuleName;
inline constexpr const char* kMutterOutputsModuleEntry = "CalendarDialsReadMutterOutputs";

// The module's entry point: the logical monitors that GNOME's compositor answers with on the
// session bus (org.gnome.Mutter.DisplayConfig, GetCurrentState), in its order, into `outputs`;
// false where no compositor answers, and none is started. A monitor without a current mode
// shows nothing and is left out.
extern "C" bool CalendarDialsReadMutterOutputs(std::vector<CMutterOutput>* outputs);
