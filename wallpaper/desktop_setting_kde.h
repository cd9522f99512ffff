// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"

// The image wallpaper of the Plasma desktop: read from the shell's containment configuration,
// applied through the shell's scripting interface on the session bus.
std::unique_ptr<IDesktopSetting> CreateKdeDesktopSetting();
