// SPDX-License-Identifier: MIT
#include "app/calendar_dials_app.h"
#include "app/platform_posix.h"

namespace {

// The one application object, constructed before main runs.
CCalendarDialsApp theApp;

}  // namespace

// The command line is not read: a run with arguments is a run without them.
int main() {
    const std::unique_ptr<IPlatform> platform = CreatePosixPlatform();
    theApp.InitInstance(*platform);
    // Both outcomes end the process the same way; nothing tells them apart from outside.
    return 0;
}
