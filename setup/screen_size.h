// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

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

// The size of the screen that shows the wallpaper, as the session tells it: in a Wayland
// session or without an X display, the primary output of GNOME's compositor (mutter_outputs.h)
// in device pixels; else, or where no such compositor answers, the primary monitor of the X
// display named by DISPLAY (the first monitor that is on where none is primary, the whole X
// screen where the server tells no monitors), read by the program's own X screen reader in its
// module of the program folder. Empty without either.
std::optional<CSize> ReadScreenSize(const std::string& programFolder);
