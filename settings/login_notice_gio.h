// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The login run of the notice: the check, quietly, and for problems not told before one desktop
// notification (org.freedesktop.Notifications on the session bus) whose action opens the window
// at `windowPath`. It stays until the notification is closed or its action taken. Returns the
// exit status: 0 whether or not there was anything to tell, 1 where the notification could not
// be shown.
int RunLoginNotice(const std::string& windowPath);
