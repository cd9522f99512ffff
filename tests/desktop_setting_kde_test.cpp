// The KDE Plasma backend. Plasma's shell cannot run headless here, so the reading is tested on
// containment configurations written as the shell writes them, and the apply call against a
// small stand-in for the shell on a private session bus, which records the script it receives.
// A real JavaScript engine (duk) then runs that script against a stand-in of the shell's
// scripting API, which shows what the script would do in the shell.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop_test_support.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kAppletsFile = "plasma-org.kde.plasma.desktop-appletsrc";
constexpr const char* kActivityA = "6d1a9f0e-5c8b-4a57-9d40-1f2e3a4b5c6d";
constexpr const char* kActivityB = "0b7c4e21-93aa-4f0d-8e6b-a1b2c3d4e5f6";

// A panel as the shell writes it: it belongs to no activity, yet names a wallpaper plugin and
// here even an image, which must never be taken for the desktop's.
std::string Panel(int id) {
    const std::string group = "[Containments][" + std::to_string(id) + "]";
    return group +
           "\nactivityId=\nformfactor=2\nimmutability=1\nlastScreen=0\nlocation=4\n"
           "plugin=org.kde.panel\nwallpaperplugin=org.kde.image\n\n" +
           group + "[Applets][" + std::to_string(id + 1) +
           "]\nimmutability=1\nplugin=org.kde.plasma.kickoff\n\n" + group +
           "[Wallpaper][org.kde.image][General]\nImage=file:///panel.bmp\n\n";
}

// A desktop containment; `image` is the raw line of its image group, or empty for none.
std::string Desktop(int id, const char* activity, int screen, const char* plugin,
                    const std::string& imageLine) {
    const std::string group = "[Containments][" + std::to_string(id) + "]";
    std::string text = group + "\nactivityId=" + activity +
                       "\nformfactor=0\nimmutability=1\nlastScreen=" + std::to_string(screen) +
                       "\nlocation=0\nplugin=org.kde.plasma.folder\n";
    if (plugin != nullptr) {
        text += std::string("wallpaperplugin=") + plugin + "\n";
    }
    text += "\n" + group + "[General]\npositions={}\n\n";
    if (!imageLine.empty()) {
        text += group + "[Wallpaper][org.kde.image][General]\n" + imageLine +
                "\nSlidePaths=/usr/share/wallpapers/\n\n";
    }
    return text;
}

std::string Activities(const char* current) {
    return std::string("[activities]\n") + kActivityA + "=Default\n" + kActivityB +
           "=Work\n\n[main]\ncurrentActivity=" + current + "\n";
}

constexpr const char* kImage = "org.kde.image";

struct CKdeReadCase {
    const char* name;
    std::string applets;
    std::string activities;  // kactivitymanagerdrc, or empty for none.
    std::optional<std::string> expectedPath;
};

void PrintTo(const CKdeReadCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

const CKdeReadCase kReadCases[] = {
    {"TheDesktopNotThePanel",
     "[ActionPlugins][0]\nRightButton;NoModifier=org.kde.contextmenu\n\n" + Panel(1) +
         Desktop(12, kActivityA, 0, kImage, "Image=file://@/wall.bmp"),
     "", "@/wall.bmp"},
    {"PercentEscapesDecoded",
     Desktop(1, kActivityA, 0, kImage, "Image=file://@/my%20wall%C3%BC.bmp"), "", "@/my wallü.bmp"},
    // The shell writes URLs in their readable form, spaces as they are and "%" escaped.
    {"ReadableUrl", Desktop(1, kActivityA, 0, kImage, "Image=file://@/two words 100%25.bmp"), "",
     "@/two words 100%.bmp"},
    {"LocalhostUrl", Desktop(1, kActivityA, 0, kImage, "Image=file://localhost@/x.bmp"), "",
     "@/x.bmp"},
    {"PlainPathWithConfigEscapes",
     Desktop(1, kActivityA, 0, kImage, "Image=@/\\stab\\there back\\\\slash\\x41.bmp"), "",
     "@/ tab\there back\\slashA.bmp"},
    {"PrimaryScreenFirst",
     Desktop(3, kActivityA, 1, kImage, "Image=file://@/second.bmp") +
         Desktop(7, kActivityA, 0, kImage, "Image=file://@/primary.bmp"),
     "", "@/primary.bmp"},
    {"CurrentActivity",
     Desktop(1, kActivityA, 0, kImage, "Image=file://@/a.bmp") +
         Desktop(5, kActivityB, 0, kImage, "Image=file://@/b.bmp"),
     Activities(kActivityB), "@/b.bmp"},
    {"UnknownCurrentActivityTakesTheFirstDesktop",
     Desktop(5, kActivityB, 0, kImage, "Image=file://@/b.bmp") +
         Desktop(1, kActivityA, 0, kImage, "Image=file://@/a.bmp"),
     Activities("9e9e9e9e-0000-4000-8000-000000000000"), "@/a.bmp"},
    // A containment that never chose a plugin has the image plugin, the shell's default.
    {"DefaultPluginIsTheImagePlugin", Desktop(1, kActivityA, 0, nullptr, "Image=file://@/d.bmp"),
     "", "@/d.bmp"},
    {"ColourPluginShowsNoImage",
     Desktop(1, kActivityA, 0, "org.kde.color", "Image=file://@/earlier.bmp"), "", std::nullopt},
    {"SlideshowPluginShowsNoSingleImage",
     Desktop(1, kActivityA, 0, "org.kde.slideshow", "Image=file://@/earlier.bmp"), "",
     std::nullopt},
    {"WallpaperPackage",
     Desktop(1, kActivityA, 0, kImage, "Image=file:///usr/share/wallpapers/Next/"), "",
     std::nullopt},
    {"WallpaperPackagePath", Desktop(1, kActivityA, 0, kImage, "Image=/usr/share/wallpapers/Next/"),
     "", std::nullopt},
    {"RemoteUrl", Desktop(1, kActivityA, 0, kImage, "Image=https://example.org/a.bmp"), "",
     std::nullopt},
    {"EscapedSlashIsNoFileName", Desktop(1, kActivityA, 0, kImage, "Image=file://@/a%2Fb.bmp"), "",
     std::nullopt},
    {"NoImageKeyShowsTheDefault", Desktop(1, kActivityA, 0, kImage, ""), "", std::nullopt},
    {"ValueForShellExpansion", Desktop(1, kActivityA, 0, kImage, "Image[$e]=$HOME/a.bmp"), "",
     std::nullopt},
    {"OnlyAPanel", Panel(1), "", std::nullopt},
};

class CKdeReadTest : public ::testing::TestWithParam<CKdeReadCase> {};

TEST_P(CKdeReadTest, ReadsTheImageOfTheShownDesktop) {
    const CKdeReadCase& testCase = GetParam();
    CTemporaryFolder folder;
    const std::string root = folder.Path().string();
    CEnvironment environment = SessionEnvironment(root);
    environment["XDG_CURRENT_DESKTOP"] = "KDE";
    WriteWholeFile(environment["XDG_CONFIG_HOME"] + "/" + kAppletsFile,
                   Expand(testCase.applets, root));
    if (!testCase.activities.empty()) {
        WriteWholeFile(environment["XDG_CONFIG_HOME"] + "/kactivitymanagerdrc",
                       testCase.activities);
    }
    const CChildResult result = RunDesktopDriver({"read"}, environment);
    ExpectReadPath(result, testCase.expectedPath, root);
}

INSTANTIATE_TEST_SUITE_P(Configurations, CKdeReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The configuration folder is XDG_CONFIG_HOME, or ~/.config where that is not set.
TEST(KdeConfigFolderTest, FollowsXdgConfigHomeElseHome) {
    CTemporaryFolder folder;
    const std::string root = folder.Path().string();
    CEnvironment environment = SessionEnvironment(root);
    environment["XDG_CURRENT_DESKTOP"] = "KDE";
    fs::create_directories(environment["HOME"] + "/.config");
    WriteWholeFile(environment["HOME"] + "/.config/" + kAppletsFile,
                   Desktop(1, kActivityA, 0, kImage, "Image=/home.bmp"));
    environment["XDG_CONFIG_HOME"] = root + "/elsewhere";
    fs::create_directories(root + "/elsewhere");
    WriteWholeFile(root + "/elsewhere/" + kAppletsFile,
                   Desktop(1, kActivityA, 0, kImage, "Image=/xdg.bmp"));

    CChildResult result = RunDesktopDriver({"read"}, environment);
    EXPECT_EQ(result.out, "/xdg.bmp") << Describe(result);
    environment.erase("XDG_CONFIG_HOME");
    result = RunDesktopDriver({"read"}, environment);
    EXPECT_EQ(result.out, "/home.bmp") << Describe(result);
}

// Stands in for the Plasma shell on a bus: owns its name and records every script that it is
// asked to evaluate. It runs its own main loop in a thread of its own, so that the test can wait
// for the driver meanwhile.
class CRecordingShell {
public:
    explicit CRecordingShell(const std::string& address) {
        std::promise<bool> ready;
        std::future<bool> started = ready.get_future();
        m_thread = std::thread([this, address, &ready] { Run(address, ready); });
        m_bReady = started.get();
    }
    ~CRecordingShell() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pLoop != nullptr) {
                g_main_loop_quit(m_pLoop);
            }
        }
        m_thread.join();
    }
    CRecordingShell(const CRecordingShell&) = delete;
    CRecordingShell& operator=(const CRecordingShell&) = delete;

    bool Ready() const { return m_bReady; }
    std::vector<std::string> Scripts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecScripts;
    }

private:
    static constexpr const char* kIntrospection =
        "<node><interface name='org.kde.PlasmaShell'><method name='evaluateScript'>"
        "<arg type='s' name='script' direction='in'/><arg type='s' direction='out'/>"
        "</method></interface></node>";

    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer self) {
        if (g_strcmp0(method, "evaluateScript") == 0) {
            const gchar* script = nullptr;
            g_variant_get(parameters, "(&s)", &script);
            CRecordingShell* shell = static_cast<CRecordingShell*>(self);
            std::lock_guard<std::mutex> lock(shell->m_mutex);
            shell->m_vecScripts.push_back(script);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", ""));
    }

    void Run(const std::string& address, std::promise<bool>& ready) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable kVTable = {
            &CRecordingShell::OnCall, nullptr, nullptr, {}};
        bool owned = false;
        if (connection != nullptr && node != nullptr &&
            g_dbus_connection_register_object(connection, "/PlasmaShell", node->interfaces[0],
                                              &kVTable, this, nullptr, nullptr) != 0) {
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.kde.plasmashell", 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
            if (reply != nullptr) {
                guint32 code = 0;
                g_variant_get(reply, "(u)", &code);
                owned = code == 1;  // The primary owner.
                g_variant_unref(reply);
            }
        }
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pLoop = loop;
        }
        ready.set_value(owned);
        if (owned) {
            g_main_loop_run(loop);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pLoop = nullptr;
        }
        g_main_loop_unref(loop);
        if (node != nullptr) {
            g_dbus_node_info_unref(node);
        }
        if (connection != nullptr) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::thread m_thread;
    std::mutex m_mutex;
    GMainLoop* m_pLoop = nullptr;
    bool m_bReady = false;
    std::vector<std::string> m_vecScripts;
};

// The part of the shell's scripting API that a wallpaper script uses. Each call is printed as a
// line; texts as the hex digits of their UTF-8 bytes, so that no quoting stands between the
// script's strings and what the test compares.
constexpr const char* kScriptingApi = R"js(
function hex(text) {
    var bytes = unescape(encodeURIComponent(text));
    var digits = "";
    for (var i = 0; i < bytes.length; i++) {
        var digit = bytes.charCodeAt(i).toString(16);
        digits += (digit.length < 2 ? "0" : "") + digit;
    }
    return digits;
}
function evil() { print("evil"); }
function desktopById(id) {
    if (id !== 1 && id !== 5) {
        print("unknown desktop " + id);
        return undefined;
    }
    return {
        wallpaperPlugin: "org.kde.image",
        currentConfigGroup: [],
        writeConfig: function (key, value) {
            print(id + " write " + this.currentConfigGroup.join("/") + " " + key + " " + hex(value));
        },
        reloadConfig: function () { print(id + " reload"); }
    };
}
)js";

std::string Hex(const std::string& text) {
    std::string digits;
    for (const unsigned char byte : text) {
        constexpr const char* kDigits = "0123456789abcdef";
        digits += kDigits[byte >> 4];
        digits += kDigits[byte & 15];
    }
    return digits;
}

std::string Unhex(const std::string& digits) {
    std::string text;
    for (std::size_t index = 0; index + 1 < digits.size(); index += 2) {
        text += static_cast<char>(std::stoi(digits.substr(index, 2), nullptr, 16));
    }
    return text;
}

struct CKdeApplyCase {
    const char* name;
    std::string imageLine;  // As the shell writes it into the configuration.
    std::string path;       // What the backend reads from it.
    std::string written;    // What the script writes back: the very value that was stored.
};

void PrintTo(const CKdeApplyCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

const CKdeApplyCase kApplyCases[] = {
    {"FileUrl", "Image=file://@/my%20wall%C3%BC.bmp", "@/my wallü.bmp",
     "file://@/my%20wall%C3%BC.bmp"},
    // A path that tries to end the script's string and run code of its own: quotes, backslashes,
    // line ends that JavaScript knows (U+2028) and one it does not, and characters beyond ASCII.
    {"HostilePlainPath",
     "Image=@/it's \"x\" \\\\ \\\\\" \\n\xE2\x80\xA8 \xF0\x9F\x98\x80 \");evil();(\" "
     "'+evil()+'.bmp",
     "@/it's \"x\" \\ \\\" \n\xE2\x80\xA8 \xF0\x9F\x98\x80 \");evil();(\" '+evil()+'.bmp",
     "@/it's \"x\" \\ \\\" \n\xE2\x80\xA8 \xF0\x9F\x98\x80 \");evil();(\" '+evil()+'.bmp"},
};

class CKdeApplyTest : public ::testing::TestWithParam<CKdeApplyCase> {};

// The script goes to the shell on the session bus, for the shown desktop and every other desktop
// that shows the same file; run in a JavaScript engine, it writes another spelling of the file,
// then the stored value, and reloads each desktop, and it does nothing else.
TEST_P(CKdeApplyTest, SendsAScriptThatRewritesTheImageOfEveryDesktopShowingTheFile) {
    const CKdeApplyCase& testCase = GetParam();
    CTemporaryFolder folder;
    const std::string root = folder.Path().string();
    CEnvironment environment = SessionEnvironment(root);
    environment["XDG_CURRENT_DESKTOP"] = "KDE";
    WriteWholeFile(environment["XDG_CONFIG_HOME"] + "/" + kAppletsFile,
                   Expand(Panel(2) + Desktop(1, kActivityA, 0, kImage, testCase.imageLine) +
                              Desktop(5, kActivityA, 1, kImage, testCase.imageLine) +
                              Desktop(9, kActivityA, 2, kImage, "Image=file://@/other.bmp"),
                          root));
    const CSessionBus bus(environment);
    ASSERT_FALSE(bus.Address().empty()) << "dbus-run-session did not start";
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    CRecordingShell shell(bus.Address());
    ASSERT_TRUE(shell.Ready());

    const CChildResult result = RunDesktopDriver({"apply"}, environment);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, Expand(testCase.path, root));
    const std::vector<std::string> scripts = shell.Scripts();
    ASSERT_EQ(scripts.size(), 1u);

    WriteWholeFile(folder / "script.js", std::string(kScriptingApi) + scripts[0]);
    const CChildResult run = RunChild({"duk", (folder / "script.js").string()}, environment);
    ASSERT_EQ(run.exitCode, 0) << Describe(run) << "\nscript:\n" << scripts[0];
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < run.out.size();) {
        const std::size_t end = run.out.find('\n', start);
        lines.push_back(run.out.substr(start, end - start));
        start = end == std::string::npos ? run.out.size() : end + 1;
    }
    const std::string written = Expand(testCase.written, root);
    const std::string prefix = " write Wallpaper/org.kde.image/General Image ";
    ASSERT_EQ(lines.size(), 6u) << run.out << "\nscript:\n" << scripts[0];
    for (int index = 0; index < 2; ++index) {
        const std::string id = index == 0 ? "1" : "5";
        const std::string& first = lines[index * 3];
        ASSERT_TRUE(first.starts_with(id + prefix)) << first;
        const std::string respelled = Unhex(first.substr(id.size() + prefix.size()));
        EXPECT_NE(respelled, written);
        EXPECT_EQ(fs::path(respelled).lexically_normal(), fs::path(written).lexically_normal())
            << respelled;
        EXPECT_EQ(lines[index * 3 + 1], id + prefix + Hex(written));
        EXPECT_EQ(lines[index * 3 + 2], id + " reload");
    }
}

INSTANTIATE_TEST_SUITE_P(Images, CKdeApplyTest, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A session whose shell is not running: the backend neither starts one nor waits for it.
TEST(KdeWithoutShellTest, ApplyEndsQuietlyWithoutAShell) {
    CTemporaryFolder folder;
    CEnvironment environment = SessionEnvironment(folder.Path().string());
    environment["XDG_CURRENT_DESKTOP"] = "KDE";
    WriteWholeFile(environment["XDG_CONFIG_HOME"] + "/" + kAppletsFile,
                   Desktop(1, kActivityA, 0, kImage, "Image=/a.bmp"));
    const CSessionBus bus(environment);
    ASSERT_FALSE(bus.Address().empty());
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    const auto start = std::chrono::steady_clock::now();
    const CChildResult result = RunDesktopDriver({"apply"}, environment);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, "/a.bmp");
    // Waiting would take the 10 seconds that the backend gives a shell to answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

}  // namespace
