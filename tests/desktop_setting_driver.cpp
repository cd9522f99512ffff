// SPDX-License-Identifier: MIT
// Runs the desktop backend that the program would pick in this environment, in a process of its
// own, so that each test can give it the environment that GIO and D-Bus read once per process.
//
//   desktop_setting_driver read          prints the wallpaper path; exits 1 for no path
//   desktop_setting_driver apply [PATH]  reads, then applies PATH, or the path read; nothing is
//                                        applied where nothing was read
//   desktop_setting_driver pictures      prints each picture of the setting, the shown one first,
//                                        a line each: the style it shows in, a tab, the path
//   desktop_setting_driver set-others PATH
//                                        names PATH in the setting of each other picture
//   desktop_setting_driver apply-after COMMAND [ARG...]
//                                        reads, runs COMMAND as a change that someone makes
//                                        meanwhile, then applies the path read; exits 4 where
//                                        COMMAND did not start or failed
//
// Ahead of the mode, --program-folder FOLDER/ takes the desktops' modules from FOLDER rather than
// from the build tree, for a copy that a user who cannot enter the build tree runs.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/spawn.h"
#include "wallpaper/desktop_setting_linux.h"

extern char** environ;

namespace {

bool RunToTheEnd(char** argv) {
    CSpawnRequest request;
    for (char** arg = argv; *arg != nullptr; ++arg) {
        request.argv.push_back(*arg);
    }
    for (char** variable = environ; *variable != nullptr; ++variable) {
        request.environment.push_back(*variable);
    }
    request.input = CStreamUse::kInherit;
    request.output = CStreamUse::kInherit;
    request.error = CStreamUse::kInherit;
    const CRunResult result = RunToEnd(request);
    return result.exited && result.exitStatus == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string programFolder = CALENDAR_DIALS_PROGRAM_FOLDER;
    if (argc >= 3 && std::string_view(argv[1]) == "--program-folder") {
        programFolder = argv[2];
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    const std::string_view mode = argc >= 2 ? argv[1] : "";
    const bool usable = (mode == "read" && argc == 2) || (mode == "apply" && argc <= 3) ||
                        (mode == "apply-after" && argc >= 3) || (mode == "pictures" && argc == 2) ||
                        (mode == "set-others" && argc == 3);
    if (!usable) {
        std::fputs(
            "usage: desktop_setting_driver [--program-folder FOLDER/] read | apply [PATH] | "
            "pictures | set-others PATH | apply-after COMMAND...\n",
            stderr);
        return 2;
    }
    std::unique_ptr<IDesktopSetting> setting = CreateDesktopSetting(programFolder);
    if (!setting) {
        std::fputs("no backend for this desktop\n", stderr);
        return 3;
    }
    const std::optional<CWallpaperReading> reading = setting->ReadWallpaperPath();
    if (!reading) {
        return 1;
    }
    if (mode == "pictures") {
        std::vector<const CWallpaperReading*> pictures = {&*reading};
        for (const CWallpaperReading& other : reading->Others()) {
            pictures.push_back(&other);
        }
        for (const CWallpaperReading* picture : pictures) {
            std::printf("%s\t%s\n", setting->SettingFacts(*picture).style.c_str(),
                        picture->Path().c_str());
        }
        return 0;
    }
    if (mode == "set-others") {
        for (const CWallpaperReading& other : reading->Others()) {
            if (!setting->SetWallpaperPath(other, argv[2])) {
                return 5;
            }
        }
        return 0;
    }
    std::fwrite(reading->Path().data(), 1, reading->Path().size(), stdout);
    std::fflush(stdout);
    if (mode == "apply-after" && !RunToTheEnd(argv + 2)) {
        std::fputs("the change made meanwhile failed\n", stderr);
        return 4;
    }
    if (mode != "read") {
        setting->ApplyWallpaper(
            *reading, argc == 3 && mode == "apply" ? std::string(argv[2]) : reading->Path());
    }
    return 0;
}
