#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"

// The wallpaper setting of the desktop this session runs, or null for a desktop we do not know.
std::unique_ptr<IDesktopSetting> CreateDesktopSetting();
