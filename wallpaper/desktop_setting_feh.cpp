#include "wallpaper/desktop_setting_feh.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "files/process_posix.h"
#include "wallpaper/fehbg_script.h"

namespace {

// Loading and scaling a large picture takes feh a moment; a feh that hangs must not keep the
// pass from ending.
constexpr std::chrono::seconds kFehTimeLimit{20};
// A script feh wrote is one line; anything far larger is not one.
constexpr std::streamsize kMaxScriptBytes = 64 * 1024;

std::optional<std::string> ReadScript(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(kMaxScriptBytes) + 1, '\0');
    stream.read(text.data(), kMaxScriptBytes + 1);
    if (stream.bad() || stream.gcount() > kMaxScriptBytes) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(stream.gcount()));
    return text;
}

class CFehDesktopSetting final : public IDesktopSetting {
public:
    std::optional<std::string> ReadWallpaperPath() override {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            return std::nullopt;
        }
        const std::optional<std::string> script = ReadScript(std::string(home) + "/.fehbg");
        if (!script) {
            return std::nullopt;
        }
        m_fehBackground = ParseFehbgScript(*script, home);
        if (!m_fehBackground) {
            return std::nullopt;
        }
        return m_fehBackground->images.front();
    }

    // feh paints the root window once and ends: starting it again with the same placement is
    // what makes the screen show the file's new content.
    void ApplyWallpaper(const std::string& path) override {
        if (m_fehBackground) {
            RunProgram(FehArguments(*m_fehBackground, path), kFehTimeLimit);
        }
    }

    CSettingFacts SettingFacts() const override {
        CSettingFacts facts;
        facts.setting = "~/.fehbg";
        if (!m_fehBackground) {
            return facts;
        }
        static constexpr struct {
            const char* option;
            CFitMode fit;
        } kModes[] = {{"--bg-fill", CFitMode::Zoom},     {"--bg-max", CFitMode::Fit},
                      {"--bg-scale", CFitMode::Stretch}, {"--bg-center", CFitMode::Centre},
                      {"--bg-tile", CFitMode::Tile}};
        facts.fitName = m_fehBackground->mode;
        for (const auto& mode : kModes) {
            if (facts.fitName == mode.option) {
                facts.fit = mode.fit;
            }
        }
        return facts;
    }

    // feh's own command, run without --no-fehbg, so that feh writes ~/.fehbg for the new
    // picture itself.
    bool SetWallpaperPath(const std::string& path) override {
        if (!m_fehBackground) {
            return false;
        }
        std::vector<std::string> arguments = FehArguments(*m_fehBackground, path);
        std::erase(arguments, std::string("--no-fehbg"));
        if (!RunProgram(arguments, kFehTimeLimit)) {
            return false;
        }
        m_fehBackground->images.front() = path;
        return true;
    }

private:
    std::optional<CFehBackground> m_fehBackground;
};

}  // namespace

std::unique_ptr<IDesktopSetting> CreateFehDesktopSetting() {
    return std::make_unique<CFehDesktopSetting>();
}
