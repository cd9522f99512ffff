// SPDX-License-Identifier: MIT
#include <windows.h>

#include <algorithm>

#include "setup/monitor_choice.h"
#include "setup/screen_size.h"

namespace {

// The name of the chosen monitor; empty for the primary.
std::string& ChosenMonitor() {
    static std::string name;
    return name;
}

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

// In the pixels that the monitor lights where the process is aware of each monitor's scale, as
// the settings window is; in the scaled pixels of the primary monitor otherwise.
std::vector<CScreenOutput> SessionMonitors() {
    std::vector<CScreenOutput> monitors;
    EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    std::stable_partition(monitors.begin(), monitors.end(),
                          [](const CScreenOutput& monitor) { return monitor.primary; });
    return monitors;
}

void ChooseMonitor(const std::string& name) {
    ChosenMonitor() = name;
}

// The desktop fits the one picture to each monitor on its own; the copy is made for the chosen
// one. The program folder names no module here: the system tells the monitors itself.
std::optional<CSize> ReadScreenSize(const std::string&) {
    const std::vector<CScreenOutput> monitors = SessionMonitors();
    for (const CScreenOutput& monitor : monitors) {
        if (monitor.name == ChosenMonitor() && monitor.size.width > 0 && monitor.size.height > 0) {
            return monitor.size;
        }
    }
    if (!monitors.empty() && monitors.front().size.width > 0 && monitors.front().size.height > 0) {
        return monitors.front().size;
    }
    return std::nullopt;
}
