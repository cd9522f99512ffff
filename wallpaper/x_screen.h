// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

// What the X server of the session says about the screen that the user sees.
struct CXScreenState {
    // The workspace shown, counted from 0, as the window manager announces it on the root
    // window; empty when no window manager does.
    std::optional<int> currentWorkspace;
    // The names of the outputs that show a picture (connectors such as "eDP-1"), the primary
    // output first, then the others in the server's order.
    std::vector<std::string> activeOutputs;
};

// The state of the X display named by DISPLAY, or nothing where there is no X display to ask.
std::optional<CXScreenState> ReadXScreenState();
