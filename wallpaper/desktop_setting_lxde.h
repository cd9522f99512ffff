// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"

// The wallpaper that pcmanfm draws on the LXDE desktop, kept in the desktop file of its
// session profile.
std::unique_ptr<IDesktopSetting> CreateLxdeDesktopSetting();
