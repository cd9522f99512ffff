// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_gsettings.h"

#include <gio/gio.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "files/ascii_text.h"
#include "wallpaper/glib_handles.h"

namespace {

using CSchemaPtr = std::unique_ptr<GSettingsSchema, CSchemaUnref>;
using CSettingsPtr = std::unique_ptr<GSettings, CObjectUnref>;

// Looks a schema up without opening it: opening a schema that is not installed, or reading a
// key that it lacks, ends the process inside GIO.
CSchemaPtr FindSchema(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return nullptr;
    }
    return CSchemaPtr(g_settings_schema_source_lookup(source, id, TRUE));
}

bool HasStringKey(GSettingsSchema* schema, const char* key) {
    if (!g_settings_schema_has_key(schema, key)) {
        return false;
    }
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key);
    const bool isString = g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey),
                                               G_VARIANT_TYPE_STRING);
    g_settings_schema_key_unref(schemaKey);
    return isString;
}

std::optional<std::string> ReadString(const char* schemaId, const char* key) {
    CSchemaPtr schema = FindSchema(schemaId);
    if (!schema || !HasStringKey(schema.get(), key)) {
        return std::nullopt;
    }
    CSettingsPtr settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    CStringPtr value(g_settings_get_string(settings.get(), key));
    return std::string(value.get());
}

bool PrefersDark() {
    return ReadString("org.gnome.desktop.interface", "color-scheme") == "prefer-dark";
}

// A local path from a file:// URI, percent escapes decoded; any other URI names no file here.
std::optional<std::string> LocalPathOf(const char* uri) {
    gchar* hostname = nullptr;
    CStringPtr path(g_filename_from_uri(uri, &hostname, nullptr));
    CStringPtr host(hostname);
    if (!path || (host && std::strcmp(host.get(), "localhost") != 0)) {
        return std::nullopt;
    }
    return std::string(path.get());
}

// These desktops name an XML file for a slideshow in the same key; it is no picture that
// could be stamped.
bool IsSlideshow(const std::string& path) {
    return EndsWithIgnoringAsciiCase(path, ".xml");
}

// The key that was read, in the settings object it was read through, and its value.
struct CGSettingsSource final : IWallpaperSource {
    const char* m_pszKey = nullptr;
    // Whether the schema keeps a picture for each style, of which this key holds one.
    bool m_bPaired = false;
    CSettingsPtr m_pSettings;
    std::string m_strValue;
    std::string m_strPath;
};

class CGSettingsDesktopSetting final : public IDesktopSetting {
public:
    CGSettingsDesktopSetting(const CGSettingsWallpaperKeys& keys, CGSettingsRedisplay redisplay)
        : m_keys(keys), m_redisplay(redisplay) {}

    // The picture of the style that the desktop shows now, and where the schema keeps one for
    // each style (GNOME 42 and later; not Cinnamon or MATE), the other one beside it, so that
    // a change of style shows a picture that was stamped too.
    std::optional<CWallpaperReading> ReadWallpaperPath() override {
        CSchemaPtr schema = FindSchema(m_keys.schema);
        if (!schema || !HasStringKey(schema.get(), m_keys.key) || ShowsNoPicture()) {
            return std::nullopt;
        }
        const bool paired = m_keys.darkKey != nullptr && HasStringKey(schema.get(), m_keys.darkKey);
        const bool dark = paired && PrefersDark();
        std::optional<CWallpaperReading> shown =
            ReadKey(schema.get(), dark ? m_keys.darkKey : m_keys.key, paired);
        if (!shown || !paired) {
            return shown;
        }
        std::vector<CWallpaperReading> others;
        if (std::optional<CWallpaperReading> other =
                ReadKey(schema.get(), dark ? m_keys.key : m_keys.darkKey, paired)) {
            others.push_back(std::move(*other));
        }
        return std::move(*shown).WithOthers(std::move(others));
    }

    // A desktop that watches the picture file has already seen its replacement, and a write of
    // the value it holds would reach it as nothing at all: dconf drops a write of an unchanged
    // value without telling anyone. So the file read is applied by leaving the setting alone,
    // which spares the run its round trip to the settings service. Elsewhere the very value
    // that was read is written back, so that the setting names the same file. A key that names
    // another picture by now holds the choice of the user or a wallpaper rotator, and is left
    // alone.
    void ApplyWallpaper(const CWallpaperReading& reading, const std::string& path) override {
        const CGSettingsSource* source = reading.Source<CGSettingsSource>();
        if (source == nullptr || !source->m_pSettings) {
            return;
        }
        if (source->m_strPath == path && m_redisplay == CGSettingsRedisplay::WatchesPictureFile) {
            return;
        }
        std::string value = source->m_strValue;
        if (source->m_strPath != path) {
            CStringPtr uri(m_keys.holdsUri ? g_filename_to_uri(path.c_str(), nullptr, nullptr)
                                           : g_strdup(path.c_str()));
            if (!uri) {
                return;
            }
            value = uri.get();
        }
        // GSettings has no compare-and-set: a change that lands between this read and the write
        // is still overwritten. The read goes to the store itself (dconf checks its database
        // for news on every read), and the write follows at once, which keeps that gap to the
        // time of one call. The keyfile store learns of another process's write only from a
        // file monitor, whose news needs a main loop that this program does not run: there a
        // change made during the run still goes unseen.
        CStringPtr current(g_settings_get_string(source->m_pSettings.get(), source->m_pszKey));
        if (source->m_strValue != current.get()) {
            return;
        }
        g_settings_set_string(source->m_pSettings.get(), source->m_pszKey, value.c_str());
        g_settings_sync();
    }

    CSettingFacts SettingFacts(const CWallpaperReading& reading) const override {
        CSettingFacts facts;
        const CGSettingsSource* source = reading.Source<CGSettingsSource>();
        if (source == nullptr) {
            return facts;
        }
        facts.setting = std::string(m_keys.schema) + " " + source->m_pszKey;
        if (source->m_bPaired) {
            facts.style = std::strcmp(source->m_pszKey, m_keys.darkKey) == 0 ? "dark" : "light";
        }
        // The same words in the GNOME, Cinnamon and MATE schemas.
        static constexpr struct {
            const char* name;
            CFitMode fit;
        } kOptions[] = {{"zoom", CFitMode::Zoom},         {"scaled", CFitMode::Fit},
                        {"stretched", CFitMode::Stretch}, {"centered", CFitMode::Centre},
                        {"wallpaper", CFitMode::Tile},    {"spanned", CFitMode::Span}};
        facts.fitName = ReadString(m_keys.schema, "picture-options").value_or("");
        for (const auto& option : kOptions) {
            if (facts.fitName == option.name) {
                facts.fit = option.fit;
            }
        }
        return facts;
    }

    bool SetWallpaperPath(const CWallpaperReading& reading, const std::string& path) override {
        const CGSettingsSource* source = reading.Source<CGSettingsSource>();
        if (source == nullptr || !source->m_pSettings) {
            return false;
        }
        CStringPtr value(m_keys.holdsUri ? g_filename_to_uri(path.c_str(), nullptr, nullptr)
                                         : g_strdup(path.c_str()));
        if (!value ||
            !g_settings_set_string(source->m_pSettings.get(), source->m_pszKey, value.get())) {
            return false;
        }
        g_settings_sync();
        return true;
    }

private:
    // With the picture option "none" the desktop shows only its colours, whatever the picture
    // key still names.
    bool ShowsNoPicture() const { return ReadString(m_keys.schema, "picture-options") == "none"; }

    // The picture that one key names, where it names a local file that is no slideshow.
    std::optional<CWallpaperReading> ReadKey(GSettingsSchema* schema, const char* key,
                                             bool paired) const {
        auto source = std::make_shared<CGSettingsSource>();
        source->m_pszKey = key;
        source->m_bPaired = paired;
        source->m_pSettings.reset(g_settings_new_full(schema, nullptr, nullptr));
        CStringPtr value(g_settings_get_string(source->m_pSettings.get(), key));
        source->m_strValue = value.get();
        const std::optional<std::string> path =
            m_keys.holdsUri ? LocalPathOf(source->m_strValue.c_str()) : source->m_strValue;
        if (!path || IsSlideshow(*path)) {
            return std::nullopt;
        }
        source->m_strPath = *path;
        return CWallpaperReading(*path, std::move(source));
    }

    CGSettingsWallpaperKeys m_keys;
    CGSettingsRedisplay m_redisplay;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IDesktopSetting* CalendarDialsGSettingsSetting(
    const CGSettingsWallpaperKeys* keys, CGSettingsRedisplay redisplay) {
    return new CGSettingsDesktopSetting(*keys, redisplay);
}
