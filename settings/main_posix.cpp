// SPDX-License-Identifier: MIT
// calendar-dials-settings: the window that shows where the dials go and sets them up with a
// click, through calendar-dials-setup.

#include <gtk/gtk.h>
#include <libintl.h>

#include <memory>
#include <string>

#include "app/calendar_dials_app.h"
#include "app/platform_posix.h"
#include "settings/login_notice_gio.h"
#include "settings/settings_window.h"
#include "setup/setup_messages.h"

int main(int argc, char** argv) {
    const std::unique_ptr<IPlatform> platform = CreatePosixPlatform();
    const std::string programFolder = CCalendarDialsApp().GetModuleDirectory(*platform);
    // The window and the notice speak with the setup's catalogues, and hand GTK and D-Bus their
    // texts in UTF-8 whatever characters the user's locale has.
    // GTK would set every category of the user's locale, numbers too, while the setup's readers
    // of settings files and its lines expect the C locale's; the characters and the messages
    // follow the user's, as in the setup.
    gtk_disable_setlocale();
    SpeakUsersLanguage(programFolder);
    bind_textdomain_codeset(kMessageDomain, "UTF-8");
    // The login run: no window, only a notification where there is something to tell.
    if (argc == 2 && std::string(argv[1]) == "--login-notice") {
        return RunLoginNotice(programFolder + "calendar-dials-settings");
    }
    return RunSettingsApplication(argc, argv);
}
