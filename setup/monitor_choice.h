// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "setup/screen_size.h"

// On a system that shows one wallpaper on each monitor, each fitted to that monitor's own size,
// the monitor that the check, the corner and the copy are worked out for: the primary one
// unless another is chosen.

// The monitors of the session, by the names that the system gives them, the primary first.
std::vector<CScreenOutput> SessionMonitors();

// Chooses the monitor of that name for ReadScreenSize; an empty name, or one that no monitor
// has, chooses the primary one.
void ChooseMonitor(const std::string& name);
