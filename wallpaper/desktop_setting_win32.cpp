// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_win32.h"

#include <windows.h>

#include <algorithm>

namespace {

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
};

}  // namespace

std::unique_ptr<IDesktopSetting> CreateWin32DesktopSetting() {
    return std::make_unique<CRegistryDesktopSetting>();
}
