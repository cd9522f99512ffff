// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/screen_fit.h"

// One output of the session, as the X server or the compositor tells it. Outputs are named by
// their connector ("HDMI-1", "Virtual-1") or, where there is none, their model, never by their
// index, which changes when screens are plugged.
struct CScreenOutput {
    std::string name;
    // Where the output's top-left corner lies on the desktop, and its size, both in device
    // pixels: a scaled HiDPI output counts the pixels it lights.
    CPoint position;
    CSize size;
    bool primary = false;
};

// Every output of the session that shows a picture, the primary one first, from the first
// source that tells of any: the compositor that the session runs (sway, over its socket,
// through the program's sway module; GNOME's, in a Wayland session or without an X display,
// through mutter_outputs.h), else the X display named by DISPLAY (RandR's monitors, else its
// outputs, through the program's X screen reader, in their modules of the program folder).
// Empty where none tells. On Windows, the monitors that the system tells, by their device names,
// the primary one first.
std::vector<CScreenOutput> ReadScreenOutputs(const std::string& programFolder);

// The size of the screen that shows the wallpaper, as the session tells it: the primary
// output of those above (the first where none is primary), else the whole X screen where the
// server tells no outputs. Empty without a display or the modules. On Windows, the primary
// monitor's.
std::optional<CSize> ReadScreenSize(const std::string& programFolder);
