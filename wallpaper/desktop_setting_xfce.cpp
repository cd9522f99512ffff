#include "wallpaper/desktop_setting_xfce.h"

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wallpaper/glib_handles.h"
#include "wallpaper/same_file_spelling.h"
#include "wallpaper/x_screen.h"

namespace {

constexpr const char* kService = "org.xfce.Xfconf";
constexpr const char* kObject = "/org/xfce/Xfconf";
constexpr const char* kInterface = "org.xfce.Xfconf";
constexpr const char* kChannel = "xfce4-desktop";
// A desktop that does not answer within this time is taken as absent: the pass must end.
constexpr int kCallTimeoutMs = 10000;

// One backdrop image of the channel: the monitor by its connector name, the workspace from 0.
struct CBackdropImage {
    std::string property;
    std::string monitor;
    int workspace = 0;
    std::string value;
};

// The properties of the channel under /backdrop, as xfconfd hands them out.
struct CBackdropProperties {
    std::vector<CBackdropImage> images;
    std::map<std::string, int> integers;
    std::map<std::string, bool> booleans;
};

std::optional<int> ParseNumber(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || number < 0) {
        return std::nullopt;
    }
    return number;
}

// Takes "/backdrop/screen0/monitor<connector>/workspace<N>/last-image" apart. Since GTK 3 the
// desktop has only screen 0; monitors are named by their connector.
std::optional<CBackdropImage> ParseImageProperty(std::string_view property) {
    constexpr std::string_view kPrefix = "/backdrop/screen0/monitor";
    constexpr std::string_view kWorkspace = "/workspace";
    constexpr std::string_view kSuffix = "/last-image";
    if (!property.starts_with(kPrefix) || !property.ends_with(kSuffix)) {
        return std::nullopt;
    }
    std::string_view rest = property.substr(kPrefix.size());
    rest.remove_suffix(kSuffix.size());
    const std::size_t slash = rest.find('/');
    if (slash == 0 || slash == std::string_view::npos ||
        !rest.substr(slash).starts_with(kWorkspace)) {
        return std::nullopt;
    }
    const std::optional<int> workspace = ParseNumber(rest.substr(slash + kWorkspace.size()));
    if (!workspace) {
        return std::nullopt;
    }
    CBackdropImage image;
    image.property = property;
    image.monitor = rest.substr(0, slash);
    image.workspace = *workspace;
    return image;
}

std::optional<CBackdropProperties> ReadBackdropProperties(GDBusConnection* connection) {
    GError* rawError = nullptr;
    CVariantPtr reply(g_dbus_connection_call_sync(
        connection, kService, kObject, kInterface, "GetAllProperties",
        g_variant_new("(ss)", kChannel, "/backdrop"), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &rawError));
    CErrorPtr error(rawError);
    if (!reply) {
        return std::nullopt;
    }
    CBackdropProperties properties;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(a{sv})", &iter);
    const gchar* name = nullptr;
    GVariant* rawValue = nullptr;
    while (g_variant_iter_loop(iter, "{&sv}", &name, &rawValue)) {
        if (g_variant_is_of_type(rawValue, G_VARIANT_TYPE_STRING)) {
            if (std::optional<CBackdropImage> image = ParseImageProperty(name)) {
                image->value = g_variant_get_string(rawValue, nullptr);
                properties.images.push_back(std::move(*image));
            }
        } else if (g_variant_is_of_type(rawValue, G_VARIANT_TYPE_INT32)) {
            properties.integers[name] = g_variant_get_int32(rawValue);
        } else if (g_variant_is_of_type(rawValue, G_VARIANT_TYPE_UINT32)) {
            properties.integers[name] = static_cast<int>(g_variant_get_uint32(rawValue));
        } else if (g_variant_is_of_type(rawValue, G_VARIANT_TYPE_BOOLEAN)) {
            properties.booleans[name] = g_variant_get_boolean(rawValue) != FALSE;
        }
    }
    g_variant_iter_free(iter);
    std::sort(
        properties.images.begin(), properties.images.end(),
        [](const CBackdropImage& a, const CBackdropImage& b) { return a.property < b.property; });
    return properties;
}

// The workspace whose backdrop is on screen. In single-workspace mode, xfdesktop's default,
// every workspace shows the backdrop of one chosen workspace. Otherwise it is the workspace that
// the window manager announces; where none does, the lowest workspace that has an image.
std::optional<int> ShownWorkspace(const CBackdropProperties& properties,
                                  const std::optional<CXScreenState>& screen) {
    const auto singleMode = properties.booleans.find("/backdrop/single-workspace-mode");
    if (singleMode == properties.booleans.end() || singleMode->second) {
        const auto number = properties.integers.find("/backdrop/single-workspace-number");
        return number == properties.integers.end() ? 0 : number->second;
    }
    if (screen && screen->currentWorkspace) {
        return screen->currentWorkspace;
    }
    std::optional<int> lowest;
    for (const CBackdropImage& image : properties.images) {
        if (!lowest || image.workspace < *lowest) {
            lowest = image.workspace;
        }
    }
    return lowest;
}

// The image of the shown workspace on the monitor that the user looks at first: the primary
// output, else another active one, in the server's order. Where the X server cannot tell (no
// display, or only monitors that are no longer connected have images), the monitor whose name
// sorts first.
const CBackdropImage* ShownImage(const CBackdropProperties& properties,
                                 const std::optional<CXScreenState>& screen) {
    const std::optional<int> workspace = ShownWorkspace(properties, screen);
    if (!workspace) {
        return nullptr;
    }
    std::vector<const CBackdropImage*> candidates;
    for (const CBackdropImage& image : properties.images) {
        if (image.workspace == *workspace) {
            candidates.push_back(&image);
        }
    }
    if (screen) {
        for (const std::string& output : screen->activeOutputs) {
            for (const CBackdropImage* image : candidates) {
                if (image->monitor == output) {
                    return image;
                }
            }
        }
    }
    return candidates.empty() ? nullptr : candidates.front();
}

class CXfceDesktopSetting final : public IDesktopSetting {
public:
    std::optional<std::string> ReadWallpaperPath() override {
        m_pConnection.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!m_pConnection) {
            return std::nullopt;
        }
        std::optional<CBackdropProperties> properties = ReadBackdropProperties(m_pConnection.get());
        if (!properties) {
            return std::nullopt;
        }
        const CBackdropImage* shown = ShownImage(*properties, ReadXScreenState());
        if (shown == nullptr) {
            return std::nullopt;
        }
        // Image style 0 shows no image, whatever last-image still names.
        std::string styleProperty = shown->property;
        styleProperty.replace(styleProperty.rfind('/'), std::string::npos, "/image-style");
        const auto style = properties->integers.find(styleProperty);
        if (style != properties->integers.end() && style->second == 0) {
            return std::nullopt;
        }
        m_strProperty = shown->property;
        m_strValue = shown->value;
        m_nStyle = style != properties->integers.end() ? std::optional<int>(style->second)
                                                       : std::nullopt;
        // Every backdrop that shows the same file has to load it again, on any monitor or
        // workspace.
        for (const CBackdropImage& image : properties->images) {
            if (image.value == m_strValue) {
                m_vecSameFileProperties.push_back(image.property);
            }
        }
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

    CSettingFacts SettingFacts() const override {
        CSettingFacts facts;
        facts.setting = "xfconf " + std::string(kChannel) + " " + m_strProperty;
        // xfdesktop's image styles; without the property it shows the picture zoomed.
        static constexpr struct {
            int style;
            const char* name;
            CFitMode fit;
        } kStyles[] = {{1, "centered", CFitMode::Centre}, {2, "tiled", CFitMode::Tile},
                       {3, "stretched", CFitMode::Stretch}, {4, "scaled", CFitMode::Fit},
                       {5, "zoomed", CFitMode::Zoom},       {6, "spanning screens", CFitMode::Span}};
        const int style = m_nStyle.value_or(5);
        for (const auto& entry : kStyles) {
            if (entry.style == style) {
                facts.fitName = entry.name;
                facts.fit = entry.fit;
            }
        }
        return facts;
    }

    bool SetWallpaperPath(const std::string& path) override {
        if (!m_pConnection || m_strProperty.empty() || !SetString(m_strProperty, path)) {
            return false;
        }
        m_strValue = path;
        return true;
    }

private:
    bool SetString(const std::string& property, const std::string& value) {
        if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
            return false;
        }
        CVariantPtr reply(g_dbus_connection_call_sync(
            m_pConnection.get(), kService, kObject, kInterface, "SetProperty",
            g_variant_new("(ssv)", kChannel, property.c_str(), g_variant_new_string(value.c_str())),
            nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
        return reply != nullptr;
    }

    CConnectionPtr m_pConnection;
    std::string m_strProperty;
    std::string m_strValue;
    std::vector<std::string> m_vecSameFileProperties;
    std::optional<int> m_nStyle;
};

}  // namespace

std::unique_ptr<IDesktopSetting> CreateXfceDesktopSetting() {
    return std::make_unique<CXfceDesktopSetting>();
}
