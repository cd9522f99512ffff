// SPDX-License-Identifier: MIT
#include <windows.h>

#include <algorithm>

#include "setup/screen_size.h"

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFOEXA information{};
    information.cbSize = sizeof information;
    if (GetMonitorInfoA(monitor, &information)) {
        const RECT& area = information.rcMonitor;
        reinterpret_cast<std::vector<CScreenOutput>*>(list)->push_back(
            {information.szDevice,
             {area.left, area.top},
             {area.right - area.left, area.bottom - area.top},
             (information.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    return TRUE;
}

}  // namespace

// The monitors by the system's device names ("\\.\DISPLAY1"), in the pixels that each lights
// where the process is aware of each monitor's scale, as the settings window is; in the scaled
// pixels of the primary monitor otherwise. The program folder names no module here: the system
// tells the monitors itself.
std::vector<CScreenOutput> ReadScreenOutputs(const std::string&) {
    std::vector<CScreenOutput> monitors;
    EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    std::erase_if(monitors, [](const CScreenOutput& monitor) {
        return monitor.size.width <= 0 || monitor.size.height <= 0;
    });
    std::stable_partition(monitors.begin(), monitors.end(),
                          [](const CScreenOutput& monitor) { return monitor.primary; });
    return monitors;
}

// The desktop fits the one picture to each monitor on its own; without a choice of the user's
// the copy is made for the primary one.
std::optional<CSize> ReadScreenSize(const std::string& programFolder) {
    const std::vector<CScreenOutput> monitors = ReadScreenOutputs(programFolder);
    if (monitors.empty()) {
        return std::nullopt;
    }
    return monitors.front().size;
}
