// SPDX-License-Identifier: MIT
// The outputs that GNOME's compositor tells, read from the real GNOME Shell running headless as a
// Wayland compositor with two virtual monitors, on a private session bus and a second private bus
// where the system bus would be: as it starts them, then after the compositor's own
// ApplyMonitorsConfig has scaled, turned and moved them, in its physical and its logical layout.

#include "setup/mutter_outputs.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop_test_support.h"
#include "tests/support/scoped_variable.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

// A shell takes long to come up on two busy cores.
constexpr auto kShellStart = std::chrono::seconds(180);

bool OnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        if (access((rest.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string ProgramFolder() {
    return fs::path(CALENDAR_DIALS_BINARY).parent_path().string() + "/";
}

// The outputs by name, so that the compositor's order of them does not matter.
std::vector<CScreenOutput> ByName(std::vector<CScreenOutput> outputs) {
    std::sort(outputs.begin(), outputs.end(),
              [](const CScreenOutput& a, const CScreenOutput& b) { return a.name < b.name; });
    return outputs;
}

std::string Text(const std::vector<CScreenOutput>& outputs) {
    std::string text;
    for (const CScreenOutput& output : outputs) {
        text += output.name + " at " + std::to_string(output.position.x) + "," +
                std::to_string(output.position.y) + " " + std::to_string(output.size.width) + "x" +
                std::to_string(output.size.height) + (output.primary ? " primary" : "") + "; ";
    }
    return text;
}

// Waits, with the limit given, until the reader gives these outputs; the last reading else.
std::vector<CScreenOutput> WaitForOutputs(const std::vector<CScreenOutput>& expected,
                                          std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<CScreenOutput> read;
    for (;;) {
        std::optional<std::vector<CScreenOutput>> outputs = ReadMutterOutputs(ProgramFolder());
        read = outputs ? ByName(*outputs) : std::vector<CScreenOutput>();
        if (Text(read) == Text(expected) || std::chrono::steady_clock::now() > deadline) {
            return read;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

// The last lines that the shell wrote, for a failure's message.
std::string LogEnd(const std::string& path) {
    const std::string text = ReadWholeText(path);
    constexpr std::size_t kShown = 6000;
    return text.size() > kShown ? text.substr(text.size() - kShown) : text;
}

// What the watcher of the shell's forks ended, if anything.
std::string Notes(CBackgroundChild& watcher) {
    std::string notes;
    while (std::optional<std::string> line = watcher.ReadLine(std::chrono::seconds(1))) {
        notes += *line + "\n";
    }
    return notes;
}

// The compositor's own answer, null where none came.
GVariant* CurrentState(GDBusConnection* connection) {
    return g_dbus_connection_call_sync(
        connection, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
        "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 30000, nullptr, nullptr);
}

// Whether the compositor takes a layout mode with a configuration, which it does when the user
// has turned on its scaled framebuffers.
bool ChangesLayoutMode() {
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* state = connection != nullptr ? CurrentState(connection) : nullptr;
    gboolean changes = FALSE;
    if (state != nullptr) {
        GVariant* properties = g_variant_get_child_value(state, 3);
        g_variant_lookup(properties, "supports-changing-layout-mode", "b", &changes);
        g_variant_unref(properties);
        g_variant_unref(state);
    }
    if (connection != nullptr) {
        g_object_unref(connection);
    }
    return changes != FALSE;
}

// Asks the compositor for a configuration of logical monitors and its properties (GVariant
// texts), for now only.
void ApplyMonitors(const char* logicalMonitors, const char* properties) {
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(connection, nullptr);
    GVariant* state = CurrentState(connection);
    ASSERT_NE(state, nullptr);
    guint32 serial = 0;
    g_variant_get_child(state, 0, "u", &serial);
    g_variant_unref(state);
    constexpr guint32 kTemporary = 1;
    GError* error = nullptr;
    GVariant* applied = g_dbus_connection_call_sync(
        connection, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
        "org.gnome.Mutter.DisplayConfig", "ApplyMonitorsConfig",
        g_variant_new("(uu@a(iiduba(ssa{sv}))@a{sv})", serial, kTemporary,
                      g_variant_new_parsed(logicalMonitors), g_variant_new_parsed(properties)),
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 30000, nullptr, &error);
    EXPECT_NE(applied, nullptr) << (error != nullptr ? error->message : "");
    if (applied != nullptr) {
        g_variant_unref(applied);
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    g_object_unref(connection);
}

TEST(CMutterOutputs, AreTheLogicalMonitorsInDevicePixels) {
    if (!OnPath("gnome-shell")) {
        if (std::getenv("CALENDAR_DIALS_SCREEN_REQUIRED") != nullptr) {
            FAIL() << "gnome-shell is not installed (scripts/deps.sh screen)";
        }
        GTEST_SKIP() << "gnome-shell is not installed (scripts/deps.sh screen)";
    }
    CTemporaryFolder folder;
    CEnvironment env = SessionEnvironment(folder.Path().string());
    // No test records the screen, and side by side the shell's start has stalled on its screen
    // recorder's service: the user's own service file, which the bus prefers, fails at once.
    const std::filesystem::path services =
        std::filesystem::path(env["XDG_DATA_HOME"]) / "dbus-1" / "services";
    std::filesystem::create_directories(services);
    WriteWholeFile(
        (services / "org.gnome.Shell.Screencast.service").string(),
        std::string("[D-BUS Service]\nName=org.gnome.Shell.Screencast\nExec=/bin/false\n"));
    CSessionBus systemBus(env);
    ASSERT_FALSE(systemBus.Address().empty());
    CSessionBus sessionBus(env);
    ASSERT_FALSE(sessionBus.Address().empty());
    env["DBUS_SESSION_BUS_ADDRESS"] = sessionBus.Address();
    env["DBUS_SYSTEM_BUS_ADDRESS"] = systemBus.Address();
    env["XDG_SESSION_TYPE"] = "wayland";
    env["XDG_CURRENT_DESKTOP"] = "GNOME";
    // The scaled framebuffers are the user's choice before the shell starts, so that every step
    // names its layout and none waits for the shell to take a change of the setting in its stride.
    const CChildResult features =
        RunChild({"gsettings", "set", "org.gnome.mutter", "experimental-features",
                  "['scale-monitor-framebuffer']"},
                 env);
    ASSERT_EQ(features.exitCode, 0) << Describe(features);
    // The shell says much as it runs; it goes into a file, where nothing waits on it.
    const std::string log = (folder.Path() / "shell.log").string();
    CBackgroundChild shell({"sh", "-c",
                            "exec gnome-shell --headless --wayland --no-x11 --virtual-monitor "
                            "1920x1080 --virtual-monitor 2560x1440 >\"$0\" 2>&1",
                            log},
                           env, false);
    ASSERT_TRUE(shell.Started());
    // The shell's forks that stall before their exec would stop it; the harness of the on-screen
    // tests ends them, and says so here.
    CBackgroundChild forks(
        {"/usr/bin/python3", CALENDAR_DIALS_SOURCE_DIR "/tests/screen/stalled_forks.py",
         std::to_string(shell.Pid())},
        env, false);
    ASSERT_TRUE(forks.Started());
    // The reader, in this process, finds the session as the setup would.
    CScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", sessionBus.Address());
    CScopedVariable runtime("XDG_RUNTIME_DIR", env["XDG_RUNTIME_DIR"]);
    CScopedVariable display("DISPLAY", std::nullopt);
    CScopedVariable wayland("WAYLAND_DISPLAY", std::nullopt);

    struct CStep {
        const char* what;
        // The compositor's logical layout, in which it counts positions in logical pixels,
        // rather than its physical one.
        bool logicalLayout;
        // The configuration asked of the compositor.
        const char* logicalMonitors;
        std::vector<CScreenOutput> outputs;
        CSize screen;
    };
    const CStep steps[] = {
        {"side by side, the first primary",
         false,
         "[(0, 0, 1.0, uint32 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]),"
         " (1920, 0, 1.0, uint32 0, false, [('Meta-1', '2560x1440@60.000', @a{sv} {})])]",
         {{"Meta-0", CPoint{0, 0}, CSize{1920, 1080}, true},
          {"Meta-1", CPoint{1920, 0}, CSize{2560, 1440}, false}},
         CSize{1920, 1080}},
        {"the first drawn at twice the size and turned a quarter, the second primary: the first "
         "still lights all its 1920 x 1080 pixels, standing on its side",
         false,
         "[(0, 0, 2.0, uint32 1, false, [('Meta-0', '1920x1080@60.000', @a{sv} {})]),"
         " (1080, 0, 1.0, uint32 0, true, [('Meta-1', '2560x1440@60.000', @a{sv} {})])]",
         {{"Meta-0", CPoint{0, 0}, CSize{1080, 1920}, false},
          {"Meta-1", CPoint{1080, 0}, CSize{2560, 1440}, true}},
         CSize{2560, 1440}},
        {"both at twice the size in the logical layout, where the second starts 960 logical "
         "pixels in: 1920 of the pixels that the screens light",
         true,
         "[(0, 0, 2.0, uint32 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]),"
         " (960, 0, 2.0, uint32 0, false, [('Meta-1', '2560x1440@60.000', @a{sv} {})])]",
         {{"Meta-0", CPoint{0, 0}, CSize{1920, 1080}, true},
          {"Meta-1", CPoint{1920, 0}, CSize{2560, 1440}, false}},
         CSize{1920, 1080}},
    };
    const auto started = std::chrono::steady_clock::now() + kShellStart;
    for (;;) {
        const std::optional<std::vector<CScreenOutput>> outputs =
            ReadMutterOutputs(ProgramFolder());
        if (outputs && !outputs->empty()) {
            break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), started)
            << "the compositor told no outputs; the shell's log ends:\n"
            << LogEnd(log) << Notes(forks);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(ChangesLayoutMode());
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.what);
        ApplyMonitors(step.logicalMonitors, step.logicalLayout ? "{'layout-mode': <uint32 1>}"
                                                               : "{'layout-mode': <uint32 2>}");
        EXPECT_EQ(Text(WaitForOutputs(step.outputs, std::chrono::seconds(60))), Text(step.outputs));
        EXPECT_EQ(ReadScreenSize(ProgramFolder()), step.screen);
    }
    std::cout << Notes(forks);
}

// Without a compositor on the bus there are no outputs to tell: nothing, not an empty list.
TEST(CMutterOutputs, AreNoneWithoutACompositor) {
    CTemporaryFolder folder;
    CEnvironment env = SessionEnvironment(folder.Path().string());
    CSessionBus sessionBus(env);
    ASSERT_FALSE(sessionBus.Address().empty());
    CScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", sessionBus.Address());
    EXPECT_EQ(ReadMutterOutputs(ProgramFolder()), std::nullopt);
}

}  // namespace
