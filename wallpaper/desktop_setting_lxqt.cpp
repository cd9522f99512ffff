// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_lxqt.h"

#include <glib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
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

// pcmanfm-qt reads the user's settings of the profile and, where there are none, the defaults
// that the system installs.
std::optional<std::string> ReadSettingsFile() {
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
            return ReadSmallFile(candidate, kMaxSettingsFileBytes);
        }
    }
    return std::nullopt;
}

bool SetWallpaper(const std::string& path) {
    return RunProgram(
        {"pcmanfm-qt", std::string("--profile=") + kProfile, "--set-wallpaper=" + path},
        kPcmanfmQtTimeLimit);
}

// A read that found a wallpaper file named.
struct CLxqtSource final : IWallpaperSource {};

class CLxqtDesktopSetting final : public IDesktopSetting {
public:
    std::optional<CWallpaperReading> ReadWallpaperPath() override {
        const std::optional<std::string> settings = ReadSettingsFile();
        if (!settings) {
            return std::nullopt;
        }
        // The "none" mode shows the background colour alone.
        if (ReadQtSettingsText(*settings, "Desktop", "WallpaperMode") == "none") {
            return std::nullopt;
        }
        std::optional<std::string> path = ReadQtSettingsText(*settings, "Desktop", "Wallpaper");
        if (!path) {
            return std::nullopt;
        }
        // An empty value is read as a path, which the pass then fails to load; there is nothing
        // to show again.
        const bool showsFile = !path->empty();
        return CWallpaperReading(std::move(*path),
                                 showsFile ? std::make_shared<CLxqtSource>() : nullptr);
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
};

}  // namespace

std::unique_ptr<IDesktopSetting> CreateLxqtDesktopSetting() {
    return std::make_unique<CLxqtDesktopSetting>();
}
