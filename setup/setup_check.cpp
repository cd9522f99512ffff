// SPDX-License-Identifier: MIT
#include "setup/setup_check.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "encoders/image_encoders.h"
#include "raster/bmp_reader.h"
#include "setup/check_system.h"
#include "setup/dial_set_record.h"
#include "setup/picture_pixbuf.h"
#include "setup/screen_copy.h"
#include "setup/screen_size.h"
#include "setup/setup_state.h"

namespace {

std::string SizeText(CSize size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

std::string AreaText(const CPixelArea& area) {
    return std::to_string(area.left) + ", " + std::to_string(area.top) + " to " +
           std::to_string(area.right - 1) + ", " + std::to_string(area.bottom - 1);
}

std::string Upper(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Whether the placement file holds a placement that somebody wrote: a first or second line of
// text with a number in it. An empty or binary file still gives the program a placement, 0 for
// what it lacks, but not one that anybody chose.
bool HoldsAWrittenPlacement(const std::string& path) {
    const std::optional<std::string> text = ReadStateFile(path, kMaxRecordBytes);
    if (!text) {
        return true;
    }
    int numbers = 0;
    std::size_t start = 0;
    for (int line = 0; line < 2 && start < text->size(); ++line) {
        std::size_t end = text->find('\n', start);
        end = end == std::string::npos ? text->size() : end;
        const std::string_view content(text->data() + start, end - start);
        const std::size_t digit = content.find_first_of("0123456789");
        const bool allText = std::ranges::all_of(content, [](unsigned char c) {
            return c == '\t' || c == '\r' || (c >= 0x20 && c < 0x7F);
        });
        numbers += digit != std::string_view::npos && allText;
        start = end + 1;
    }
    return numbers >= 1;
}

const char* CornerAdvice(const CPixelArea& area, const CPixelArea& strip) {
    const bool right = strip.left + strip.right > area.left + area.right;
    const bool bottom = strip.top + strip.bottom > area.top + area.bottom;
    return bottom ? (right ? "bottom-right" : "bottom-left") : (right ? "top-right" : "top-left");
}

void AddLine(CCheck& check, const std::string& label, const std::string& text) {
    check.lines.push_back(label + ": " + text);
}

void AddProblem(CCheck& check, const std::string& text) {
    check.problems.push_back({text, {}});
}

// A problem that a change of this command mends: the advice runs it.
void AddProblem(CCheck& check, const std::string& text, std::vector<std::string> fix,
                const std::string& after = "") {
    check.problems.push_back({text + "run " + FixCommand(fix) + after, std::move(fix)});
}

bool StoppedAt(const CPassPlan& plan, CPlanStop stop) {
    return plan.stop && plan.stop->stop == stop;
}

// The desktop and its setting, through the backend that the program picks.
void CheckDesktop(CCheck& check) {
    const CPassPlan& plan = check.plan;
    check.desktop = SessionDesktop();
    check.reading = plan.reading;
    if (check.reading) {
        check.wallpaper = check.reading->Path();
        if (const IDesktopSetting* backend = check.reading->Backend()) {
            check.facts = backend->SettingFacts(*check.reading);
        }
    }
    if (check.desktop == nullptr) {
        AddLine(check, "desktop", NoDesktopFound());
        AddProblem(check, "no desktop that calendar-dials knows was found: " + HowToGetADesktop());
    } else {
        AddLine(
            check, "desktop",
            std::string(check.desktop->title) + ", through " + std::string(check.desktop->through));
        AddLine(check, "setting", check.facts.setting.empty() ? "not told" : check.facts.setting);
        AddLine(check, "wallpaper", check.wallpaper ? *check.wallpaper : "none");
        if (!check.wallpaper) {
            AddProblem(check,
                       "the desktop's setting names no picture file that can be stamped: choose a "
                       "picture in the desktop's own settings, then run " +
                           FixCommand({}) + " again");
        }
    }
}

// The picture: as the program reads it, or else as the desktop's own loader does.
void CheckPicture(IPlatform& platform, CCheck& check) {
    const CPassPlan& plan = check.plan;
    if (check.wallpaper) {
        const CPlanError* refused = StoppedAt(plan, CPlanStop::WallpaperUnreadable) ||
                                            StoppedAt(plan, CPlanStop::WallpaperNotBmp)
                                        ? &*plan.stop
                                        : nullptr;
        if (refused == nullptr) {
            check.pictureIsBmp = true;
            check.pictureFormat = "BMP";
            check.pictureSize = CSize{plan.layout->width, plan.layout->height};
            AddLine(check, "picture",
                    "BMP, " + SizeText(*check.pictureSize) + ", " +
                        std::to_string(plan.layout->format.bitCount) + " bits a pixel");
            CheckReplaceable(*check.wallpaper, check.problems);
            // The plan's own choice where it got that far.
            const CWallpaperEncoder encoder =
                plan.encoder ? *plan.encoder
                             : CWallpaperEncoder(platform, check.programFolder, *check.wallpaper);
            if (encoder.Encoder() == nullptr) {
                AddProblem(check,
                           "the wallpaper's name " + *check.wallpaper +
                               " ends in no format that the program writes: ",
                           {"--convert"});
            } else if (!encoder.WritesBmp()) {
                // The run writes what the name asks for, which the next run cannot read.
                AddProblem(
                    check,
                    "the wallpaper file " + *check.wallpaper +
                        " is a BMP file whose name asks for " + encoder.Encoder()->formatName +
                        ", which a run would write and the next run could not read: give it a "
                        "name that ends in .bmp and choose it again in the desktop's own "
                        "settings");
            }
        } else if (refused->stop == CPlanStop::WallpaperUnreadable) {
            AddLine(check, "picture", "cannot be read");
            AddProblem(check,
                       "the wallpaper file " + *check.wallpaper +
                           " is missing or cannot be read: choose a picture in the desktop's own "
                           "settings");
        } else if (const std::optional<CPictureInfo> info = ReadPictureInfo(*check.wallpaper)) {
            check.pictureFormat = Upper(info->format);
            check.pictureSize = info->size;
            AddLine(check, "picture", check.pictureFormat + ", " + SizeText(info->size));
            if (!IsWithinPictureBound(info->size)) {
                AddProblem(
                    check,
                    "the wallpaper is a " + check.pictureFormat + " picture of " +
                        SizeText(info->size) + ", larger than the " +
                        std::to_string(kMaxPictureSide) +
                        " pixels a side that calendar-dials-setup converts: choose a smaller "
                        "picture in the desktop's own settings");
            } else if (info->format == "bmp") {
                AddProblem(check, PlanErrorText(*refused) + ", which the desktop's loader reads: ",
                           {"--convert"}, " for a copy that the program reads");
            } else {
                AddProblem(check,
                           "the wallpaper is a " + check.pictureFormat +
                               " picture, and the program reads only BMP files: ",
                           {"--convert"});
            }
        } else {
            AddLine(check, "picture", "in no format that is known here");
            AddProblem(check,
                       "the wallpaper file " + *check.wallpaper +
                           " is in no picture format that is known here: choose another picture in "
                           "the desktop's own settings");
        }
    }
}

// The companion files, each from where the program takes it.
void CheckCompanions(IPlatform& platform, const CUserFolders& folders,
                     const CPlanResult<CDialOrigin>& placement, CCheck& check) {
    const CPassPlan& plan = check.plan;
    auto companion = [&](const std::string& name) -> CCompanionState& {
        CCompanionState state;
        state.name = name;
        state.path = platform.CompanionFile(check.programFolder, name);
        state.fromUser = !folders.settings.empty() && state.path.starts_with(folders.settings);
        check.companions.push_back(state);
        return check.companions.back();
    };
    auto whose = [](const CCompanionState& state) {
        return state.path + (state.fromUser ? " (yours)" : " (program folder)");
    };
    {
        CCompanionState& held = companion(kPlacementFileName);
        if (placement) {
            held.readable = true;
            AddLine(check, held.name,
                    whose(held) + ", the dials at " + std::to_string(placement->x) + ", " +
                        std::to_string(placement->y));
            if (!HoldsAWrittenPlacement(held.path)) {
                AddProblem(
                    check,
                    "the placement file " + held.path +
                        " holds no numbers on its first two lines, so the dials go to 0, 0: ",
                    {"--corner", "bottom-right"}, " to write one of your own");
            }
        } else if (placement.error().stop == CPlanStop::PlacementHeld) {
            AddLine(check, held.name, whose(held) + ", held by a run of calendar-dials");
            AddProblem(check, PlanErrorText(placement.error()) + ": wait for it, or end it");
        } else if (placement.error().stop == CPlanStop::PlacementUnreadable) {
            AddLine(check, held.name, whose(held) + ", missing or unreadable");
            AddProblem(check, "the placement file " + held.path + " is missing or cannot be read: ",
                       {"--corner", "bottom-right"}, " to write one of your own");
        }
    }
    // Every dial picture, not only today's: the month's length changes. The plan's own where it
    // got to them.
    std::optional<CDateFields> date = plan.date;
    if (!date) {
        date = platform.ReadLocalDate();
    }
    const std::string todaysDay = DayDialName(date ? DaysInMonth(date->year, date->month) : 31);
    for (const std::string& name : DialPictureNames()) {
        CCompanionState& picture = companion(name);
        const CDial dial = DialOfPicture(name);
        const std::optional<CDialPicture>& planned = plan.dials[static_cast<std::size_t>(dial)];
        std::optional<CPlanResult<CDialPicture>> loaded;
        if (!planned || planned->path != picture.path) {
            loaded.emplace(LoadDialPicture(platform, picture.path));
        }
        const CBitmap* bitmap =
            loaded ? (*loaded ? &(*loaded)->bitmap : nullptr) : &planned->bitmap;
        if (bitmap == nullptr) {
            const CPlanError& error = loaded->error();
            AddLine(check, name,
                    whose(picture) +
                        (error.stop == CPlanStop::DialNotBmp
                             ? std::string(", not a BMP file: ") + BmpErrorName(error.bmpError)
                             : std::string(", missing or unreadable")));
            AddProblem(check,
                       "the dial picture " + picture.path +
                           " is missing or not a BMP file that the program reads: ",
                       {"--dial-set", "light"}, ", or reinstall calendar-dials");
            continue;
        }
        picture.size = CSize{bitmap->Width(), bitmap->Height()};
        picture.readable = true;
        AddLine(check, name, whose(picture) + ", " + SizeText(*picture.size));
        if (*picture.size != CSize{kDialPitch, kDialPitch}) {
            AddProblem(check,
                       "the dial picture " + picture.path + " is " + SizeText(*picture.size) +
                           ", and the dials stand " + std::to_string(kDialPitch) +
                           " pixels apart, so they overlap or leave gaps: ",
                       {"--dial-set", "light"});
        }
        if (dial != CDial::Day || name == todaysDay) {
            check.dialSizes[static_cast<std::size_t>(dial)] = *picture.size;
        }
    }
    if (StoppedAt(plan, CPlanStop::NoDate)) {
        AddProblem(check, PlanErrorText(*plan.stop) + ": set the system's clock and time zone");
    }
}

// The screen, as far as the session and the desktop tell it, and where the strip falls.
void CheckScreenAndStrip(CCheck& check) {
    const CPassPlan& plan = check.plan;
    // A desktop that draws the picture itself tells the size it draws it in.
    if (check.facts.screenWidth > 0 && check.facts.screenHeight > 0) {
        check.screen = CSize{check.facts.screenWidth, check.facts.screenHeight};
    } else {
        check.screen = ReadScreenSize(check.programFolder);
    }
    const std::string fit = check.facts.fitName.empty() ? "not told" : check.facts.fitName;
    AddLine(check, "screen",
            "fitting " + fit + ", size " +
                (check.screen ? SizeText(*check.screen) : std::string("not told")));
    if (check.pictureSize && check.screen) {
        check.view = ViewOnScreen(check.facts.fit, *check.pictureSize, *check.screen);
    }
    // The program copies the dials pixel for pixel, and the desktop scales them with the
    // picture.
    if (check.pictureIsBmp && check.view && !IsNearOwnSize(*check.view)) {
        auto percent = [](double scale) { return std::to_string(std::lround(scale * 100)); };
        const std::string across = percent(check.view->scaleX);
        const std::string down = percent(check.view->scaleY);
        const std::string size =
            across == down ? across + " % of their size"
                           : across + " % of their width and " + down + " % of their height";
        AddLine(check, "scale", "the screen shows the picture, and the dials, at " + size);
        AddProblem(check,
                   "the desktop's fitting (" + fit + ") shows the " + SizeText(*check.pictureSize) +
                       " picture on the " + SizeText(*check.screen) +
                       " screen so that the dials show at " + size + ": ",
                   {"--convert"}, " for a copy at the screen's size");
    }

    // Where the strip falls: the part that the pass changes where it got that far.
    if (check.origin && check.pictureSize) {
        const CPixelArea strip =
            !plan.stop ? plan.area : AreaOfDials(check.origin->x, check.origin->y, check.dialSizes);
        const CPixelArea picture{0, 0, check.pictureSize->width, check.pictureSize->height};
        if (!picture.Contains(strip)) {
            AddLine(check, "dials on the picture",
                    AreaText(strip) + ", " + (picture.Meets(strip) ? "cut off" : "off") + " the " +
                        SizeText(*check.pictureSize) + " picture");
            AddProblem(check,
                       std::string("the dials fall ") + (picture.Meets(strip) ? "partly " : "") +
                           "off the picture: ",
                       {"--corner", CornerAdvice(picture, strip)});
        } else {
            AddLine(check, "dials on the picture", AreaText(strip));
            if (check.view) {
                const CPixelArea onScreen = OnScreen(*check.view, strip);
                const bool whole = check.view->shown.Contains(strip);
                AddLine(
                    check, "dials on the screen",
                    AreaText(onScreen) + (whole ? ", shown whole" : ", cut off by the fitting"));
                if (!whole) {
                    AddProblem(check,
                               "the desktop's fitting (" + fit + ") cuts the dials off the " +
                                   SizeText(*check.screen) + " screen: ",
                               {"--corner", CornerAdvice(check.view->shown, strip)});
                }
            } else {
                AddLine(check, "dials on the screen",
                        "not known, since the desktop or the session does not tell how the picture "
                        "is fitted to the screen");
            }
        }
    }
}

}  // namespace

std::string FixCommand(const std::vector<std::string>& fix) {
    std::string command = kSetupCommand;
    for (const std::string& argument : fix) {
        command += " " + argument;
    }
    return command;
}

CCheck RunCheck(IPlatform& platform, const CUserFolders& folders, const std::string& programFolder,
                const CPlanResult<CDialOrigin>& placement) {
    CCheck check;

    check.programFolder = programFolder;
    AddLine(check, "program folder",
            check.programFolder.empty() ? "not found" : check.programFolder);
    if (check.programFolder.empty()) {
        AddProblem(check, "the program's own folder cannot be found: reinstall calendar-dials");
    }

    // The pass's own steps, as a run would take them now; where the placement is not known,
    // the rest as if the dials stood at the picture's corner, to tell what else a run meets.
    if (placement) {
        check.origin = *placement;
    }
    check.plan.programFolder = programFolder;
    PlanPassAt(platform, check.origin.value_or(CDialOrigin{}), check.plan);
    const CPassPlan& plan = check.plan;

    CheckDesktop(check);
    CheckPicture(platform, check);
    CheckCompanions(platform, folders, placement, check);
    CheckScreenAndStrip(check);

    CheckBlend(platform, check, folders);

    // The setup keeps its files in the user's folders, which must be folders.
    for (const std::string& folder : {folders.settings, folders.data}) {
        if (IsOtherThanFolder(folder)) {
            AddProblem(check,
                       folder +
                           " is not a folder, and calendar-dials-setup keeps your files there: "
                           "move it out of the way");
        }
    }

    // A pass that stops must show as a problem, whichever step stopped it.
    if (plan.stop && check.problems.empty()) {
        AddProblem(check, PlanErrorText(*plan.stop));
    }
    std::string verdict = !check.problems.empty() ? "a run now would not show the dials whole"
                          : check.view
                              ? "a run now stamps the dials, and the screen shows them whole"
                              : "a run now stamps the dials whole on the picture; how the "
                                "screen shows the picture is not known";
    if (std::ranges::any_of(check.problems,
                            [](const CProblem& problem) { return !problem.fix.empty(); })) {
        verdict += "; " + FixCommand({"--fix"}) + " makes the changes named below, in their order";
    }
    AddLine(check, "verdict", verdict);
    return check;
}
