// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "wallpaper/desktop_setting.h"

// The background that feh painted on the X root window of a plain window manager, as the
// script ~/.fehbg records it.
std::unique_ptr<IDesktopSetting> CreateFehDesktopSetting();
