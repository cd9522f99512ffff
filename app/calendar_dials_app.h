// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "app/pass_plan.h"
#include "app/platform.h"

enum class CPassOutcome { Completed, Abandoned };

// The application: one object, made before start-up, whose start-up hook runs the one pass.
class CCalendarDialsApp {
public:
    // Runs the pass once: its plan, and where the plan goes through, its application. A
    // completed pass has rewritten the wallpaper file and applied the wallpaper again; an
    // abandoned one has written nothing and left the setting alone.
    CPassOutcome InitInstance(IPlatform& platform);

    // The pass up to its write: the program folder, the placement held, and every step after
    // it, as far as they go; its stop says why a pass would write nothing.
    CPassPlan Plan(IPlatform& platform);

    // Sets the program folder, the executable's folder ending in a separator, and returns it.
    // Empty when the executable's path cannot be had or names no folder.
    const std::string& GetModuleDirectory(IPlatform& platform);

private:
    std::string m_strModuleDir;
};
