// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pass_plan.h"
#include "app/platform.h"
#include "setup/setup_check.h"
#include "setup/setup_state.h"
#include "setup/stamp_detection.h"

// One run of calendar-dials-setup: the check and the changes it makes, on the platform that the
// program runs on. The placement is held as a run of the program holds it, from the first check
// until the last change is written, so that no run stamps the wallpaper in between and no other
// setup changes what this one read. Each change either does what it says or leaves what it
// would change as it was, and says why.
class CSetupRun {
public:
    CSetupRun();

    // Takes the placement, waiting for a run that holds it as a run would, and keeps it until
    // Release.
    void Hold();
    void Release();

    // The check with the placement held, or for dials at an origin that this setup is about to
    // write.
    CCheck Check(std::optional<CDialOrigin> at = std::nullopt);
    CLastStamp LastStamp(const CCheck& check);

    // The changes, each printing what it did or why it did nothing; false for the latter.
    // Convert makes a copy of each picture of the desktop's setting that needs one, the shown
    // one first, and points each key at its copy, one copy for keys that name the same file.
    bool Convert(const CCheck& check);
    // The set that a change lays out, telling how its language was chosen; empty where the
    // user's own pictures stay.
    std::optional<std::string> ChooseSet(const CCheck& check,
                                         const std::optional<std::string>& style,
                                         const std::optional<std::string>& language);
    bool UseDialSet(const CCheck& check, const std::string& set);
    bool KeepPlain(const std::string& set);
    // Where the dials go for the corner; empty, told why, when they do not fit.
    std::optional<CDialOrigin> OriginForCorner(const CCheck& check, CCorner corner, int margin);
    // Puts the dials onto the picture of the output of this name from now on, for the program's
    // runs and the checks; false, told why, where the session has no such output.
    bool ChooseOutput(const CCheck& check, const std::string& name);
    // Written last, once what the dials need at their new place is in place: a run that takes
    // the new placement finds the pictures made for it.
    bool WritePlacement(const CCheck& check, CDialOrigin origin);
    struct CBlendResult {
        bool wrote = false;
        bool failed = false;
    };
    CBlendResult Blend(const CCheck& check, const CLastStamp& last,
                       const std::optional<std::string>& set);

    // A copy of our own that was stamped before is made again from its original, so that dials
    // moved elsewhere leave none behind. False where that failed.
    bool RefreshConvertedCopy(const CCheck& check);
    // Runs calendar-dials once, which needs the placement let go of.
    void RunProgramOnce();

private:
    // Convert and RefreshConvertedCopy for one picture of the desktop's setting; its copy takes
    // none of the names `taken`.
    bool ConvertPicture(const CCheck& check, std::vector<std::string> taken);
    bool RefreshCopy(const CCheck& check);

    // The picture to copy a BMP wallpaper from: the wallpaper itself, or where the program has
    // stamped it, the wallpaper with the pixels that the setup kept under the dials, written
    // beside the copy. Empty, told why, where that could not be written.
    std::optional<std::string> RestoreStampedBmp(const CCheck& check, const std::string& copy);

    std::unique_ptr<IPlatform> m_pPlatform;
    CUserFolders m_folders;
    std::string m_strProgramFolder;
    std::optional<CPlanResult<CHeldPlacement>> m_placement;
    // The copies that this setup has made, the shown picture's first.
    std::vector<std::string> m_converted;
};

// Prints a line of what the setup says.
void Print(const std::string& text);
// Where Print's lines go instead of the standard output while it is set (the settings window
// shows them); an empty one gives them back to the standard output.
void SetPrintSink(std::function<void(const std::string&)> sink);
