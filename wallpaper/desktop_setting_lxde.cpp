// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_lxde.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/process_posix.h"
#include "files/small_file.h"
#include "wallpaper/config_text.h"
#include "wallpaper/glib_handles.h"
#include "wallpaper/x_screen.h"

namespace {

// The running pcmanfm takes the request and answers at once. Where none runs, the one started
// here would stay as the new instance; the time limit ends it.
constexpr std::chrono::seconds kPcmanfmTimeLimit{10};
// pcmanfm takes a new wallpaper in its own time and saves its desktop file after that.
constexpr std::chrono::seconds kSaveTimeLimit{10};
constexpr std::chrono::milliseconds kSavePoll{50};
constexpr const char* kGroup = "*";

using CKeyFilePtr = std::unique_ptr<GKeyFile, CKeyFileFree>;

// A session name that is safe to use as a folder name.
bool IsProfileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The profiles a session may run pcmanfm with: the session's own name (sessions such as
// "Lubuntu" keep it in lower case), then LXDE's.
std::vector<std::string> CandidateProfiles() {
    std::vector<std::string> profiles;
    auto add = [&profiles](const std::string& name) {
        if (IsProfileName(name) &&
            std::find(profiles.begin(), profiles.end(), name) == profiles.end()) {
            profiles.push_back(name);
        }
    };
    if (const char* session = std::getenv("DESKTOP_SESSION"); session != nullptr) {
        add(session);
        CStringPtr lower(g_ascii_strdown(session, -1));
        add(lower.get());
    }
    add("LXDE");
    return profiles;
}

// The desktop file of the first monitor, where pcmanfm looks for it: the user's configuration
// folder, then the system's.
std::optional<std::string> FindDesktopFile() {
    std::vector<std::string> folders;
    if (std::optional<std::string> folder = UserConfigFolder()) {
        folders.push_back(std::move(*folder));
    }
    for (const gchar* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir) {
        folders.emplace_back(*dir);
    }
    for (const std::string& profile : CandidateProfiles()) {
        for (const std::string& folder : folders) {
            std::string path = folder + "/pcmanfm/" + profile + "/desktop-items-0.conf";
            if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
                return path;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadString(GKeyFile* keyFile, const std::string& key) {
    CStringPtr value(g_key_file_get_string(keyFile, kGroup, key.c_str(), nullptr));
    if (!value) {
        return std::nullopt;
    }
    return std::string(value.get());
}

// A read that found a wallpaper named in pcmanfm's desktop file: which file and key, and the
// wallpaper mode beside it.
struct CLxdeSource final : IWallpaperSource {
    std::string m_strFile;
    std::string m_strKey;
    std::string m_strMode;
};

class CLxdeDesktopSetting final : public IDesktopSetting {
public:
    std::optional<CWallpaperReading> ReadWallpaperPath() override {
        const std::optional<std::string> file = FindDesktopFile();
        if (!file) {
            return std::nullopt;
        }
        const std::optional<std::string> text = ReadSmallFile(*file, kMaxSettingsFileBytes);
        if (!text) {
            return std::nullopt;
        }
        CKeyFilePtr keyFile(g_key_file_new());
        if (!g_key_file_load_from_data(keyFile.get(), text->data(), text->size(), G_KEY_FILE_NONE,
                                       nullptr)) {
            return std::nullopt;
        }
        // The "color" mode paints the background colour alone.
        const std::optional<std::string> mode = ReadString(keyFile.get(), "wallpaper_mode");
        if (mode == "color") {
            return std::nullopt;
        }
        std::optional<std::string> path;
        std::string key = "wallpaper";
        // Without a common wallpaper each workspace has its own.
        if (const std::optional<std::string> common = ReadString(keyFile.get(), "wallpaper_common");
            common == "0" || common == "false") {
            const std::optional<CXScreenState> screen = ReadXScreenState();
            const int workspace =
                screen && screen->currentWorkspace ? *screen->currentWorkspace : 0;
            path = ReadString(keyFile.get(), "wallpaper" + std::to_string(workspace));
            if (path) {
                key += std::to_string(workspace);
            }
        }
        if (!path) {
            path = ReadString(keyFile.get(), "wallpaper");
        }
        if (!path) {
            return std::nullopt;
        }
        auto source = std::make_shared<CLxdeSource>();
        source->m_strFile = *file;
        source->m_strKey = key;
        source->m_strMode = mode.value_or("");
        return CWallpaperReading(std::move(*path), std::move(source));
    }

    // pcmanfm loads the picture again when the file's modification time has changed, as the
    // replacement of the file has done. A desktop file that names another picture by now holds
    // the choice of the user or a wallpaper rotator, and is left alone.
    void ApplyWallpaper(const CWallpaperReading& reading, const std::string& path) override {
        if (reading.Source<CLxdeSource>() == nullptr) {
            return;
        }
        // pcmanfm has no compare-and-set: it takes the request in its own time, and a change
        // that lands between this reading and then is still overwritten.
        const std::optional<CWallpaperReading> now = ReadWallpaperPath();
        if (!now || now->Path() != reading.Path()) {
            return;
        }
        RunProgram({"pcmanfm", "--set-wallpaper=" + path}, kPcmanfmTimeLimit);
    }

    CSettingFacts SettingFacts(const CWallpaperReading& reading) const override {
        CSettingFacts facts;
        const CLxdeSource* source = reading.Source<CLxdeSource>();
        if (source == nullptr) {
            return facts;
        }
        facts.setting = source->m_strFile + " " + source->m_strKey;
        // pcmanfm's wallpaper modes. "screen" stretches one picture across all monitors,
        // which the size of one monitor does not tell.
        static constexpr struct {
            const char* mode;
            CFitMode fit;
        } kModes[] = {{"stretch", CFitMode::Stretch}, {"fit", CFitMode::Fit},
                      {"crop", CFitMode::Zoom},       {"center", CFitMode::Centre},
                      {"tile", CFitMode::Tile},       {"screen", CFitMode::Unknown}};
        facts.fitName = source->m_strMode;
        for (const auto& mode : kModes) {
            if (facts.fitName == mode.mode) {
                facts.fit = mode.fit;
            }
        }
        return facts;
    }

    // The running pcmanfm takes the picture for the workspace shown, as its preferences dialog
    // would, and saves its desktop file; the setting is made once that file names it.
    bool SetWallpaperPath(const CWallpaperReading& reading, const std::string& path) override {
        if (reading.Source<CLxdeSource>() == nullptr ||
            !RunProgram({"pcmanfm", "--set-wallpaper=" + path}, kPcmanfmTimeLimit)) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kSaveTimeLimit;
        for (;;) {
            const std::optional<CWallpaperReading> now = ReadWallpaperPath();
            if (now && now->Path() == path) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(kSavePoll);
        }
    }
};

}  // namespace

std::unique_ptr<IDesktopSetting> CreateLxdeDesktopSetting() {
    return std::make_unique<CLxdeDesktopSetting>();
}
