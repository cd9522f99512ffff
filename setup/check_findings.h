// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pass_plan.h"
#include "app/placement_file.h"
#include "app/platform.h"
#include "setup/screen_fit.h"
#include "setup/screen_size.h"
#include "setup/setup_state.h"
#include "wallpaper/desktop_detect.h"
#include "wallpaper/desktop_setting.h"

// What the check found, which the changes of the setup read: the program's plan of the pass and
// what the check adds to it.

// A problem that the check found, and the options of calendar-dials-setup that mend it, as the
// problem tells the user to run them; none where something else must be done.
struct CProblem {
    std::string text;
    std::vector<std::string> fix;
    // The style of the other picture of the setting that the problem is of; empty for one of
    // the shown picture or of what they share.
    std::string style{};
};

// The command that makes a fix: "calendar-dials-setup --corner bottom-right".
std::string FixCommand(const std::vector<std::string>& fix);
// A message that names calendar-dials-setup, the command's name in the texts that are translated,
// with the name of the setup's command on this system.
std::string WithSetupCommand(std::string text);

// One companion file as the program would take it.
struct CCompanionState {
    std::string name;
    std::string path;
    bool fromUser = false;
    // Whether the program could read it: the placement file opened and read, a dial picture
    // loaded as a BMP file.
    bool readable = false;
    std::optional<CSize> size;
};

// What the program would meet if it ran now: the program's own plan of the pass, made without
// writing anything, what the check adds to it (every dial picture, the screen, the fitting,
// the blend) and what the user is told of it.
struct CCheck {
    std::string programFolder;
    // The desktop found, from the program's own table; null for none that it knows.
    const CDesktop* desktop = nullptr;
    CPassPlan plan;
    // The reading of the desktop's setting, whose backend also sets another picture.
    std::optional<CWallpaperReading> reading;
    std::optional<std::string> wallpaper;
    CSettingFacts facts;
    std::optional<CSize> pictureSize;
    std::string pictureFormat;
    bool pictureIsBmp = false;
    std::optional<CDialOrigin> origin;
    std::vector<CCompanionState> companions;
    CSize dialSizes[3] = {
        {kDialPitch, kDialPitch}, {kDialPitch, kDialPitch}, {kDialPitch, kDialPitch}};
    // The session's outputs, and the one that the dials go onto: the one chosen with --output
    // while it is there, else the primary one.
    std::vector<CScreenOutput> outputs;
    std::optional<CScreenOutput> output;
    std::optional<CSize> screen;
    std::optional<CScreenView> view;

    // One line each of what was found, and one line for each problem with what to do about it.
    std::vector<std::string> lines;
    std::vector<CProblem> problems;

    // The setting's other pictures, which the desktop shows at another time (GNOME's of the
    // other style), each checked as this one is, as though it were shown: the picture, its scale
    // and where the dials fall on it. Their lines and problems are this check's too.
    std::vector<CCheck> otherPictures;
    // Of another picture: the style that it is shown in, which its lines name ("dark"), and
    // whether it names the shown picture's file.
    std::string style{};
    bool sameAsShown = false;
};

// The first other picture that a run stamps beside the shown one, a BMP file of its own; null
// where there is none.
inline const CCheck* OtherStampedPicture(const CCheck& check) {
    for (const CCheck& other : check.otherPictures) {
        if (!other.sameAsShown && other.pictureIsBmp && !other.plan.stop) {
            return &other;
        }
    }
    return nullptr;
}
