// SPDX-License-Identifier: MIT
// Runs the desktop backend that the program would pick in this environment, in a process of its
// own, so that each test can give it the environment that GIO and D-Bus read once per process.
//
//   desktop_setting_driver read          prints the wallpaper path; exits 1 for no path
//   desktop_setting_driver apply [PATH]  reads, then applies PATH, or the path read; nothing is
//                                        applied where nothing was read

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wallpaper/desktop_setting_linux.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 ||
        (std::string_view(argv[1]) != "read" && std::string_view(argv[1]) != "apply") ||
        (argc == 3 && std::string_view(argv[1]) != "apply")) {
        std::fputs("usage: desktop_setting_driver read | apply [PATH]\n", stderr);
        return 2;
    }
    std::unique_ptr<IDesktopSetting> setting = CreateDesktopSetting();
    if (!setting) {
        std::fputs("no backend for this desktop\n", stderr);
        return 3;
    }
    const std::optional<CWallpaperReading> reading = setting->ReadWallpaperPath();
    if (!reading) {
        return 1;
    }
    std::fwrite(reading->Path().data(), 1, reading->Path().size(), stdout);
    if (std::string_view(argv[1]) == "apply") {
        setting->ApplyWallpaper(*reading, argc == 3 ? std::string(argv[2]) : reading->Path());
    }
    return 0;
}
