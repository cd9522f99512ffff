// SPDX-License-Identifier: MIT
// The XFCE backend against a real xfconf daemon on a private session bus, with xfconf-query
// setting and reading the channel, and against a real X server (Xvfb) where the choice of
// workspace and monitor depends on what X says is on screen.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/desktop_test_support.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kChannel = "xfce4-desktop";

std::string ImageProperty(const std::string& monitor, int workspace) {
    return "/backdrop/screen0/monitor" + monitor + "/workspace" + std::to_string(workspace) +
           "/last-image";
}

// What a window manager does when the user switches workspaces.
void AnnounceWorkspace(const std::string& display, std::uint32_t workspace) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char* name = "_NET_CURRENT_DESKTOP";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 32,
                        1, &workspace);
    free(atom);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

class CXfceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_env = SessionEnvironment(Folder());
        m_env["XDG_CURRENT_DESKTOP"] = "XFCE";
        m_pBus = std::make_unique<CSessionBus>(m_env);
        ASSERT_FALSE(m_pBus->Address().empty()) << "dbus-run-session did not start";
        m_env["DBUS_SESSION_BUS_ADDRESS"] = m_pBus->Address();
    }

    // Sets a property the way the desktop's settings dialog would, through the daemon.
    void Set(const std::string& property, const char* type, const std::string& value) {
        const CChildResult result = RunChild(
            {"xfconf-query", "-c", kChannel, "-p", property, "-n", "-t", type, "-s", value}, m_env);
        ASSERT_EQ(result.exitCode, 0) << Describe(result);
    }

    std::string Query(const std::string& property) {
        const CChildResult result =
            RunChild({"xfconf-query", "-c", kChannel, "-p", property}, m_env);
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        return result.out;
    }

    std::string Folder() const { return m_folder.Path().string(); }

    CTemporaryFolder m_folder;
    CEnvironment m_env;
    std::unique_ptr<CSessionBus> m_pBus;
};

struct CProperty {
    std::string property;
    const char* type;
    const char* value;
};

struct CXfceReadCase {
    const char* name;
    std::vector<CProperty> properties;
    // Whether an X server runs, and the workspace that its window manager announces.
    bool hasDisplay;
    std::optional<std::uint32_t> announcedWorkspace;
    std::optional<std::string> expectedPath;
};

void PrintTo(const CXfceReadCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

const CProperty kSingleModeOff = {"/backdrop/single-workspace-mode", "bool", "false"};
const CProperty kScreenZero = {ImageProperty("screen", 0), "string", "@/zero.bmp"};
const CProperty kScreenOne = {ImageProperty("screen", 1), "string", "@/one.bmp"};
// A monitor that was connected once: xfdesktop keeps its properties.
const CProperty kLeftoverZero = {ImageProperty("HDMI-1", 0), "string", "@/hdmi.bmp"};

// The channel through the daemon and the screen through the X server, as the backend reads
// them; which backdrop they choose is the choice's own test.
const CXfceReadCase kReadCases[] = {
    {"SingleWorkspaceNumber",
     {kScreenZero, kScreenOne, {"/backdrop/single-workspace-number", "int", "1"}},
     true,
     0,
     "@/one.bmp"},
    {"WorkspaceThatTheWindowManagerAnnounces",
     {kScreenZero, kScreenOne, kSingleModeOff},
     true,
     1,
     "@/one.bmp"},
    {"LowestWorkspaceWithoutWindowManager",
     {kScreenOne, kScreenZero, kSingleModeOff},
     true,
     std::nullopt,
     "@/zero.bmp"},
    {"LowestWorkspaceWithoutDisplay",
     {kScreenOne, {ImageProperty("screen", 2), "string", "@/two.bmp"}, kSingleModeOff},
     false,
     std::nullopt,
     "@/one.bmp"},
    {"ActiveOutputBeforeALeftoverMonitor", {kLeftoverZero, kScreenZero}, true, 0, "@/zero.bmp"},
    {"ImageStyleNone",
     {kScreenZero, {"/backdrop/screen0/monitorscreen/workspace0/image-style", "int", "0"}},
     true,
     0,
     std::nullopt},
    {"NothingSet",
     {{"/backdrop/screen0/monitorscreen/workspace0/color-style", "int", "0"}},
     true,
     0,
     std::nullopt},
};

class CXfceReadTest : public CXfceTest, public ::testing::WithParamInterface<CXfceReadCase> {};

TEST_P(CXfceReadTest, ReadsTheImageOfTheShownMonitorAndWorkspace) {
    const CXfceReadCase& testCase = GetParam();
    for (const CProperty& property : testCase.properties) {
        ASSERT_NO_FATAL_FAILURE(
            Set(property.property, property.type, Expand(property.value, Folder())));
    }
    std::optional<CVirtualDisplay> display;
    if (testCase.hasDisplay) {
        display.emplace();
        ASSERT_FALSE(display->Name().empty()) << "Xvfb did not start";
        m_env["DISPLAY"] = display->Name();
        if (testCase.announcedWorkspace) {
            ASSERT_NO_FATAL_FAILURE(
                AnnounceWorkspace(display->Name(), *testCase.announcedWorkspace));
        }
    }
    const CChildResult result = RunDesktopDriver({"read"}, m_env);
    ExpectReadPath(result, testCase.expectedPath, Folder());
}

INSTANTIATE_TEST_SUITE_P(Backdrops, CXfceReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A property of the channel that no backdrop reads, written only to mark a point in the daemon's
// announcements.
constexpr const char* kBarrierProperty = "/calendar-dials-test/barrier";

// Listens on the bus, as xfdesktop does, for the daemon's announcements of changed properties.
class CPropertyChanges {
public:
    explicit CPropertyChanges(const std::string& address) {
        m_pConnection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (m_pConnection != nullptr) {
            m_nSubscription = g_dbus_connection_signal_subscribe(
                m_pConnection, nullptr, "org.xfce.Xfconf", "PropertyChanged", "/org/xfce/Xfconf",
                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &CPropertyChanges::OnSignal, this, nullptr);
        }
    }
    ~CPropertyChanges() {
        if (m_pConnection != nullptr) {
            g_dbus_connection_signal_unsubscribe(m_pConnection, m_nSubscription);
            g_object_unref(m_pConnection);
        }
    }
    CPropertyChanges(const CPropertyChanges&) = delete;
    CPropertyChanges& operator=(const CPropertyChanges&) = delete;

    bool Listening() const { return m_pConnection != nullptr; }

    // The changes announced for every write that the daemon took so far, as (property, new
    // value), and forgets them. xfconfd announces each write later, from an idle callback, in
    // the order of the writes, and its reply to a write does not wait for that; so the listener
    // writes a property of its own and waits, at most a minute, for its announcement, which
    // comes after every earlier one.
    std::vector<std::pair<std::string, std::string>> Take() {
        const std::string mark = "mark " + std::to_string(++m_nBarrier);
        GVariant* reply = g_dbus_connection_call_sync(
            m_pConnection, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "SetProperty",
            g_variant_new("(ssv)", kChannel, kBarrierProperty, g_variant_new_string(mark.c_str())),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (m_lastMark != mark && std::chrono::steady_clock::now() < deadline) {
                if (!g_main_context_iteration(nullptr, FALSE)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        }
        EXPECT_EQ(m_lastMark, mark) << "the daemon did not announce the listener's own write";
        return std::exchange(m_vecSeen, {});
    }

private:
    static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
        auto* self = static_cast<CPropertyChanges*>(data);
        const gchar* channel = nullptr;
        const gchar* property = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &channel, &property, &value);
        if (std::strcmp(channel, kChannel) == 0 &&
            g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            if (std::strcmp(property, kBarrierProperty) == 0) {
                self->m_lastMark = g_variant_get_string(value, nullptr);
            } else {
                self->m_vecSeen.emplace_back(property, g_variant_get_string(value, nullptr));
            }
        }
        g_variant_unref(value);
    }

    GDBusConnection* m_pConnection = nullptr;
    guint m_nSubscription = 0;
    int m_nBarrier = 0;
    std::string m_lastMark;
    std::vector<std::pair<std::string, std::string>> m_vecSeen;
};

std::string DescribeChanges(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::string text = "announced:";
    for (const auto& [property, value] : changes) {
        text += "\n  " + property + " = " + value;
    }
    return text;
}

// Keeps the daemon answering calls, as a busy desktop's clients do, from the moment the property
// first changes until a second has passed. While calls wait, xfconfd's main loop runs them
// before any idle callback, so the announcements of writes made meanwhile are held back, as on a
// slow machine; a run that waits for an announcement before its next write then waits for the
// daemon to catch up.
class CBusyDaemon {
public:
    CBusyDaemon(const std::string& address, std::string property, std::string value)
        : m_strProperty(std::move(property)), m_strValue(std::move(value)) {
        m_pContext = g_main_context_new();
        g_main_context_push_thread_default(m_pContext);
        m_pConnection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_main_context_pop_thread_default(m_pContext);
        if (m_pConnection == nullptr) {
            return;
        }
        // A value large enough to make each answer take the daemon a while.
        GVariantBuilder items;
        g_variant_builder_init(&items, G_VARIANT_TYPE("av"));
        for (int number = 0; number < kLoadItems; ++number) {
            g_variant_builder_add(&items, "v", g_variant_new_int32(number));
        }
        GVariant* reply = g_dbus_connection_call_sync(
            m_pConnection, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "SetProperty",
            g_variant_new("(ssv)", kChannel, kLoadProperty, g_variant_builder_end(&items)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, nullptr);
        if (reply == nullptr) {
            return;
        }
        g_variant_unref(reply);
        m_thread = std::thread([this] { Run(); });
    }
    ~CBusyDaemon() {
        m_bStop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_pConnection != nullptr) {
            g_object_unref(m_pConnection);
        }
        g_main_context_unref(m_pContext);
    }
    CBusyDaemon(const CBusyDaemon&) = delete;
    CBusyDaemon& operator=(const CBusyDaemon&) = delete;

    bool Calling() const { return m_thread.joinable(); }

private:
    static constexpr int kCallsInFlight = 64;
    static constexpr int kLoadItems = 3000;
    static constexpr const char* kLoadProperty = "/calendar-dials-test/load";

    void Run() {
        g_main_context_push_thread_default(m_pContext);
        for (int call = 0; call < kCallsInFlight; ++call) {
            Call();
        }
        while (m_nInFlight > 0) {
            g_main_context_iteration(m_pContext, TRUE);
        }
        g_main_context_pop_thread_default(m_pContext);
    }

    void Call() {
        ++m_nInFlight;
        g_dbus_connection_call(m_pConnection, "org.xfce.Xfconf", "/org/xfce/Xfconf",
                               "org.xfce.Xfconf", "GetAllProperties",
                               g_variant_new("(ss)", kChannel, "/"), G_VARIANT_TYPE("(a{sv})"),
                               G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, &CBusyDaemon::OnReply, this);
    }

    static void OnReply(GObject*, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<CBusyDaemon*>(data);
        --self->m_nInFlight;
        GVariant* reply = g_dbus_connection_call_finish(self->m_pConnection, result, nullptr);
        const auto now = std::chrono::steady_clock::now();
        if (reply != nullptr) {
            GVariant* properties = g_variant_get_child_value(reply, 0);
            GVariant* value = g_variant_lookup_value(properties, self->m_strProperty.c_str(),
                                                     G_VARIANT_TYPE_STRING);
            if (!self->m_firstChange && value != nullptr &&
                g_variant_get_string(value, nullptr) != self->m_strValue) {
                self->m_firstChange = now;
            }
            if (value != nullptr) {
                g_variant_unref(value);
            }
            g_variant_unref(properties);
            g_variant_unref(reply);
        }
        const bool done =
            self->m_bStop || reply == nullptr ||
            (self->m_firstChange && now - *self->m_firstChange > std::chrono::seconds(1));
        if (!done) {
            self->Call();
        }
    }

    std::string m_strProperty;
    std::string m_strValue;
    GMainContext* m_pContext = nullptr;
    GDBusConnection* m_pConnection = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_bStop = false;
    int m_nInFlight = 0;
    std::optional<std::chrono::steady_clock::time_point> m_firstChange;
};

// Whether the property was announced with another spelling of the wallpaper, and after that
// with the wallpaper's own path.
bool AnnouncedRespelledThenPath(const std::vector<std::pair<std::string, std::string>>& changes,
                                const std::string& property, const std::string& wallpaper) {
    bool respelled = false;
    for (const auto& [changed, value] : changes) {
        if (changed != property) {
            continue;
        }
        if (value != wallpaper && fs::equivalent(value, wallpaper)) {
            respelled = true;
        } else if (respelled && value == wallpaper) {
            return true;
        }
    }
    return false;
}

// The pass applies the path that it read, which the property already holds: xfconfd would drop
// that write unannounced. Every backdrop that shows the file is told of a change, and keeps the
// path; a backdrop that shows another file is left alone. First the same file under another
// spelling, so that xfdesktop, if it draws in between, still draws the rewritten file; later
// the path itself. On a daemon too busy to announce the first write before the second, both
// would be announced with the path, which xfdesktop already holds.
TEST_F(CXfceTest, ApplyingTheUnchangedPathIsAnnouncedAndKeepsThePath) {
    const std::string wallpaper = Folder() + "/wall paper.bmp";
    WriteWholeFile(wallpaper, std::string("BM"));
    const std::string shown = ImageProperty("screen", 0);
    const std::string sameFile = ImageProperty("screen", 3);
    const std::string otherFile = ImageProperty("screen", 1);
    CPropertyChanges changes(m_pBus->Address());
    ASSERT_TRUE(changes.Listening());
    ASSERT_NO_FATAL_FAILURE(Set(shown, "string", wallpaper));
    ASSERT_NO_FATAL_FAILURE(Set(sameFile, "string", wallpaper));
    ASSERT_NO_FATAL_FAILURE(Set(otherFile, "string", Folder() + "/other.bmp"));
    changes.Take();

    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "the daemon busy" : "the daemon idle");
        std::optional<CBusyDaemon> busyDaemon;
        if (busy) {
            busyDaemon.emplace(m_pBus->Address(), shown, wallpaper);
            ASSERT_TRUE(busyDaemon->Calling());
        }
        const CChildResult result = RunDesktopDriver({"apply"}, m_env);
        busyDaemon.reset();
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        EXPECT_EQ(result.out, wallpaper);

        EXPECT_EQ(Query(shown), wallpaper + "\n");
        EXPECT_EQ(Query(sameFile), wallpaper + "\n");
        EXPECT_EQ(Query(otherFile), Folder() + "/other.bmp\n");
        const std::vector<std::pair<std::string, std::string>> seen = changes.Take();
        for (const std::string& property : {shown, sameFile}) {
            EXPECT_TRUE(AnnouncedRespelledThenPath(seen, property, wallpaper))
                << property << ": no change to another spelling of the file, then to the path\n"
                << DescribeChanges(seen);
        }
        for (const auto& [changed, value] : seen) {
            EXPECT_NE(changed, otherFile);
        }
    }
}

// The user picks another picture for the shown workspace while the run stamps the one it read:
// that choice stays, and a workspace that still shows the stamped file is told of it.
TEST_F(CXfceTest, AChoiceMadeDuringTheRunStays) {
    const std::string wallpaper = Folder() + "/wall paper.bmp";
    WriteWholeFile(wallpaper, std::string("BM"));
    const std::string shown = ImageProperty("screen", 0);
    const std::string sameFile = ImageProperty("screen", 3);
    const std::string chosen = Folder() + "/chosen meanwhile.jpg";
    CPropertyChanges changes(m_pBus->Address());
    ASSERT_TRUE(changes.Listening());
    ASSERT_NO_FATAL_FAILURE(Set(shown, "string", wallpaper));
    ASSERT_NO_FATAL_FAILURE(Set(sameFile, "string", wallpaper));
    changes.Take();

    const CChildResult result = RunDesktopDriver(
        {"apply-after", "xfconf-query", "-c", kChannel, "-p", shown, "-s", chosen}, m_env);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, wallpaper);

    EXPECT_EQ(Query(shown), chosen + "\n");
    EXPECT_EQ(Query(sameFile), wallpaper + "\n");
    std::vector<std::string> shownValues;
    std::size_t sameFileChanges = 0;
    const std::vector<std::pair<std::string, std::string>> seen = changes.Take();
    for (const auto& [changed, value] : seen) {
        if (changed == shown) {
            shownValues.push_back(value);
        }
        sameFileChanges += changed == sameFile ? 1 : 0;
    }
    EXPECT_EQ(shownValues, std::vector<std::string>{chosen}) << DescribeChanges(seen);
    EXPECT_EQ(sameFileChanges, 2u) << DescribeChanges(seen);
    EXPECT_TRUE(AnnouncedRespelledThenPath(seen, sameFile, wallpaper)) << DescribeChanges(seen);
}

// Without a daemon to ask there is no path, and the backend gives up rather than hang.
TEST(XfceWithoutDaemonTest, NoSessionBusMeansNoPath) {
    CTemporaryFolder folder;
    CEnvironment environment = SessionEnvironment(folder.Path().string());
    environment["XDG_CURRENT_DESKTOP"] = "XFCE";
    environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (folder / "no-bus").string();
    const CChildResult result = RunDesktopDriver({"apply", "/a.bmp"}, environment);
    EXPECT_EQ(result.exitCode, 1) << Describe(result);
    EXPECT_EQ(result.out, "");
}

}  // namespace
