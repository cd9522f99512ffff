// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "app/platform.h"

// The platform of a Windows desktop.
std::unique_ptr<IPlatform> CreateWin32Platform();

// The user's own folders in the ANSI code page, each ending in a separator, empty where the
// system names none or the code page cannot spell it; they need not exist. "Calendar Dials" in
// the roaming application data, where the companion files of the user's own are looked for
// first, and in the local one, for the pictures that the settings make for this machine.
std::string Win32UserSettingsFolder();
std::string Win32UserDataFolder();
