// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"

// The wallpaper that pcmanfm-qt draws on the LXQt desktop, kept in the settings of its "lxqt"
// profile.
std::unique_ptr<IDesktopSetting> CreateLxqtDesktopSetting();
