// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "app/platform.h"

enum class CPassOutcome { Completed, Abandoned };

// The application: one object, made before start-up, whose start-up hook runs the one pass.
class CCalendarDialsApp {
public:
    // Runs the pass once. A completed pass has rewritten the wallpaper file and applied the
    // wallpaper again; an abandoned one has written nothing and left the setting alone.
    CPassOutcome InitInstance(IPlatform& platform);

    // Sets the program folder, the executable's folder ending in a separator, and returns it.
    // Empty when the executable's path cannot be had or names no folder.
    const std::string& GetModuleDirectory(IPlatform& platform);

private:
    std::string m_strModuleDir;
};
