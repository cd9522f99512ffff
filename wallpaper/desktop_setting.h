#pragma once

#include <memory>
#include <optional>
#include <string>

// How a desktop fits its picture to the screen: scaled to cover it, cut at two sides (Zoom);
// scaled to fit inside it, with bands (Fit); scaled to its size either way (Stretch); unscaled in
// the middle (Centre) or repeated from the top-left corner (Tile); one picture across all
// monitors (Span).
enum class CFitMode { Unknown, Zoom, Fit, Stretch, Centre, Tile, Span };

// What a setting says besides the path, for telling the user: where it is kept, and how the
// desktop fits the picture, in the desktop's own word and as a mode.
struct CSettingFacts {
    std::string setting;
    std::string fitName;
    CFitMode fit = CFitMode::Unknown;
};

// One desktop's wallpaper setting: which image file it shows, and showing that file again
// after it was rewritten, keeping the path as the user's setting.
class IDesktopSetting {
public:
    virtual ~IDesktopSetting() = default;
    virtual std::optional<std::string> ReadWallpaperPath() = 0;
    virtual void ApplyWallpaper(const std::string& path) = 0;

    // After ReadWallpaperPath: where the setting is kept and how the picture is fitted, as far
    // as this desktop tells.
    virtual CSettingFacts SettingFacts() const { return {}; }
    // After ReadWallpaperPath: names another picture in the desktop's own setting, as the user
    // would choose it there, and shows it. False where that failed or this backend cannot.
    virtual bool SetWallpaperPath(const std::string& path) {
        (void)path;
        return false;
    }
};
