// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "files/ansi_path_win32.h"

namespace {

constexpr const char* kDesktopKey = "Control Panel\\Desktop";

// A text value of the user's desktop key, as stored; empty where it is missing or no text.
std::string DesktopText(const char* name) {
    char buffer[64];
    DWORD size = sizeof buffer;
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return "";
    }
    const LONG status =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return "";
    }
    std::string text(buffer, std::min<DWORD>(size, sizeof buffer));
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}

// The fittings of the desktop's settings, by their WallpaperStyle numbers. TileWallpaper 1
// repeats the picture, whatever the style says.
struct CWindowsFit {
    const char* style;
    const char* name;
    CFitMode fit;
};
constexpr CWindowsFit kFits[] = {
    {"0", "centre", CFitMode::Centre}, {"2", "stretch", CFitMode::Stretch},
    {"6", "fit", CFitMode::Fit},       {"10", "fill", CFitMode::Zoom},
    {"22", "span", CFitMode::Span},
};

// The system's path limit, the terminating zero included: a longer setting is not a path.
constexpr DWORD kValueBufferSize = 260;

class CRegistryDesktopSetting final : public IDesktopSetting {
public:
    // The value is taken byte for byte as stored, whatever its type: a reference to an
    // environment variable stays unexpanded, so the path names exactly the file that the
    // setting spells.
    std::optional<CWallpaperReading> ReadWallpaperPath() override {
        BYTE buffer[kValueBufferSize];
        DWORD size = kValueBufferSize;
        HKEY key = nullptr;
        // Read access only: the pass never writes the key itself, and users whose desktop key
        // is locked down by policy may read it but not open it for anything more.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        const LONG status = RegQueryValueExA(key, "Wallpaper", nullptr, nullptr, buffer, &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || size > kValueBufferSize) {
            return std::nullopt;
        }
        // Data without a terminating zero did not fit the path limit either.
        const BYTE* end = std::find(buffer, buffer + size, BYTE{0});
        if (end == buffer + size) {
            return std::nullopt;
        }
        return CWallpaperReading(std::string(reinterpret_cast<const char*>(buffer),
                                             static_cast<std::size_t>(end - buffer)));
    }

    // Stores the path as the user's setting again and makes the desktop load the file anew,
    // telling every top-level window of the change.
    void ApplyWallpaper(const CWallpaperReading&, const std::string& path) override {
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()),
                              SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    }

    CSettingFacts SettingFacts(const CWallpaperReading&) const override {
        CSettingFacts facts;
        facts.setting = "HKEY_CURRENT_USER\\Control Panel\\Desktop, value Wallpaper";
        const std::string style = DesktopText("WallpaperStyle");
        const std::string tile = DesktopText("TileWallpaper");
        if (tile == "1") {
            facts.fitName = "tile (TileWallpaper 1)";
            facts.fit = CFitMode::Tile;
            return facts;
        }
        for (const CWindowsFit& fit : kFits) {
            if (style == fit.style) {
                facts.fitName = std::string(fit.name) + " (WallpaperStyle " + style + ")";
                facts.fit = fit.fit;
            }
        }
        return facts;
    }

    // As the desktop's own settings choose a picture: stored for the user, so that it lasts
    // past signing out, and shown at once, every window told. The wide call keeps every
    // character of the path.
    bool SetWallpaperPath(const CWallpaperReading&, const std::string& path) override {
        std::optional<std::wstring> wide = WideFromAnsi(path);
        return wide && !wide->empty() &&
               SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, wide->data(),
                                     SPIF_UPDATEINIFILE | SPIF_SENDCHANGE) != FALSE;
    }
};

}  // namespace

std::unique_ptr<IDesktopSetting> CreateWin32DesktopSetting() {
    return std::make_unique<CRegistryDesktopSetting>();
}

const CDesktop& Win32Desktop() {
    static const CDesktop desktop{
        "windows",
        {},
        nullptr,
        nullptr,
        [](const std::string&) { return CreateWin32DesktopSetting(); },
        "Windows",
        "the user's registry",
        "",
    };
    return desktop;
}
