// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "app/pass_plan.h"
#include "app/platform.h"
#include "setup/check_findings.h"
#include "setup/setup_state.h"

// Runs the program's plan of the pass for the placement given, which the caller holds (or the
// reason why it could not be held), and where the strip falls on the picture and the screen.
CCheck RunCheck(IPlatform& platform, const CUserFolders& folders, const std::string& programFolder,
                const CPlanResult<CDialOrigin>& placement);

// The screen and how it shows the picture, as the check takes them for one of the session's
// outputs: the size that the desktop tells where it draws the picture itself, else the
// output's, and the part of the picture on that output where one spans them all.
struct CScreenSeen {
    std::optional<CSize> screen;
    std::optional<CScreenView> view;
};
CScreenSeen SeenOnOutput(const CCheck& check, const CScreenOutput& output);
