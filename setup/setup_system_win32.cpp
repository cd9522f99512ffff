// SPDX-License-Identifier: MIT
#include "setup/setup_system.h"

#include <windows.h>

#include "app/platform_win32.h"
#include "files/ansi_path_win32.h"
#include "setup/setup_actions.h"

std::unique_ptr<IPlatform> CreateSetupPlatform() {
    return CreateWin32Platform();
}

CUserFolders SetupUserFolders() {
    return {Win32UserSettingsFolder(), Win32UserDataFolder()};
}

// The desktop shows one picture whatever the style, so no picture has dials of its own.
std::string StyleDialsFolder(const std::string&, const std::string&) {
    return std::string();
}

bool RunProgramOnceFrom(const std::string& programFolder, std::chrono::seconds timeLimit) {
    const std::string program = programFolder + "calendar-dials.exe";
    Print("running " + program);
    const std::optional<std::wstring> wide = WideFromAnsi(program);
    if (!wide) {
        return false;
    }
    // Started by its full path, its only argument its own name in quotes, so that no search
    // puts another program in its place and no part of the path is taken for an argument.
    std::wstring commandLine = L"\"" + *wide + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(wide->c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(timeLimit).count();
    const bool ended =
        WaitForSingleObject(process.hProcess, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    return ended;
}
