// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_kde.h"

#include <gio/gio.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/small_file.h"
#include "wallpaper/config_text.h"
#include "wallpaper/glib_handles.h"
#include "wallpaper/kconfig_file.h"
#include "wallpaper/kde_wallpaper_choice.h"
#include "wallpaper/same_file_spelling.h"

namespace {

constexpr const char* kAppletsFile = "plasma-org.kde.plasma.desktop-appletsrc";
constexpr const char* kActivitiesFile = "kactivitymanagerdrc";
// The shell's own settings, which name the connector of each screen it numbers.
constexpr const char* kShellSettingsFile = "plasmashellrc";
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

// The script for the shell: each listed desktop that still shows the image that was read first
// takes the same file spelled differently, then the value, which it keeps. A shell that caches
// the picture by its URL would otherwise take the unchanged value as nothing to do; reloading
// the configuration makes the wallpaper read it again where the shell only reads it on request.
// A desktop whose image is another by now shows the choice of the user or a wallpaper rotator,
// and is left alone. The shell runs the script in one go on the thread that also serves its
// settings dialogs, so nothing can change the image between the comparison and the writes.
std::optional<std::string> ApplyScript(const std::vector<int>& ids, const std::string& read,
                                       const std::string& value) {
    const std::optional<std::string> readLiteral = JavaScriptString(read);
    const std::optional<std::string> valueLiteral = JavaScriptString(value);
    const std::optional<std::string> respelledLiteral =
        JavaScriptString(SameFileSpelledDifferently(value));
    if (!readLiteral || !valueLiteral || !respelledLiteral) {
        return std::nullopt;
    }
    std::string idList;
    for (const int id : ids) {
        idList += (idList.empty() ? "" : ", ") + std::to_string(id);
    }
    return "(function (ids, read, respelled, value) {\n"
           "    ids.forEach(function (id) {\n"
           "        var desktop = desktopById(id);\n"
           "        if (!desktop || desktop.wallpaperPlugin !== \"org.kde.image\") {\n"
           "            return;\n"
           "        }\n"
           "        desktop.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
           "        if (String(desktop.readConfig(\"Image\", \"\")) !== read) {\n"
           "            return;\n"
           "        }\n"
           "        desktop.writeConfig(\"Image\", respelled);\n"
           "        desktop.writeConfig(\"Image\", value);\n"
           "        desktop.reloadConfig();\n"
           "    });\n"
           "})([" +
           idList + "], " + *readLiteral + ", " + *respelledLiteral + ", " + *valueLiteral + ");\n";
}

// The script that gives the desktop that was read another image, as its settings dialog would.
// A desktop that is gone or shows another wallpaper plugin by now makes the script fail, which
// the shell answers as an error.
std::optional<std::string> SetImageScript(int id, const std::string& value) {
    const std::optional<std::string> valueLiteral = JavaScriptString(value);
    if (!valueLiteral) {
        return std::nullopt;
    }
    return "(function (id, value) {\n"
           "    var desktop = desktopById(id);\n"
           "    if (!desktop || desktop.wallpaperPlugin !== \"org.kde.image\") {\n"
           "        throw new Error(\"the desktop shows no image wallpaper\");\n"
           "    }\n"
           "    desktop.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
           "    desktop.writeConfig(\"Image\", value);\n"
           "    desktop.reloadConfig();\n"
           "})(" +
           std::to_string(id) + ", " + *valueLiteral + ");\n";
}

// Whether the shell ran the script to its end: it answers one that failed with an error.
bool EvaluateScript(const std::string& script) {
    CConnectionPtr connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!connection) {
        return false;
    }
    // Never start a shell that is not running: a session without one has no desktop to
    // show the wallpaper on.
    CVariantPtr reply(g_dbus_connection_call_sync(
        connection.get(), kShellService, kShellObject, kShellInterface, "evaluateScript",
        g_variant_new("(s)", script.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, nullptr, nullptr));
    return reply != nullptr;
}

struct CKdeSource final : IWallpaperSource {
    explicit CKdeSource(CKdeWallpaperChoice choice) : m_choice(std::move(choice)) {}
    CKdeWallpaperChoice m_choice;
};

class CKdeDesktopSetting final : public IDesktopSetting {
public:
    explicit CKdeDesktopSetting(CXScreenReader readScreen) : m_readScreen(std::move(readScreen)) {}

    std::optional<CWallpaperReading> ReadWallpaperPath() override {
        const std::optional<CKConfigFile> applets = ReadConfigFile(kAppletsFile);
        if (!applets) {
            return std::nullopt;
        }
        std::optional<int> screen;
        if (!m_strOutput.empty()) {
            if (const std::optional<CKConfigFile> shell = ReadConfigFile(kShellSettingsFile)) {
                screen = KdeScreenOfConnector(*shell, m_strOutput);
            }
            if (!screen && m_readScreen) {
                if (const std::optional<CXScreenState> state = m_readScreen()) {
                    screen = KdeScreenInOutputOrder(state->activeOutputs, m_strOutput);
                }
            }
        }
        std::optional<CKdeWallpaperChoice> choice =
            ChooseKdeWallpaper(*applets, ReadConfigFile(kActivitiesFile), screen);
        if (!choice) {
            return std::nullopt;
        }
        std::string path = choice->path;
        return CWallpaperReading(std::move(path), std::make_shared<CKdeSource>(std::move(*choice)));
    }

    void ApplyWallpaper(const CWallpaperReading& reading, const std::string& path) override {
        const CKdeSource* source = reading.Source<CKdeSource>();
        if (source == nullptr || source->m_choice.containmentIds.empty()) {
            return;
        }
        std::string value = source->m_choice.image;
        if (path != source->m_choice.path) {
            CStringPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
            if (!uri) {
                return;
            }
            value = uri.get();
        }
        const std::optional<std::string> script =
            ApplyScript(source->m_choice.containmentIds, source->m_choice.image, value);
        if (script) {
            EvaluateScript(*script);
        }
    }

    CSettingFacts SettingFacts(const CWallpaperReading& reading) const override {
        CSettingFacts facts;
        const CKdeSource* source = reading.Source<CKdeSource>();
        if (source == nullptr || source->m_choice.containmentIds.empty()) {
            return facts;
        }
        // Appended piece by piece: GCC 12 takes the chain of temporaries for an overflow.
        facts.setting = kAppletsFile;
        facts.setting += " [Containments][";
        facts.setting += std::to_string(source->m_choice.containmentIds.front());
        facts.setting += "][Wallpaper][org.kde.image][General] Image";
        // The image wallpaper's fill modes, as its settings dialog names them; the shell
        // scales and crops where the value is missing. The tiled modes are left untold: where
        // their first copy sits depends on the shell's version.
        static constexpr struct {
            int mode;
            const char* name;
            CFitMode fit;
        } kModes[] = {{0, "scaled", CFitMode::Stretch},
                      {1, "scaled, keep proportions", CFitMode::Fit},
                      {2, "scaled and cropped", CFitMode::Zoom},
                      {3, "tiled", CFitMode::Unknown},
                      {4, "tiled vertically", CFitMode::Unknown},
                      {5, "tiled horizontally", CFitMode::Unknown},
                      {6, "centered", CFitMode::Centre}};
        const int mode = source->m_choice.fillMode.value_or(2);
        for (const auto& entry : kModes) {
            if (entry.mode == mode) {
                facts.fitName = entry.name;
                facts.fit = entry.fit;
            }
        }
        return facts;
    }

    // The shown desktop, the one that was read, takes the picture; other desktops that showed
    // the same image keep it, as they would after a choice in the shown desktop's dialog.
    bool SetWallpaperPath(const CWallpaperReading& reading, const std::string& path) override {
        const CKdeSource* source = reading.Source<CKdeSource>();
        if (source == nullptr || source->m_choice.containmentIds.empty()) {
            return false;
        }
        CStringPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        if (!uri) {
            return false;
        }
        const std::optional<std::string> script =
            SetImageScript(source->m_choice.containmentIds.front(), uri.get());
        return script && EvaluateScript(*script);
    }

    // The shell keeps a desktop per screen, numbered as its settings map them to connectors.
    void ChooseOutput(const std::string& name) override { m_strOutput = name; }

private:
    CXScreenReader m_readScreen;
    std::string m_strOutput;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IDesktopSetting* CalendarDialsKdeSetting(
    const CXScreenReader* readScreen) {
    return new CKdeDesktopSetting(readScreen != nullptr ? *readScreen : CXScreenReader());
}
