// SPDX-License-Identifier: MIT
// The XFCE backend against a real xfconf daemon on a private session bus, with xfconf-query
// setting and reading the channel, and against a real X server (Xvfb) where the choice of
// workspace and monitor depends on what X says is on screen.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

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

    // The changes so far, as (property, new value). A call to the daemon comes back only after
    // every signal that it sent before, so once it returns, all of them are here.
    std::vector<std::pair<std::string, std::string>> Seen() {
        GVariant* reply = g_dbus_connection_call_sync(
            m_pConnection, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "ListChannels",
            nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return m_vecSeen;
    }

private:
    static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer self) {
        const gchar* channel = nullptr;
        const gchar* property = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &channel, &property, &value);
        if (std::strcmp(channel, kChannel) == 0 &&
            g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            static_cast<CPropertyChanges*>(self)->m_vecSeen.emplace_back(
                property, g_variant_get_string(value, nullptr));
        }
        g_variant_unref(value);
    }

    GDBusConnection* m_pConnection = nullptr;
    guint m_nSubscription = 0;
    std::vector<std::pair<std::string, std::string>> m_vecSeen;
};

// The pass applies the path that it read, which the property already holds: xfconfd would drop
// that write unannounced. Every backdrop that shows the file is told of a change, and keeps the
// path; a backdrop that shows another file is left alone.
TEST_F(CXfceTest, ApplyingTheUnchangedPathIsAnnouncedAndKeepsThePath) {
    const std::string wallpaper = Folder() + "/wall paper.bmp";
    WriteWholeFile(wallpaper, std::string("BM"));
    const std::string shown = ImageProperty("screen", 0);
    const std::string sameFile = ImageProperty("screen", 3);
    const std::string otherFile = ImageProperty("screen", 1);
    ASSERT_NO_FATAL_FAILURE(Set(shown, "string", wallpaper));
    ASSERT_NO_FATAL_FAILURE(Set(sameFile, "string", wallpaper));
    ASSERT_NO_FATAL_FAILURE(Set(otherFile, "string", Folder() + "/other.bmp"));
    CPropertyChanges changes(m_pBus->Address());
    ASSERT_TRUE(changes.Listening());
    ASSERT_TRUE(changes.Seen().empty());

    const CChildResult result = RunDesktopDriver({"apply"}, m_env);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, wallpaper);

    EXPECT_EQ(Query(shown), wallpaper + "\n");
    EXPECT_EQ(Query(sameFile), wallpaper + "\n");
    EXPECT_EQ(Query(otherFile), Folder() + "/other.bmp\n");
    // First the same file under another spelling, so that xfdesktop, if it draws in between,
    // still draws the rewritten file; later the path itself. The daemon announces changes in
    // its own time, so the test waits for both announcements rather than taking the first look.
    const auto announcedBoth = [&](const std::vector<std::pair<std::string, std::string>>& seen,
                                   const std::string& property) {
        bool respelled = false;
        for (const auto& [changed, value] : seen) {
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
    };
    std::vector<std::pair<std::string, std::string>> seen = changes.Seen();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(announcedBoth(seen, shown) && announcedBoth(seen, sameFile)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = changes.Seen();
    }
    for (const std::string& property : {shown, sameFile}) {
        EXPECT_TRUE(announcedBoth(seen, property))
            << property << ": no change to another spelling of the file, then to the path";
    }
    for (const auto& [changed, value] : seen) {
        EXPECT_NE(changed, otherFile);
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
    ASSERT_NO_FATAL_FAILURE(Set(shown, "string", wallpaper));
    ASSERT_NO_FATAL_FAILURE(Set(sameFile, "string", wallpaper));
    CPropertyChanges changes(m_pBus->Address());
    ASSERT_TRUE(changes.Listening());

    const CChildResult result = RunDesktopDriver(
        {"apply-after", "xfconf-query", "-c", kChannel, "-p", shown, "-s", chosen}, m_env);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, wallpaper);

    EXPECT_EQ(Query(shown), chosen + "\n");
    EXPECT_EQ(Query(sameFile), wallpaper + "\n");
    std::vector<std::string> shownValues;
    std::size_t sameFileChanges = 0;
    for (const auto& [changed, value] : changes.Seen()) {
        if (changed == shown) {
            shownValues.push_back(value);
        }
        sameFileChanges += changed == sameFile ? 1 : 0;
    }
    EXPECT_EQ(shownValues, std::vector<std::string>{chosen});
    EXPECT_EQ(sameFileChanges, 2u);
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
