// SPDX-License-Identifier: MIT
#include <windows.h>

#include "app/calendar_dials_app.h"
#include "app/platform_win32.h"

namespace {

// The one application object, constructed before the start-up below runs.
CCalendarDialsApp theApp;

}  // namespace

// The command line is not read: a run with arguments is a run without them.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // A path on a drive without a medium must fail like any other open, not stop the pass
    // behind a box of the system's own that nobody is there to close.
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const std::unique_ptr<IPlatform> platform = CreateWin32Platform();
    theApp.InitInstance(*platform);
    // Both outcomes end the process the same way; nothing tells them apart from outside.
    return 0;
}
