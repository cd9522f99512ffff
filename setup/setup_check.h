// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "app/pass_plan.h"
#include "app/platform.h"
#include "setup/check_findings.h"
#include "setup/setup_state.h"

// Runs the program's plan of the pass for the placement given, which the caller holds (or the
// reason why it could not be held), and where the strip falls on the picture and the screen.
CCheck RunCheck(IPlatform& platform, const CUserFolders& folders, const std::string& programFolder,
                const CPlanResult<CDialOrigin>& placement);
