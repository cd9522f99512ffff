// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <span>

#include "wallpaper/desktop_detect.h"
#include "wallpaper/desktop_setting.h"

// The desktops of a Linux session whose wallpaper setting we know, with their backends.
std::span<const CDesktop> LinuxDesktops();

// The wallpaper setting of the desktop this session runs, or null for a desktop we do not know.
std::unique_ptr<IDesktopSetting> CreateDesktopSetting();
