#include "wallpaper/desktop_setting_xfce.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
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

class CXfceDesktopSetting final : public IDesktopSetting {
public:
    std::optional<std::string> ReadWallpaperPath() override {
        m_pConnection.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!m_pConnection) {
            return std::nullopt;
        }
        const std::optional<CXfceBackdropProperties> properties =
            ReadBackdropProperties(m_pConnection.get());
        if (!properties) {
            return std::nullopt;
        }
        std::optional<CXfceWallpaperChoice> choice =
            ChooseXfceWallpaper(*properties, ReadXScreenState());
        if (!choice) {
            return std::nullopt;
        }
        m_strProperty = choice->property;
        m_strValue = choice->path;
        m_vecSameFileProperties = std::move(choice->sameFileProperties);
        return m_strValue;
    }

    // xfconfd drops a write of the value that a property already holds, so writing the same path
    // again tells xfdesktop nothing, and not every version of it watches the file. Each property
    // first takes the same file spelled differently, then the path itself, which it keeps.
    void ApplyWallpaper(const std::string& path) override {
        if (!m_pConnection || m_strProperty.empty()) {
            return;
        }
        const std::vector<std::string> properties =
            path == m_strValue ? m_vecSameFileProperties : std::vector<std::string>{m_strProperty};
        const std::string respelled = SameFileSpelledDifferently(path);
        for (const std::string& property : properties) {
            SetString(property, respelled);
            SetString(property, path);
        }
    }

private:
    void SetString(const std::string& property, const std::string& value) {
        if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
            return;
        }
        CVariantPtr reply(g_dbus_connection_call_sync(
            m_pConnection.get(), kService, kObject, kInterface, "SetProperty",
            g_variant_new("(ssv)", kChannel, property.c_str(), g_variant_new_string(value.c_str())),
            nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
    }

    CConnectionPtr m_pConnection;
    std::string m_strProperty;
    std::string m_strValue;
    std::vector<std::string> m_vecSameFileProperties;
};

}  // namespace

std::unique_ptr<IDesktopSetting> CreateXfceDesktopSetting() {
    return std::make_unique<CXfceDesktopSetting>();
}
