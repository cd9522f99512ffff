// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/platform.h"

// The platform of a POSIX system with a Linux desktop.
std::unique_ptr<IPlatform> CreatePosixPlatform();

// The running executable's path with every link resolved, as the system names it.
std::optional<std::string> PosixExecutablePath();

// The user's own folder for the companion files, $XDG_CONFIG_HOME/calendar-dials/ or
// ~/.config/calendar-dials/, ending in a separator; empty when neither names an absolute
// folder. The folder need not exist.
std::string PosixUserSettingsFolder();
// The user's own folder for data that the program makes, $XDG_DATA_HOME/calendar-dials/ or
// ~/.local/share/calendar-dials/, in the same way.
std::string PosixUserDataFolder();

// The companion file's path: in the user's settings folder when a file of that name is there,
// otherwise in the program folder.
std::string PosixCompanionFile(const std::string& programFolder, const std::string& name);
