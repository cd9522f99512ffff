// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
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
    // The size in pixels of the first of those outputs; the whole X screen's where the server
    // tells of no output that shows a picture.
    std::int32_t shownWidth = 0;
    std::int32_t shownHeight = 0;
};

// The state of the X display named by DISPLAY, or nothing where there is no X display to ask.
// It lives in a module of the program folder with the X libraries (see desktop_module.h).
std::optional<CXScreenState> ReadXScreenState();

// A way to read that state, as the backends that ask it are given one.
using CXScreenReader = std::function<std::optional<CXScreenState>()>;

inline constexpr const char* kXScreenModuleName = "calendar-dials-xscreen.so";
inline constexpr const char* kXScreenModuleEntry = "CalendarDialsReadXScreenState";

// The module's one entry point: ReadXScreenState into `state`, false where it read nothing.
extern "C" bool CalendarDialsReadXScreenState(CXScreenState* state);
