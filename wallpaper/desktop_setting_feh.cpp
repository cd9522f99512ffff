// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_feh.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "files/process_posix.h"
#include "files/small_file.h"
#include "wallpaper/fehbg_script.h"

namespace {

// Loading and scaling a large picture takes feh a moment; a feh that hangs must not keep the
// pass from ending.
constexpr std::chrono::seconds kFehTimeLimit{20};
// A script feh wrote is one line; anything far larger is not one.
constexpr std::size_t kMaxScriptBytes = 64 * 1024;

struct CFehSource final : IWallpaperSource {
    explicit CFehSource(CFehBackground background) : m_background(std::move(background)) {}
    CFehBackground m_background;
};

bool SameBackground(const CFehBackground& a, const CFehBackground& b) {
    return a.mode == b.mode && a.options == b.options && a.images == b.images;
}

class CFehDesktopSetting final : public IDesktopSetting {
public:
    std::optional<CWallpaperReading> ReadWallpaperPath() override {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            return std::nullopt;
        }
        const std::optional<std::string> script =
            ReadSmallFile(std::string(home) + "/.fehbg", kMaxScriptBytes);
        if (!script) {
            return std::nullopt;
        }
        std::optional<CFehBackground> background = ParseFehbgScript(*script, home);
        if (!background) {
            return std::nullopt;
        }
        std::string path = background->images.front();
        return CWallpaperReading(std::move(path),
                                 std::make_shared<CFehSource>(std::move(*background)));
    }

    // feh paints the root window once and ends: starting it again with the same placement is
    // what makes the screen show the file's new content. A script that shows another
    // background by now was written by feh for the choice of the user or a wallpaper rotator,
    // and that background is left on screen.
    void ApplyWallpaper(const CWallpaperReading& reading, const std::string& path) override {
        const CFehSource* source = reading.Source<CFehSource>();
        if (source == nullptr) {
            return;
        }
        // A feh started in between this reading and the one started here still paints first.
        const std::optional<CWallpaperReading> now = ReadWallpaperPath();
        const CFehSource* current = now ? now->Source<CFehSource>() : nullptr;
        if (current == nullptr || !SameBackground(current->m_background, source->m_background)) {
            return;
        }
        RunProgram(FehArguments(source->m_background, path), kFehTimeLimit);
    }

    CSettingFacts SettingFacts(const CWallpaperReading& reading) const override {
        CSettingFacts facts;
        const CFehSource* source = reading.Source<CFehSource>();
        if (source == nullptr) {
            return facts;
        }
        facts.setting = "~/.fehbg";
        static constexpr struct {
            const char* option;
            CFitMode fit;
        } kModes[] = {{"--bg-fill", CFitMode::Zoom},
                      {"--bg-max", CFitMode::Fit},
                      {"--bg-scale", CFitMode::Stretch},
                      {"--bg-center", CFitMode::Centre},
                      {"--bg-tile", CFitMode::Tile}};
        facts.fitName = source->m_background.mode;
        for (const auto& mode : kModes) {
            if (facts.fitName == mode.option) {
                facts.fit = mode.fit;
            }
        }
        return facts;
    }

    // feh's own command, run without --no-fehbg, so that feh writes ~/.fehbg for the new
    // picture itself.
    bool SetWallpaperPath(const CWallpaperReading& reading, const std::string& path) override {
        const CFehSource* source = reading.Source<CFehSource>();
        if (source == nullptr) {
            return false;
        }
        std::vector<std::string> arguments = FehArguments(source->m_background, path);
        std::erase(arguments, std::string("--no-fehbg"));
        return RunProgram(arguments, kFehTimeLimit);
    }
};

}  // namespace

std::unique_ptr<IDesktopSetting> CreateFehDesktopSetting() {
    return std::make_unique<CFehDesktopSetting>();
}
