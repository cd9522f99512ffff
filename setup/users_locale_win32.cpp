// SPDX-License-Identifier: MIT
// The user's language on Windows: the display language that the user chose for the system
// (Settings, Time and language), which the setup's messages and its first choice of a dial set
// follow. The environment's LANG and LC_ALL are not the user's on Windows: nothing there sets
// them for a signed-in user.
#include <windows.h>

#include <string>

#include "files/ansi_path_win32.h"
#include "setup/dial_set_languages.h"

std::string UsersTimeLocaleName() {
    // The first of the user's preferred display languages, as a locale name ("de-DE"); the
    // language of the user's default display language where the list is not to be had.
    ULONG count = 0;
    ULONG length = 0;
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length) && length > 1) {
        std::wstring names(length, L'\0');
        if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &length) &&
            names[0] != L'\0') {
            if (const std::optional<std::string> first = AnsiFromWide(names.c_str())) {
                return *first;
            }
        }
    }
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                         LOCALE_NAME_MAX_LENGTH, 0) > 0) {
        if (const std::optional<std::string> spelt = AnsiFromWide(name)) {
            return *spelt;
        }
    }
    return "C";
}
