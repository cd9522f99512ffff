// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/platform.h"
#include "setup/setup_state.h"

// What a run of the setup takes from the system that it runs on, answered in a file of each
// system's own.

// The platform that the program's pass runs on here.
std::unique_ptr<IPlatform> CreateSetupPlatform();

// The user's folders of the companion files and of the pictures that the setup makes.
CUserFolders SetupUserFolders();

// The folder in the user's settings folder that holds the dial pictures made for the desktop's
// picture of a style (GNOME's dark one), ending in a separator; empty where the system keeps one
// picture for every style (Windows), where there is no settings folder, or where the style is
// not a plain lower-case word.
std::string StyleDialsFolder(const std::string& settingsFolder, const std::string& style);

// Runs the program of the program folder (which ends in a separator) once, with no arguments,
// and waits for it to end, at most for the time limit; false where it could not start or did
// not end in time. Its path is printed first.
bool RunProgramOnceFrom(const std::string& programFolder, std::chrono::seconds timeLimit);
