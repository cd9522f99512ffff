// SPDX-License-Identifier: MIT
// calendar-dials-settings: the window that shows where the dials go and sets them up with a
// click, through calendar-dials-setup.

#include <memory>
#include <string>

#include "app/calendar_dials_app.h"
#include "app/platform_posix.h"
#include "settings/login_notice_gio.h"
#include "settings/settings_window.h"

int main(int argc, char** argv) {
    // The login run: no window, only a notification where there is something to tell.
    if (argc == 2 && std::string(argv[1]) == "--login-notice") {
        const std::unique_ptr<IPlatform> platform = CreatePosixPlatform();
        return RunLoginNotice(CCalendarDialsApp().GetModuleDirectory(*platform) +
                              "calendar-dials-settings");
    }
    return RunSettingsApplication(argc, argv);
}
