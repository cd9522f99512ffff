#include "wallpaper/desktop_setting_kde.h"

#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/ascii_text.h"
#include "files/small_file.h"
#include "wallpaper/config_text.h"
#include "wallpaper/glib_handles.h"
#include "wallpaper/kconfig_file.h"
#include "wallpaper/same_file_spelling.h"

namespace {

constexpr const char* kAppletsFile = "plasma-org.kde.plasma.desktop-appletsrc";
constexpr const char* kActivitiesFile = "kactivitymanagerdrc";
constexpr const char* kImagePlugin = "org.kde.image";
constexpr const char* kShellService = "org.kde.plasmashell";
constexpr const char* kShellObject = "/PlasmaShell";
constexpr const char* kShellInterface = "org.kde.PlasmaShell";
// A shell that does not answer within this time is taken as absent: the pass must end.
constexpr int kCallTimeoutMs = 10000;

std::optional<CKConfigFile> ReadConfigFile(const char* name) {
    const std::optional<std::string> folder = UserConfigFolder();
    if (!folder) {
        return std::nullopt;
    }
    const std::optional<std::string> text =
        ReadSmallFile(*folder + "/" + name, kMaxSettingsFileBytes);
    if (!text) {
        return std::nullopt;
    }
    return CKConfigFile::Parse(*text);
}

// A desktop containment: the desktop of one activity on one screen.
struct CDesktopContainment {
    int id = 0;
    std::string activity;
    // Screens count from 0, the primary one first; a desktop on no screen sorts last.
    int screen = INT_MAX;
    std::string wallpaperPlugin;
    std::optional<std::string> image;
};

// Panels and the system tray are containments too, but they belong to no activity.
std::vector<CDesktopContainment> DesktopContainments(const CKConfigFile& applets) {
    std::vector<CDesktopContainment> desktops;
    for (const CKConfigFile::CGroupName& group : applets.Groups()) {
        if (group.size() != 2 || group[0] != "Containments") {
            continue;
        }
        const std::optional<int> id = ParseWholeInteger(group[1]);
        const std::string activity = applets.Value(group, "activityId").value_or("");
        if (!id || *id < 0 || activity.empty() ||
            applets.Value(group, "plugin") == "org.kde.panel") {
            continue;
        }
        CDesktopContainment desktop;
        desktop.id = *id;
        desktop.activity = activity;
        const std::optional<int> screen =
            ParseWholeInteger(applets.Value(group, "lastScreen").value_or(""));
        if (screen && *screen >= 0) {
            desktop.screen = *screen;
        }
        // A containment that never chose a plugin shows the image plugin, the shell's default.
        desktop.wallpaperPlugin = applets.Value(group, "wallpaperplugin").value_or(kImagePlugin);
        desktop.image = applets.Value(
            {"Containments", group[1], "Wallpaper", kImagePlugin, "General"}, "Image");
        desktops.push_back(std::move(desktop));
    }
    return desktops;
}

// The desktop that the user sees: that of the current activity on the primary screen. Where the
// activity manager's state names no activity that has a desktop, any activity's desktop will do.
const CDesktopContainment* ShownDesktop(const std::vector<CDesktopContainment>& desktops,
                                        const std::optional<std::string>& currentActivity) {
    const bool activityKnown =
        currentActivity && std::any_of(desktops.begin(), desktops.end(), [&](const auto& desktop) {
            return desktop.activity == *currentActivity;
        });
    const CDesktopContainment* shown = nullptr;
    for (const CDesktopContainment& desktop : desktops) {
        if (activityKnown && desktop.activity != *currentActivity) {
            continue;
        }
        if (shown == nullptr || desktop.screen < shown->screen ||
            (desktop.screen == shown->screen && desktop.id < shown->id)) {
            shown = &desktop;
        }
    }
    return shown;
}

// The local file that an Image value names. The shell writes URLs in their readable form, so
// a value may hold spaces and other characters as they are next to percent escapes; it may also
// be a plain path. A folder is a wallpaper package, whose picture the shell picks by screen
// size: no single file to stamp.
std::optional<std::string> LocalPathOfImage(std::string_view value) {
    if (value.empty() || value.back() == '/') {
        return std::nullopt;
    }
    const std::size_t colon = value.find(':');
    const std::string_view scheme = value.substr(0, colon);
    const bool hasScheme =
        colon != std::string_view::npos && colon > 0 && g_ascii_isalpha(scheme[0]) &&
        std::all_of(scheme.begin(), scheme.end(),
                    [](char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (!hasScheme) {
        return std::string(value);
    }
    if (!EqualIgnoringAsciiCase(scheme, "file")) {
        return std::nullopt;
    }
    std::string_view rest = value.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t pathStart = rest.find('/');
        if (pathStart == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, pathStart);
        if (!host.empty() && !EqualIgnoringAsciiCase(host, "localhost")) {
            return std::nullopt;
        }
        rest.remove_prefix(pathStart);
    }
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    // An escaped slash or zero byte cannot be part of a file name.
    CStringPtr path(g_uri_unescape_segment(rest.data(), rest.data() + rest.size(), "/"));
    if (!path || path.get()[0] == '\0' || std::string_view(path.get()).ends_with('/')) {
        return std::nullopt;
    }
    return std::string(path.get());
}

// A JavaScript string literal that stands for exactly the given text, whatever it holds: every
// character that could end the literal, start an escape or end the line (quotes, backslashes,
// control characters, U+2028 and U+2029) and everything beyond ASCII is written as an escape.
// Text that is not UTF-8 has no such literal.
std::optional<std::string> JavaScriptString(std::string_view text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::nullopt;
    }
    std::string literal = "\"";
    auto appendUnit = [&literal](unsigned int unit) {
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\u%04X", unit);
        literal += escape;
    };
    for (const gchar* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            literal += static_cast<char>(c);
        } else if (c < 0x10000) {
            appendUnit(c);
        } else {
            appendUnit(0xD800 + ((c - 0x10000) >> 10));
            appendUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    literal += '"';
    return literal;
}

// The script for the shell: each listed desktop first takes the same file spelled differently,
// then the value, which it keeps. A shell that caches the picture by its URL would otherwise
// take the unchanged value as nothing to do; reloading the configuration makes the wallpaper
// read it again where the shell only reads it on request.
std::optional<std::string> ApplyScript(const std::vector<int>& ids, const std::string& value) {
    const std::optional<std::string> valueLiteral = JavaScriptString(value);
    const std::optional<std::string> respelledLiteral =
        JavaScriptString(SameFileSpelledDifferently(value));
    if (!valueLiteral || !respelledLiteral) {
        return std::nullopt;
    }
    std::string idList;
    for (const int id : ids) {
        idList += (idList.empty() ? "" : ", ") + std::to_string(id);
    }
    return "(function (ids, respelled, value) {\n"
           "    ids.forEach(function (id) {\n"
           "        var desktop = desktopById(id);\n"
           "        if (!desktop || desktop.wallpaperPlugin !== \"org.kde.image\") {\n"
           "            return;\n"
           "        }\n"
           "        desktop.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
           "        desktop.writeConfig(\"Image\", respelled);\n"
           "        desktop.writeConfig(\"Image\", value);\n"
           "        desktop.reloadConfig();\n"
           "    });\n"
           "})([" +
           idList + "], " + *respelledLiteral + ", " + *valueLiteral + ");\n";
}

class CKdeDesktopSetting final : public IDesktopSetting {
public:
    std::optional<std::string> ReadWallpaperPath() override {
        const std::optional<CKConfigFile> applets = ReadConfigFile(kAppletsFile);
        if (!applets) {
            return std::nullopt;
        }
        const std::vector<CDesktopContainment> desktops = DesktopContainments(*applets);
        std::optional<std::string> currentActivity;
        if (const std::optional<CKConfigFile> activities = ReadConfigFile(kActivitiesFile)) {
            currentActivity = activities->Value({"main"}, "currentActivity");
        }
        const CDesktopContainment* shown = ShownDesktop(desktops, currentActivity);
        if (shown == nullptr || shown->wallpaperPlugin != kImagePlugin || !shown->image) {
            return std::nullopt;
        }
        m_strPath = LocalPathOfImage(*shown->image);
        if (!m_strPath) {
            return std::nullopt;
        }
        m_strImage = *shown->image;
        // Every desktop that shows the same file, on any screen or activity, has to load it
        // again.
        m_vecIds = {shown->id};
        for (const CDesktopContainment& desktop : desktops) {
            if (desktop.id != shown->id && desktop.wallpaperPlugin == kImagePlugin &&
                desktop.image == m_strImage) {
                m_vecIds.push_back(desktop.id);
            }
        }
        return m_strPath;
    }

    void ApplyWallpaper(const std::string& path) override {
        if (m_vecIds.empty()) {
            return;
        }
        std::string value = m_strImage;
        if (path != m_strPath) {
            CStringPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
            if (!uri) {
                return;
            }
            value = uri.get();
        }
        const std::optional<std::string> script = ApplyScript(m_vecIds, value);
        if (!script) {
            return;
        }
        CConnectionPtr connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!connection) {
            return;
        }
        // Never start a shell that is not running: a session without one has no desktop to
        // show the wallpaper on.
        CVariantPtr reply(g_dbus_connection_call_sync(
            connection.get(), kShellService, kShellObject, kShellInterface, "evaluateScript",
            g_variant_new("(s)", script->c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
            kCallTimeoutMs, nullptr, nullptr));
    }

private:
    std::optional<std::string> m_strPath;
    std::string m_strImage;
    std::vector<int> m_vecIds;
};

}  // namespace

std::unique_ptr<IDesktopSetting> CreateKdeDesktopSetting() {
    return std::make_unique<CKdeDesktopSetting>();
}
