// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"

// The background that sway (and a compositor that shares its configuration and swaymsg) shows
// on the focused output, as the configuration in effect sets it.
std::unique_ptr<IDesktopSetting> CreateSwayDesktopSetting();
