// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"
#include "wallpaper/x_screen.h"

// The backdrop that xfdesktop shows, kept in the xfce4-desktop channel of the xfconf daemon,
// reached over the session bus. It asks the X server through `readScreen`; without one there is no
// backend.
std::unique_ptr<IDesktopSetting> CreateXfceDesktopSetting(CXScreenReader readScreen);
