// SPDX-License-Identifier: MIT
#include <glib.h>

#include "app/calendar_dials_app.h"
#include "app/platform_posix.h"

namespace {

// The one application object, constructed before main runs.
CCalendarDialsApp theApp;

GLogWriterOutput DropLogMessage(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

void DropOldStyleLogMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void DropText(const gchar*) {}

// The program shows nothing and logs nothing, and the libraries it uses keep to that: GLib
// would otherwise print its warnings (a missing settings backend, a GIO module that does not
// load) and the texts that it prints directly on standard error.
void SilenceLibraries() {
    g_log_set_writer_func(DropLogMessage, nullptr, nullptr);
    g_log_set_default_handler(DropOldStyleLogMessage, nullptr);
    g_set_print_handler(DropText);
    g_set_printerr_handler(DropText);
}

}  // namespace

// The command line is not read: a run with arguments is a run without them.
int main() {
    SilenceLibraries();
    const std::unique_ptr<IPlatform> platform = CreatePosixPlatform();
    theApp.InitInstance(*platform);
    // Both outcomes end the process the same way; nothing tells them apart from outside.
    return 0;
}
