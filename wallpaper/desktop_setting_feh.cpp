#include "wallpaper/desktop_setting_feh.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "files/process_posix.h"
#include "files/small_file.h"
#include "wallpaper/fehbg_script.h"

namespace {

// Loading and scaling a large picture takes feh a moment; a feh that hangs must not keep the
// pass from ending.
constexpr std::chrono::seconds kFehTimeLimit{20};
// A script feh wrote is one line; anything far larger is not one.
constexpr std::size_t kMaxScriptBytes = 64 * 1024;

class CFehDesktopSetting final : public IDesktopSetting {
public:
    std::optional<std::string> ReadWallpaperPath() override {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            return std::nullopt;
        }
        const std::optional<std::string> script =
            ReadSmallFile(std::string(home) + "/.fehbg", kMaxScriptBytes);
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

private:
    std::optional<CFehBackground> m_fehBackground;
};

}  // namespace

std::unique_ptr<IDesktopSetting> CreateFehDesktopSetting() {
    return std::make_unique<CFehDesktopSetting>();
}
