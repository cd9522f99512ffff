// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "setup/check_findings.h"
#include "wallpaper/desktop_detect.h"

// What the check asks of the system that it runs on, answered in a file of each system's own.

// The setup's command as the user types it, which the advice names.
extern const char* const kSetupCommand;

// The desktop that the session runs, from the program's own table; null for none that it knows.
const CDesktop* SessionDesktop();
// What the check tells of a session without such a desktop: what it found, and where the
// program finds one.
std::string NoDesktopFound();
std::string HowToGetADesktop();

// What would keep the safe replacement from rewriting the wallpaper, as the problems that the
// replacement would meet.
void CheckReplaceable(const std::string& path, std::vector<CProblem>& problems);

// Whether something other than a folder stands where the folder, which ends in a separator,
// should be.
bool IsOtherThanFolder(const std::string& folder);
