// SPDX-License-Identifier: MIT
#include "setup/check_system.h"

#include <windows.h>

#include "files/ansi_path_win32.h"
#include "setup/setup_messages.h"
#include "wallpaper/desktop_setting_win32.h"

const char* const kSetupCommand = "calendar-dials-settings";

// Windows has one desktop, whose setting every session of the user reads.
const CDesktop* SessionDesktop() {
    return &Win32Desktop();
}

std::string NoDesktopFound() {
    return _("none");
}

std::string HowToGetADesktop() {
    return _("sign in to Windows with a desktop");
}

// The replacement writes a new file beside the old one and renames it over the old one: a file
// marked read-only, and one that the user may not open for writing, are left alone.
void CheckReplaceable(const std::string& path, std::vector<CProblem>& problems) {
    const std::optional<std::wstring> wide = WideFromAnsi(path);
    if (!wide) {
        return;
    }
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return;
    }
    const std::vector<std::string> convert = {"--convert"};
    const std::string copy = _(" or run ") + FixCommand(convert) + _(" for a copy of your own");
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        problems.push_back({_("the wallpaper file ") + path +
                                _(" is read-only: clear its read-only attribute (attrib -r)") + copy,
                            convert});
        return;
    }
    const HANDLE file = CreateFileW(wide->c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const bool held = GetLastError() == ERROR_SHARING_VIOLATION;
        problems.push_back(
            {_("the wallpaper file ") + path +
                 (held ? _(" is held open by another program") : _(" cannot be written by you")) +
                 _(", and a run would leave it alone; run ") + FixCommand(convert) +
                 _(" for a copy of your own"),
             convert});
        return;
    }
    CloseHandle(file);
}

bool IsOtherThanFolder(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    const DWORD attributes = GetFileAttributesA(folder.substr(0, folder.size() - 1).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
