// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"
#include "wallpaper/x_screen.h"

// The wallpaper that pcmanfm draws on the LXDE desktop, kept in the desktop file of its
// session profile. It asks the X server through `readScreen`; without one there is no backend.
std::unique_ptr<IDesktopSetting> CreateLxdeDesktopSetting(CXScreenReader readScreen);
