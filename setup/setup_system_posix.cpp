// SPDX-License-Identifier: MIT
#include "setup/setup_system.h"

#include "app/platform_posix.h"
#include "files/process_posix.h"
#include "setup/setup_actions.h"
#include "setup/setup_messages.h"

// Binds the setup to the POSIX platform: the platform object, the user's folders and a style's
// folder come straight from the shared POSIX functions, while a run of the program joins its path,
// prints it and then starts it under the time limit.
std::unique_ptr<IPlatform> CreateSetupPlatform() {
    return CreatePosixPlatform();
}

CUserFolders SetupUserFolders() {
    return {PosixUserSettingsFolder(), PosixUserDataFolder()};
}

std::string StyleDialsFolder(const std::string& settingsFolder, const std::string& style) {
    return PosixStyleFolder(settingsFolder, style);
}

bool RunProgramOnceFrom(const std::string& programFolder, std::chrono::seconds timeLimit) {
    const std::string program = programFolder + "calendar-dials";
    Print(_("running ") + program);
    return RunProgram({program}, timeLimit);
}
