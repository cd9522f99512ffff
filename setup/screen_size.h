// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "setup/screen_fit.h"

// The size of the screen that shows the wallpaper, as the session tells it: the primary
// monitor of the X display named by DISPLAY (the first monitor that is on where none is
// primary, the whole X screen where the server tells no monitors), read by the program's own
// X screen reader in its module of the program folder. Empty without a display or the module.
std::optional<CSize> ReadScreenSize(const std::string& programFolder);
