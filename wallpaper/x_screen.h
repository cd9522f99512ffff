// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wallpaper/session_output.h"

// What the X server of the session says about the screen that the user sees.
struct CXScreenState {
    // The workspace shown, counted from 0, as the window manager announces it on the root
    // window; empty when no window manager does.
    std::optional<int> currentWorkspace;
    // The names of the outputs that show a picture (connectors such as "eDP-1"), the primary
    // output first, then the others in the server's order.
    std::vector<std::string> activeOutputs;
    // The size in pixels of the first of those outputs; the whole X screen's where the server
    // tells of no output that shows a picture.
    std::int32_t shownWidth = 0;
    std::int32_t shownHeight = 0;
    // Every monitor that shows a picture, with where it lies on the X screen, the primary one
    // first: the server's monitors (an output each, unless monitors were set up by hand), else
    // the outputs above.
    std::vector<CSessionOutput> outputs;
};

// The state as the user's choice of an output puts it: that output first, as if it were the
// primary one, with its size as the size shown. A name that no output has changes nothing.
inline void PutOutputFirst(CXScreenState& state, const std::string& name) {
    auto active = std::find(state.activeOutputs.begin(), state.activeOutputs.end(), name);
    if (active != state.activeOutputs.end()) {
        std::rotate(state.activeOutputs.begin(), active, active + 1);
    }
    auto output = std::find_if(state.outputs.begin(), state.outputs.end(),
                               [&name](const CSessionOutput& each) { return each.name == name; });
    if (output != state.outputs.end()) {
        std::rotate(state.outputs.begin(), output, output + 1);
        if (state.outputs.front().width > 0 && state.outputs.front().height > 0) {
            state.shownWidth = state.outputs.front().width;
            state.shownHeight = state.outputs.front().height;
        }
    }
}

// The state of the X display named by DISPLAY, or nothing where there is no X display to ask.
// It lives in a module of the program folder with the X libraries (see desktop_module.h).
std::optional<CXScreenState> ReadXScreenState();

// A way to read that state, as the backends that ask it are given one.
using CXScreenReader = std::function<std::optional<CXScreenState>()>;

inline constexpr const char* kXScreenModuleName = "calendar-dials-xscreen.so";
inline constexpr const char* kXScreenModuleEntry = "CalendarDialsReadXScreenState";

// The module's one entry point: ReadXScreenState into `state`, false where it read nothing.
extern "C" bool CalendarDialsReadXScreenState(CXScreenState* state);
