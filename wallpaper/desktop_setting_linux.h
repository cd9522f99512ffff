// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <span>
#include <string>

#include "wallpaper/desktop_detect.h"
#include "wallpaper/desktop_setting.h"

// The desktops of a Linux session whose wallpaper setting we know, with their backends.
std::span<const CDesktop> LinuxDesktops();

// The wallpaper setting of the desktop this session runs, or null for a desktop we do not know
// and for one whose module is missing from the program folder, which ends in a separator.
std::unique_ptr<IDesktopSetting> CreateDesktopSetting(const std::string& programFolder);
