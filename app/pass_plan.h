// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/image_writer.h"
#include "app/placement_file.h"
#include "app/platform.h"
#include "dials/composition.h"
#include "dials/date_fields.h"
#include "files/result.h"
#include "raster/bitmap.h"
#include "raster/bmp_reader.h"
#include "wallpaper/desktop_setting.h"

// The step at which a pass stops before it writes anything.
enum class CPlanStop {
    NoProgramFolder,      // The executable's folder cannot be had.
    PlacementHeld,        // Another run held the placement file for longer than the wait.
    PlacementUnreadable,  // The placement file is missing or cannot be read.
    NoWallpaperSetting,   // The desktop's setting names no picture, or no desktop was found.
    WallpaperUnreadable,  // The wallpaper file cannot be opened.
    WallpaperNotBmp,      // The BMP reader refuses the wallpaper.
    DialUnreadable,       // A dial picture cannot be opened.
    DialNotBmp,           // The BMP reader refuses a dial picture.
    NoDate,               // The local date cannot be had.
};

// Why a pass stops: the step, the file it could not use where there is one, and the BMP
// reader's reason where it refused that file.
struct CPlanError {
    CPlanError() = default;
    explicit CPlanError(CPlanStop why, std::string file = {},
                        CBmpError bmpReason = CBmpError::ReadFailed)
        : stop(why), path(std::move(file)), bmpError(bmpReason) {}

    CPlanStop stop = CPlanStop::NoProgramFolder;
    std::string path;
    CBmpError bmpError = CBmpError::ReadFailed;
};

// The reason as the user reads it: "the wallpaper file /x.bmp is not a BMP file".
std::string PlanErrorText(const CPlanError& error);

// A step's value, or why the pass stops there.
template <typename T>
using CPlanResult = CResult<T, CPlanError>;

// A dial picture as the pass copies it, with the path that it came from.
struct CDialPicture {
    std::string path;
    CBitmap bitmap;
};

// Loads a companion dial picture as the pass does, in its file's own format.
CPlanResult<CDialPicture> LoadDialPicture(IPlatform& platform, const std::string& path);

// The path that a picture takes its dial picture of this name from: where the setting names a
// picture file of its own for each style (GNOME's light and dark ones) and `style` is the
// picture's, the one that the user keeps for that style when there is one; else the companion
// file, as for a single picture.
std::string DialPicturePath(IPlatform& platform, const std::string& programFolder,
                            const std::string& style, const std::string& name);

// Another picture of the desktop's setting, which the desktop shows in place of the shown one at
// another time, as the pass plans it: the same steps as the shown picture's, up to its pixels,
// which are read only once the shown one is written, so that a pass holds one picture at a
// time.
struct CPairedPicture {
    CWallpaperReading reading{""};
    // It names the shown picture's file, which the pass stamps once.
    bool sameAsShown = false;
    // It opened as a file of its own, so that the setting is a pair of two pictures.
    bool distinct = false;
    // The style that the desktop shows it in, where the backend tells.
    std::string style;
    std::unique_ptr<IReadableFile> file;
    std::optional<CFileIdentity> identity;
    std::optional<CBmpLayout> layout;
    std::optional<CWallpaperEncoder> encoder;
    // Month, day and weekday: the dial pictures kept for this picture's style, each where it
    // comes from another file than the shown picture's, which it takes otherwise; and the part
    // of the picture that they change. Planned once the shown picture's dials are.
    std::optional<CDialPicture> dials[3];
    CPixelArea area;
    // Why the pass leaves this picture as it is; empty for one that it stamps.
    std::optional<CPlanError> stop;
};

// Everything a pass has worked out before it writes: where the dials go, which picture the
// desktop shows and how it is read, the date, the dial pictures and the part of the wallpaper
// that they change. The steps fill it in their order and stop at the first that cannot go on,
// which `stop` names; what they found before it stays. Applying a plan that did not stop
// writes and shows the result; looking at any plan tells what a run would do.
struct CPassPlan {
    std::string programFolder;
    // The placement file held for the pass, released last; null where the caller holds it.
    std::unique_ptr<IReadableFile> heldPlacement;
    CDialOrigin origin;
    std::optional<CWallpaperReading> reading;
    // The shown picture's style where the setting names another picture file for another
    // style, so that each takes the dial pictures kept for its own; empty otherwise.
    std::string pairStyle;
    std::optional<CFileIdentity> wallpaperIdentity;
    std::optional<CBmpLayout> layout;
    std::optional<CDateFields> date;
    int dayCount = 0;
    // Month, day and weekday, in the order of CDial; freed by the apply right after the write.
    std::optional<CDialPicture> dials[3];
    CPixelArea area;
    std::optional<CWallpaperEncoder> encoder;
    std::optional<CWallpaperCanvas> canvas;
    // The setting's other pictures, in the order that the backend gave them; planned whether or
    // not the shown one's steps stopped, so that a look at the plan tells of each.
    std::vector<CPairedPicture> others;
    // Why the pass stops; empty for a plan that can be applied. A step of another picture
    // never stops the pass: that picture is left as it is.
    std::optional<CPlanError> stop;
};

// Takes the placement file as the program does, held exclusively until the result is
// destroyed: it waits a bounded time for a run that holds it. The one way that anything of
// ours holds the placement, so that every holder waits for every other.
CPlanResult<CHeldPlacement> HoldPlacement(IPlatform& platform, const std::string& programFolder);

// The pass's steps after the placement, in its order, for dials at `origin`: the desktop's
// setting, the wallpaper's headers, the month dial, the date, the day and weekday dials, the
// encoder for the wallpaper's name and the part of the wallpaper that the dials change, read;
// and the first steps of each other picture of the setting, with its dial pictures. The other
// pictures' files are opened before the shown one's dials are loaded, since a pair of two files
// takes the dials kept for each style. The caller holds the placement.
void PlanPassAt(IPlatform& platform, CDialOrigin origin, CPassPlan& plan);

// Copies the dials, draws the hands, writes the wallpaper back and shows it again; then, only
// where that write succeeded, stamps each other picture that is a distinct BMP file the same
// way, which nothing shows again; and frees the pictures. The plan must not have stopped. From
// here on a pass runs to its end whatever its steps report: a failure on another picture
// leaves that one as it was and changes nothing of the shown one.
void ApplyPlan(IPlatform& platform, CPassPlan& plan);
