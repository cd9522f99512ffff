// SPDX-License-Identifier: MIT
#include "settings/login_notice_gio.h"

#include <gio/gio.h>

#include <cstdio>

#include "app/platform_posix.h"
#include "settings/login_notice.h"
#include "setup/setup_actions.h"
#include "setup/setup_messages.h"

namespace {

// Runs the setup's check, filters its problems through the notice record and sends what is left as
// one desktop notification over the session bus. RunLoginNotice then blocks in a GLib main loop,
// which OnSignal ends when the user opens the window or the notification closes. Both share a
// CWaiting on RunLoginNotice's stack, so the subscription has to go before that function returns.
// A notification that fails is not recorded, and its problems stay untold for the next login.
constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kAppId = "io.github.calendar_dials.Settings";
// The action that a click on the notification itself takes, and the button of the same.
constexpr const char* kOpenAction = "default";

// What OnSignal needs from RunLoginNotice: the loop to end, the notification to listen for and the
// program to start. The id stays 0 until Notify has answered.
struct CWaiting {
    GMainLoop* loop = nullptr;
    guint32 id = 0;
    std::string windowPath;
};

// Other programs' notifications can raise the same signals, so both branches compare the id with
// ours before acting.
void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
              GVariant* parameters, gpointer data) {
    auto* waiting = static_cast<CWaiting*>(data);
    guint32 id = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0) {
        const gchar* action = nullptr;
        // The & borrows the string from the parameters, so action is not freed and must not
        // outlive them.
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (id != waiting->id || g_strcmp0(action, kOpenAction) != 0) {
            return;
        }
        // The window by its full path, with no shell between.
        const gchar* argv[] = {waiting->windowPath.c_str(), nullptr};
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                           nullptr, nullptr, &error)) {
            std::fprintf(stderr, "calendar-dials-settings: cannot open the window: %s\n",
                         error->message);
            g_clear_error(&error);
        }
        // The wait ends even if the window could not be started.
        g_main_loop_quit(waiting->loop);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        if (id == waiting->id) {
            g_main_loop_quit(waiting->loop);
        }
    }
}

}  // namespace

int RunLoginNotice(const std::string& windowPath) {
    CCheck check;
    {
        // The run ends with this scope, before the wait below, which can last as long as the
        // notification stays up.
        CSetupRun run;
        check = run.Check();
        run.Release();
    }
    const CUserFolders folders{PosixUserSettingsFolder(), PosixUserDataFolder()};
    const CNoticeState state = ReadNoticeState(folders);
    const std::vector<std::string> untold = UntoldProblems(check, state);
    if (untold.empty()) {
        // What was told and is mended now is forgotten, so that it is told again if it comes
        // back.
        const CNoticeState after = AfterTelling(check, state);
        // Written only on a change, so that a login with nothing new leaves the file alone.
        if (after != state) {
            WriteNoticeState(folders, after);
        }
        return 0;
    }

    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "calendar-dials-settings: no session bus: %s\n", error->message);
        g_clear_error(&error);
        return 1;
    }
    CWaiting waiting;
    waiting.loop = g_main_loop_new(nullptr, FALSE);
    waiting.windowPath = windowPath;
    // Subscribed before the notification goes out, so that no answer is missed.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, kBusName, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal,
        &waiting, nullptr);

    const CNoticeText text = NoticeText(untold);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The list alternates keys and labels; this key is what ActionInvoked hands back.
    g_variant_builder_add(&actions, "s", kOpenAction);
    g_variant_builder_add(&actions, "s", _("Open Calendar Dials").c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kAppId));
    // The 0 replaces no earlier notification and the -1 leaves the expiry to the server.
    // g_variant_new consumes both builders, so neither is cleared here. The call waits at most 25
    // seconds for the answer.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kBusName, kPath, kInterface, "Notify",
        g_variant_new("(susssasa{sv}i)", "Calendar Dials", 0u, kAppId, text.summary.c_str(),
                      text.body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 25000, nullptr, &error);
    int status = 0;
    if (reply == nullptr) {
        std::fprintf(stderr, "calendar-dials-settings: the notification was not shown: %s\n",
                     error->message);
        g_clear_error(&error);
        status = 1;
    } else {
        g_variant_get(reply, "(u)", &waiting.id);
        g_variant_unref(reply);
        // Told once: the next login stays silent about these, whatever the user does with it.
        WriteNoticeState(folders, AfterTelling(check, state));
        std::printf("told of %zu problems in notification %u\n", untold.size(), waiting.id);
        // Flushed now, because the wait that follows can be long and buffered output would not
        // appear until it ends.
        std::fflush(stdout);
        // Signals are dispatched only while this loop runs, so OnSignal first sees them after
        // waiting.id has been set, even those that arrived during the call.
        g_main_loop_run(waiting.loop);
    }
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_loop_unref(waiting.loop);
    g_object_unref(bus);
    return status;
}
