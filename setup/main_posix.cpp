// SPDX-License-Identifier: MIT
// calendar-dials-setup: tells the user whether a run of calendar-dials would show its dials, and
// why not, and sets the user's own placement, dial set and wallpaper copy up for it.

#include <cstdio>
#include <string>
#include <variant>

#include "app/calendar_dials_app.h"
#include "app/platform_posix.h"
#include "setup/dial_set_languages.h"
#include "setup/setup_actions.h"
#include "setup/setup_command.h"
#include "setup/setup_messages.h"
#include "setup/setup_options.h"

int main(int argc, char** argv) {
    SpeakUsersLanguage(CCalendarDialsApp().GetModuleDirectory(*CreatePosixPlatform()));
    const std::variant<COptions, CUsageError> parsed = ParseOptions(argc, argv);
    if (const CUsageError* error = std::get_if<CUsageError>(&parsed)) {
        std::fprintf(stderr, "calendar-dials-setup: %s\n%s", error->message.c_str(), _(kUsage).c_str());
        return 2;
    }
    const COptions& options = std::get<COptions>(parsed);
    if (options.help) {
        std::fputs(_(kUsage).c_str(), stdout);
        std::fputs("\n", stdout);
        std::fputs(_(kHelp).c_str(), stdout);
        Print(_("\nThe languages of the dial pictures: ") + DialSetLanguageCodes());
        return 0;
    }
    if (options.version) {
        std::fputs("calendar-dials-setup " CALENDAR_DIALS_VERSION "\n", stdout);
        return 0;
    }
    return RunSetupCommand(options);
}
