// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_xfce.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "wallpaper/glib_handles.h"
#include "wallpaper/same_file_spelling.h"
#include "wallpaper/x_screen.h"
#include "wallpaper/xfce_wallpaper_choice.h"

namespace {

constexpr const char* kService = "org.xfce.Xfconf";
constexpr const char* kObject = "/org/xfce/Xfconf";
constexpr const char* kInterface = "org.xfce.Xfconf";
constexpr const char* kChannel = "xfce4-desktop";
// A desktop that does not answer within this time is taken as absent: the pass must end.
constexpr int kCallTimeoutMs = 10000;
// xfdesktop's image style that lays one picture across every monitor.
constexpr int kSpanningScreensStyle = 6;

std::optional<CXfceBackdropProperties> ReadBackdropProperties(GDBusConnection* connection) {
    GError* rawError = nullptr;
    CVariantPtr reply(g_dbus_connection_call_sync(
        connection, kService, kObject, kInterface, "GetAllProperties",
        g_variant_new("(ss)", kChannel, "/backdrop"), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &rawError));
    CErrorPtr error(rawError);
    if (!reply) {
        return std::nullopt;
    }
    CXfceBackdropProperties properties;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(a{sv})", &iter);
    const gchar* name = nullptr;
    GVariant* rawValue = nullptr;
    while (g_variant_iter_loop(iter, "{&sv}", &name, &rawValue)) {
        if (g_variant_is_of_type(rawValue, G_VARIANT_TYPE_STRING)) {
            properties.strings[name] = g_variant_get_string(rawValue, nullptr);
        } else if (g_variant_is_of_type(rawValue, G_VARIANT_TYPE_INT32)) {
            properties.integers[name] = g_variant_get_int32(rawValue);
        } else if (g_variant_is_of_type(rawValue, G_VARIANT_TYPE_UINT32)) {
            properties.integers[name] = static_cast<int>(g_variant_get_uint32(rawValue));
        } else if (g_variant_is_of_type(rawValue, G_VARIANT_TYPE_BOOLEAN)) {
            properties.booleans[name] = g_variant_get_boolean(rawValue) != FALSE;
        }
    }
    g_variant_iter_free(iter);
    return properties;
}

// The daemon that was asked, and the backdrop that it said is shown.
struct CXfceSource final : IWallpaperSource {
    CConnectionPtr m_pConnection;
    CXfceWallpaperChoice m_choice;
    // The backdrop's image style, where the channel has one.
    std::optional<int> m_nStyle;
};

bool SetString(GDBusConnection* connection, const std::string& property, const std::string& value) {
    if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
        return false;
    }
    CVariantPtr reply(g_dbus_connection_call_sync(
        connection, kService, kObject, kInterface, "SetProperty",
        g_variant_new("(ssv)", kChannel, property.c_str(), g_variant_new_string(value.c_str())),
        nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
    return reply != nullptr;
}

std::optional<std::string> GetString(GDBusConnection* connection, const std::string& property) {
    CVariantPtr reply(g_dbus_connection_call_sync(
        connection, kService, kObject, kInterface, "GetProperty",
        g_variant_new("(ss)", kChannel, property.c_str()), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
    if (!reply) {
        return std::nullopt;
    }
    CVariantPtr value;
    {
        GVariant* rawValue = nullptr;
        g_variant_get(reply.get(), "(v)", &rawValue);
        value.reset(rawValue);
    }
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
        return std::nullopt;
    }
    return std::string(g_variant_get_string(value.get(), nullptr));
}

// The daemon's announcements of changed properties in the channel, as they arrive on the
// connection. xfconfd announces from an idle callback that reads the value when it runs, so two
// writes in quick succession can both be announced with the second value; waiting for the first
// announcement before the second write is what lets a listener see both.
class CPropertyAnnouncements {
public:
    explicit CPropertyAnnouncements(GDBusConnection* connection)
        : m_pConnection(connection), m_pContext(g_main_context_new()) {
        // The subscription delivers to the thread-default context at the time it is made; the
        // match rule reaches the bus ahead of any later call on the same connection.
        g_main_context_push_thread_default(m_pContext);
        m_nSubscription = g_dbus_connection_signal_subscribe(
            m_pConnection, nullptr, kInterface, "PropertyChanged", kObject, kChannel,
            G_DBUS_SIGNAL_FLAGS_NONE, &CPropertyAnnouncements::OnSignal, this,
            &CPropertyAnnouncements::OnUnsubscribed);
        g_main_context_pop_thread_default(m_pContext);
    }
    ~CPropertyAnnouncements() {
        g_dbus_connection_signal_unsubscribe(m_pConnection, m_nSubscription);
        // Signals already queued for this context still hold the subscription; they go once
        // the context has run them, without calling back.
        while (!m_bUnsubscribed && g_main_context_iteration(m_pContext, FALSE)) {
        }
        g_main_context_unref(m_pContext);
    }
    CPropertyAnnouncements(const CPropertyAnnouncements&) = delete;
    CPropertyAnnouncements& operator=(const CPropertyAnnouncements&) = delete;

    // Waits, at most timeoutMs, until the daemon has announced a change of the property since
    // the last wait for it.
    void WaitFor(const std::string& property, int timeoutMs) {
        const gint64 deadline = g_get_monotonic_time() + gint64{timeoutMs} * 1000;
        while (m_announced.erase(property) == 0) {
            const gint64 left = deadline - g_get_monotonic_time();
            if (left <= 0) {
                return;
            }
            GSource* timeout = g_timeout_source_new(static_cast<guint>(left / 1000 + 1));
            g_source_set_callback(
                timeout, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(timeout, m_pContext);
            g_main_context_iteration(m_pContext, TRUE);
            g_source_destroy(timeout);
            g_source_unref(timeout);
        }
    }

private:
    static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer self) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
            return;
        }
        const gchar* property = nullptr;
        g_variant_get(parameters, "(&s&s@v)", nullptr, &property, nullptr);
        static_cast<CPropertyAnnouncements*>(self)->m_announced.insert(property);
    }
    static void OnUnsubscribed(gpointer self) {
        static_cast<CPropertyAnnouncements*>(self)->m_bUnsubscribed = true;
    }

    GDBusConnection* m_pConnection;
    GMainContext* m_pContext;
    guint m_nSubscription = 0;
    bool m_bUnsubscribed = false;
    std::set<std::string> m_announced;
};

class CXfceDesktopSetting final : public IDesktopSetting {
public:
    explicit CXfceDesktopSetting(CXScreenReader readScreen) : m_readScreen(std::move(readScreen)) {}

    std::optional<CWallpaperReading> ReadWallpaperPath() override {
        CConnectionPtr connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!connection) {
            return std::nullopt;
        }
        const std::optional<CXfceBackdropProperties> properties =
            ReadBackdropProperties(connection.get());
        if (!properties) {
            return std::nullopt;
        }
        auto styleOf = [&properties](const CXfceWallpaperChoice& choice) -> std::optional<int> {
            std::string styleProperty = choice.property;
            styleProperty.replace(styleProperty.rfind('/'), std::string::npos, "/image-style");
            const auto style = properties->integers.find(styleProperty);
            return style != properties->integers.end() ? std::optional(style->second)
                                                       : std::nullopt;
        };
        std::optional<CXScreenState> screen = m_readScreen();
        std::optional<CXfceWallpaperChoice> choice = ChooseXfceWallpaper(*properties, screen);
        // A backdrop that spans the screens is the first monitor's, on every monitor, whichever
        // output was chosen; otherwise each monitor shows its own.
        if (screen && !m_strOutput.empty() &&
            !(choice && styleOf(*choice) == kSpanningScreensStyle)) {
            PutOutputFirst(*screen, m_strOutput);
            choice = ChooseXfceWallpaper(*properties, screen);
        }
        if (!choice) {
            return std::nullopt;
        }
        auto source = std::make_shared<CXfceSource>();
        source->m_pConnection = std::move(connection);
        source->m_nStyle = styleOf(*choice);
        source->m_choice = std::move(*choice);
        std::string path = source->m_choice.path;
        return CWallpaperReading(std::move(path), std::move(source));
    }

    // xfconfd drops a write of the value that a property already holds, so writing the same path
    // again tells xfdesktop nothing, and not every version of it watches the file. Each property
    // first takes the same file spelled differently, then, once the daemon has announced that,
    // the path itself, which it keeps: announced together, both changes would carry the path,
    // and xfdesktop, seeing the value it holds, would keep the old picture on screen. A property
    // that names another file by now holds the choice of the user or a wallpaper rotator, and is
    // left alone.
    void ApplyWallpaper(const CWallpaperReading& reading, const std::string& path) override {
        const CXfceSource* source = reading.Source<CXfceSource>();
        if (source == nullptr || !source->m_pConnection || source->m_choice.property.empty()) {
            return;
        }
        const CXfceWallpaperChoice& choice = source->m_choice;
        const std::vector<std::string> properties = path == choice.path
                                                        ? choice.sameFileProperties
                                                        : std::vector<std::string>{choice.property};
        const std::string respelled = SameFileSpelledDifferently(path);
        GDBusConnection* connection = source->m_pConnection.get();
        CPropertyAnnouncements announcements(connection);
        for (const std::string& property : properties) {
            // xfconfd has no compare-and-set; asking just before each write keeps the gap in
            // which a change is still overwritten to two calls to the daemon.
            if (GetString(connection, property) != choice.path ||
                !SetString(connection, property, respelled)) {
                continue;
            }
            announcements.WaitFor(property, kCallTimeoutMs);
            if (GetString(connection, property) == respelled) {
                SetString(connection, property, path);
            }
        }
    }

    CSettingFacts SettingFacts(const CWallpaperReading& reading) const override {
        CSettingFacts facts;
        const CXfceSource* source = reading.Source<CXfceSource>();
        if (source == nullptr) {
            return facts;
        }
        facts.setting = "xfconf " + std::string(kChannel) + " " + source->m_choice.property;
        // xfdesktop's image styles; without the property it shows the picture zoomed.
        static constexpr struct {
            int style;
            const char* name;
            CFitMode fit;
        } kStyles[] = {{1, "centered", CFitMode::Centre},
                       {2, "tiled", CFitMode::Tile},
                       {3, "stretched", CFitMode::Stretch},
                       {4, "scaled", CFitMode::Fit},
                       {5, "zoomed", CFitMode::Zoom},
                       {kSpanningScreensStyle, "spanning screens", CFitMode::Span}};
        const int style = source->m_nStyle.value_or(5);
        for (const auto& entry : kStyles) {
            if (entry.style == style) {
                facts.fitName = entry.name;
                facts.fit = entry.fit;
            }
        }
        return facts;
    }

    bool SetWallpaperPath(const CWallpaperReading& reading, const std::string& path) override {
        const CXfceSource* source = reading.Source<CXfceSource>();
        return source != nullptr && source->m_pConnection && !source->m_choice.property.empty() &&
               SetString(source->m_pConnection.get(), source->m_choice.property, path);
    }

    // xfdesktop keeps a backdrop per monitor, under the monitor's connector name.
    void ChooseOutput(const std::string& name) override { m_strOutput = name; }

private:
    CXScreenReader m_readScreen;
    std::string m_strOutput;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IDesktopSetting* CalendarDialsXfceSetting(
    const CXScreenReader* readScreen) {
    if (readScreen == nullptr || !*readScreen) {
        return nullptr;
    }
    return new CXfceDesktopSetting(*readScreen);
}
