#pragma once

#include <memory>
#include <optional>
#include <string>

// One desktop's wallpaper setting: which image file it shows, and showing that file again
// after it was rewritten, keeping the path as the user's setting.
class IDesktopSetting {
public:
    virtual ~IDesktopSetting() = default;
    virtual std::optional<std::string> ReadWallpaperPath() = 0;
    virtual void ApplyWallpaper(const std::string& path) = 0;
};
