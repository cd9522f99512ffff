// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"

// The backdrop that xfdesktop shows, kept in the xfce4-desktop channel of the xfconf daemon,
// reached over the session bus.
std::unique_ptr<IDesktopSetting> CreateXfceDesktopSetting();
