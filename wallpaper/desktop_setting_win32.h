// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_detect.h"
#include "wallpaper/desktop_setting.h"

// The current user's wallpaper setting of the Windows desktop, kept in the registry.
std::unique_ptr<IDesktopSetting> CreateWin32DesktopSetting();

// The one desktop of Windows, as the setup tells the user of it.
const CDesktop& Win32Desktop();
