// SPDX-License-Identifier: MIT
#pragma once

// Stand-ins for the Plasma shell, which cannot run headless here: one on a session bus that
// records the scripts it is asked to evaluate, and one of the shell's scripting API that the
// recorded scripts run against in a real JavaScript engine (duk).

#include <gio/gio.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// The part of the shell's scripting API that a wallpaper script uses. Each write and reload is
// printed as a line; texts as the hex digits of their UTF-8 bytes, so that no quoting stands
// between the script's strings and what the test compares. `images` holds each desktop's Image
// as the shell has it, set before the script in the same hex form.
inline constexpr const char* kScriptingApi = R"js(
function unhex(digits) {
    return decodeURIComponent(digits.replace(/(..)/g, "%$1"));
}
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
        readConfig: function (key, fallback) {
            var group = this.currentConfigGroup.join("/");
            return group === "Wallpaper/org.kde.image/General" && key === "Image" ?
                imagesInHex[id] !== undefined ? unhex(imagesInHex[id]) : fallback : fallback;
        },
        writeConfig: function (key, value) {
            if (this.currentConfigGroup.join("/") === "Wallpaper/org.kde.image/General" &&
                key === "Image") {
                imagesInHex[id] = hex(value);
            }
            print(id + " write " + this.currentConfigGroup.join("/") + " " + key + " " + hex(value));
        },
        reloadConfig: function () { print(id + " reload"); }
    };
}
)js";

std::string Hex(const std::string& text);
std::string Unhex(const std::string& digits);
