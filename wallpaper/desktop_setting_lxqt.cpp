// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_lxqt.h"

#include <glib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/process_posix.h"
#include "files/small_file.h"
#include "wallpaper/config_text.h"
#include "wallpaper/qt_settings_file.h"
#include "wallpaper/same_file_spelling.h"

namespace {

// The profile that the LXQt session starts the desktop with.
constexpr const char* kProfile = "lxqt";
// As for pcmanfm: the running instance answers at once, one started here would stay.
constexpr std::chrono::seconds kPcmanfmQtTimeLimit{10};
// pcmanfm-qt takes a new wallpaper in its own time and saves its settings after that.
constexpr std::chrono::seconds kSaveTimeLimit{10};
constexpr std::chrono::milliseconds kSavePoll{50};

struct CSettingsFile {
    std::string path;
    std::string text;
};

// pcmanfm-qt reads the user's settings of the profile and, where there are none, the defaults
// that the system installs.
std::optional<CSettingsFile> ReadSettingsFile() {
    const std::string name = std::string("/pcmanfm-qt/") + kProfile + "/settings.conf";
    std::vector<std::string> candidates;
    if (const std::optional<std::string> folder = UserConfigFolder()) {
        candidates.push_back(*folder + name);
    }
    for (const gchar* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir) {
        candidates.push_back(*dir + name);
    }
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
        candidates.push_back(*dir + name);
    }
    for (const std::string& candidate : candidates) {
        if (g_file_test(candidate.c_str(), G_FILE_TEST_IS_REGULAR)) {
            std::optional<std::string> text = ReadSmallFile(candidate, kMaxSettingsFileBytes);
            if (!text) {
                return std::nullopt;
            }
            return CSettingsFile{candidate, std::move(*text)};
        }
    }
    return std::nullopt;
}

bool SetWallpaper(const std::string& path) {
    return RunProgram(
        {"pcmanfm-qt", std::string("--profile=") + kProfile, "--set-wallpaper=" + path},
        kPcmanfmQtTimeLimit);
}

// A read that found a wallpaper file named: in which settings file, and the wallpaper mode
// beside it.
struct CLxqtSource final : IWallpaperSource {
    std::string m_strFile;
    std::string m_strMode;
};

class CLxqtDesktopSetting final : public IDesktopSetting {
public:
    std::optional<CWallpaperReading> ReadWallpaperPath() override {
        const std::optional<CSettingsFile> settings = ReadSettingsFile();
        if (!settings) {
            return std::nullopt;
        }
        // The "none" mode shows the background colour alone.
        const std::optional<std::string> mode =
            ReadQtSettingsText(settings->text, "Desktop", "WallpaperMode");
        if (mode == "none") {
            return std::nullopt;
        }
        std::optional<std::string> path =
            ReadQtSettingsText(settings->text, "Desktop", "Wallpaper");
        if (!path) {
            return std::nullopt;
        }
        // An empty value is read as a path, which the pass then fails to load; there is nothing
        // to show again.
        std::shared_ptr<CLxqtSource> source;
        if (!path->empty()) {
            source = std::make_shared<CLxqtSource>();
            source->m_strFile = settings->path;
            source->m_strMode = mode.value_or("");
        }
        return CWallpaperReading(std::move(*path), std::move(source));
    }

    // pcmanfm-qt ignores a request for the wallpaper it already shows. Another spelling of the
    // same file is a change that it loads, and the path itself then one more, which leaves the
    // path as the setting. Settings that name another picture by now hold the choice of the
    // user or a wallpaper rotator, and are left alone.
    void ApplyWallpaper(const CWallpaperReading& reading, const std::string& path) override {
        if (reading.Source<CLxqtSource>() == nullptr) {
            return;
        }
        // pcmanfm-qt has no compare-and-set: a change that lands between this reading and its
        // taking of the request is still overwritten.
        const std::optional<CWallpaperReading> now = ReadWallpaperPath();
        if (!now || now->Path() != reading.Path()) {
            return;
        }
        if (SetWallpaper(SameFileSpelledDifferently(path))) {
            SetWallpaper(path);
        }
    }

    CSettingFacts SettingFacts(const CWallpaperReading& reading) const override {
        CSettingFacts facts;
        const CLxqtSource* source = reading.Source<CLxqtSource>();
        if (source == nullptr) {
            return facts;
        }
        facts.setting = source->m_strFile + " [Desktop] Wallpaper";
        static constexpr struct {
            const char* mode;
            CFitMode fit;
        } kModes[] = {{"stretch", CFitMode::Stretch},
                      {"fit", CFitMode::Fit},
                      {"zoom", CFitMode::Zoom},
                      {"center", CFitMode::Centre},
                      {"tile", CFitMode::Tile}};
        facts.fitName = source->m_strMode;
        for (const auto& mode : kModes) {
            if (facts.fitName == mode.mode) {
                facts.fit = mode.fit;
            }
        }
        return facts;
    }

    // The running pcmanfm-qt takes the picture, as its preferences dialog would, and saves its
    // settings; the setting is made once they name it. Where the user's settings did not exist,
    // pcmanfm-qt writes them, and they are read from then on.
    bool SetWallpaperPath(const CWallpaperReading& reading, const std::string& path) override {
        if (reading.Source<CLxqtSource>() == nullptr || !SetWallpaper(path)) {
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

std::unique_ptr<IDesktopSetting> CreateLxqtDesktopSetting() {
    return std::make_unique<CLxqtDesktopSetting>();
}
