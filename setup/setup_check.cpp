// SPDX-License-Identifier: MIT
#include "setup/setup_check.h"

#include <algorithm>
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
#include "setup/dial_set_choice.h"
#include "setup/dial_set_languages.h"
#include "setup/dial_set_record.h"
#include "setup/picture_pixbuf.h"
#include "setup/screen_copy.h"
#include "setup/screen_output.h"
#include "setup/screen_size.h"
#include "setup/setup_messages.h"
#include "setup/setup_state.h"
#include "wallpaper/output_choice.h"

namespace {

// Builds the report that the setup prints and acts on: lines to read, problems with the arguments
// that mend them, and the facts that later changes rely on. RunCheck plans a pass as the program
// would, then hands one CCheck through the steps for the desktop, picture, companion files,
// output, screen, and the scale and place of the dials. The order matters, since later steps read
// what earlier ones filled in: the place of the dials needs the picture's size, the dial sizes and
// the screen. Other pictures of the setting get a CCheck of their own, whose lines and problems
// are merged into the main one. The verdict comes last, because it depends on the problems found.
std::string SizeText(CSize size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

std::string AreaText(const CPixelArea& area) {
    // The right and bottom edges of an area lie just outside it, so 1 is taken off to name the
    // last pixel: left 10, top 20, right 110, bottom 70 reads "10, 20 to 109, 69".
    return std::to_string(area.left) + ", " + std::to_string(area.top) + C_("area", " to ") +
           std::to_string(area.right - 1) + ", " + std::to_string(area.bottom - 1);
}

// ASCII letters only, by a rule of its own rather than the user's LC_CTYPE, in which the setup
// runs for its messages.
std::string Upper(std::string text) {
    std::ranges::transform(text, text.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

// Whether the placement file holds a placement that somebody wrote: a first or second line of
// text with a number in it. An empty or binary file still gives the program a placement, 0 for
// what it lacks, but not one that anybody chose.
bool HoldsAWrittenPlacement(const std::string& path) {
    const std::optional<std::string> text = ReadStateFile(path, kMaxRecordBytes);
    if (!text) {
        // The caller asks only when it already has a placement. A file that cannot be read here
        // gives no ground to say that it holds no numbers, so no problem is raised.
        return true;
    }
    // One number is enough. "1500" and "900" on two lines count 2, "x" and "900" count 1, and both
    // pass; an empty file counts 0 and fails.
    int numbers = 0;
    std::size_t start = 0;
    for (int line = 0; line < 2 && start < text->size(); ++line) {
        std::size_t end = text->find('\n', start);
        // A last line without a line end runs to the end of the text. The start then moves one
        // past the size, which the loop's condition catches.
        end = end == std::string::npos ? text->size() : end;
        const std::string_view content(text->data() + start, end - start);
        const std::size_t digit = content.find_first_of("0123456789");
        // Taken as unsigned, so that bytes above 0x7F compare as large numbers and not as negative
        // ones. One such byte, or a zero byte, makes the line binary, and a digit in it does not
        // count.
        const bool allText = std::ranges::all_of(content, [](unsigned char c) {
            return c == '\t' || c == '\r' || (c >= 0x20 && c < 0x7F);
        });
        numbers += digit != std::string_view::npos && allText;
        start = end + 1;
    }
    return numbers >= 1;
}

// Compares the centres of the strip and the area, doubled so that nothing is divided. For an area
// 0 to 1920 across and 0 to 1080 down, a strip 1800 to 2100 across and 100 to 200 down gives 3900
// > 1920, so right, and 300 < 1080, so top: "top-right". Equal centres count as left and top.
const char* CornerAdvice(const CPixelArea& area, const CPixelArea& strip) {
    const bool right = strip.left + strip.right > area.left + area.right;
    const bool bottom = strip.top + strip.bottom > area.top + area.bottom;
    return bottom ? (right ? "bottom-right" : "bottom-left") : (right ? "top-right" : "top-left");
}

// For a check with a style the label names it: "picture" in the style "dark" is printed as
// "picture (dark style): ...". The shown picture's check has no style, so its labels stay bare.
void AddLine(CCheck& check, const std::string& label, const std::string& text) {
    check.lines.push_back(label +
                          (check.style.empty() ? std::string()
                                               : C_("style", " (") + check.style + _(" style)")) +
                          _(": ") + text);
}

// Without arguments to run, the problem is one that the user must settle. The verdict mentions
// --fix only for problems that have them.
void AddProblem(CCheck& check, const std::string& text) {
    check.problems.push_back({text, {}});
}

// A problem that a change of this command mends: the advice runs it.
void AddProblem(CCheck& check, const std::string& text, std::vector<std::string> fix,
                const std::string& after = "") {
    // The members of a braced list are evaluated from left to right, so the text is built from
    // `fix` before `fix` is moved away. Keep that order if this is ever rewritten as a function
    // call, whose arguments have none. The text passed in must end so that "run ..." can follow
    // it, as in "reads only BMP files: ".
    check.problems.push_back({text + _("run ") + FixCommand(fix) + after, std::move(fix)});
}

bool StoppedAt(const CPassPlan& plan, CPlanStop stop) {
    return plan.stop && plan.stop->stop == stop;
}

// The desktop and its setting, through the backend that the program picks.
void CheckDesktop(CCheck& check) {
    const CPassPlan& plan = check.plan;
    check.desktop = SessionDesktop();
    check.reading = plan.reading;
    // Without a reading or a backend the facts keep their initial values. Later steps take an
    // empty fitting name and a screen size of 0 as "not told".
    if (check.reading) {
        check.wallpaper = check.reading->Path();
        if (const IDesktopSetting* backend = check.reading->Backend()) {
            check.facts = backend->SettingFacts(*check.reading);
        }
    }
    // With no desktop the missing wallpaper is not reported as well, since it would only repeat
    // the same trouble.
    if (check.desktop == nullptr) {
        AddLine(check, _("desktop"), NoDesktopFound());
        AddProblem(check, _("no desktop that calendar-dials knows was found: ") + HowToGetADesktop());
    } else {
        AddLine(
            check, _("desktop"),
            std::string(check.desktop->title) + _(", through ") + std::string(check.desktop->through));
        AddLine(check, _("setting"), check.facts.setting.empty() ? _("not told") : check.facts.setting);
        AddLine(check, _("wallpaper"), check.wallpaper ? *check.wallpaper : _("none"));
        if (!check.wallpaper) {
            AddProblem(
                check,
                WithSetupCommand(_("the desktop's setting names no picture file that can be stamped: choose a "
                "picture in the desktop's own settings, then run calendar-dials-setup again")));
        }
    }
}

// The picture: as the program reads it, or else as the desktop's own loader does.
void CheckPicture(IPlatform& platform, CCheck& check) {
    const CPassPlan& plan = check.plan;
    if (check.wallpaper) {
        // Only these two stops concern the picture file itself. A pass that stopped for another
        // reason, such as the date, must not make the picture look unreadable. Where neither
        // applies, the plan's layout is used below without a test, so a plan with a wallpaper must
        // have one by then.
        const CPlanError* refused = StoppedAt(plan, CPlanStop::WallpaperUnreadable) ||
                                            StoppedAt(plan, CPlanStop::WallpaperNotBmp)
                                        ? &*plan.stop
                                        : nullptr;
        if (refused == nullptr) {
            // Set only when the program itself can read the file. A BMP that only the desktop's
            // loader understands leaves this false, so ConvertPicture goes on to make a copy of
            // it.
            check.pictureIsBmp = true;
            check.pictureFormat = "BMP";
            check.pictureSize = CSize{plan.layout->width, plan.layout->height};
            AddLine(check, _("picture"),
                    "BMP, " + SizeText(*check.pictureSize) + ", " +
                        std::to_string(plan.layout->format.bitCount) + _(" bits a pixel"));
            CheckReplaceable(*check.wallpaper, check.problems);
            // The plan's own choice where it got that far.
            const CWallpaperEncoder encoder =
                plan.encoder ? *plan.encoder
                             : CWallpaperEncoder(platform, check.programFolder, *check.wallpaper);
            // The encoder is chosen by the file's name and not by its content. A copy mends a name
            // with no known ending, because the copies' names end in .bmp.
            if (encoder.Encoder() == nullptr) {
                AddProblem(check,
                           _("the wallpaper's name ") + *check.wallpaper +
                               _(" ends in no format that the program writes: "),
                           {"--convert"});
            } else if (!encoder.WritesBmp()) {
                // The run writes what the name asks for, which the next run cannot read.
                AddProblem(
                    check,
                    _("the wallpaper file ") + *check.wallpaper +
                        _(" is a BMP file whose name asks for ") + encoder.Encoder()->formatName +
                        _(", which a run would write and the next run could not read: give it a "
                        "name that ends in .bmp and choose it again in the desktop's own "
                        "settings"));
            }
        } else if (refused->stop == CPlanStop::WallpaperUnreadable) {
            // The size stays empty here, so the steps for the scale and the strip have nothing to
            // work out, and ConvertPicture refuses.
            AddLine(check, _("picture"), _("cannot be read"));
            AddProblem(check,
                       _("the wallpaper file ") + *check.wallpaper +
                           _(" is missing or cannot be read: choose a picture in the desktop's own "
                           "settings"));
        } else if (const std::optional<CPictureInfo> info = ReadPictureInfo(*check.wallpaper)) {
            check.pictureFormat = Upper(info->format);
            check.pictureSize = info->size;
            AddLine(check, _("picture"), check.pictureFormat + ", " + SizeText(info->size));
            // The bound is tested before --convert is advised, since ConvertPicture refuses a
            // picture above it and the advice would lead nowhere.
            if (!IsWithinPictureBound(info->size)) {
                AddProblem(
                    check,
                    _("the wallpaper is a ") + check.pictureFormat + _(" picture of ") +
                        SizeText(info->size) + _(", larger than the ") +
                        std::to_string(kMaxPictureSide) +
                        WithSetupCommand(_(" pixels a side that calendar-dials-setup converts: choose a smaller "
                        "picture in the desktop's own settings")));
            } else if (info->format == "bmp") {
                // The file is a BMP, but of a kind that the program's own reader refuses, so the
                // reason for the refusal is told along with the advice.
                AddProblem(check, PlanErrorText(*refused) + _(", which the desktop's loader reads: "),
                           {"--convert"}, _(" for a copy that the program reads"));
            } else {
                AddProblem(check,
                           _("the wallpaper is a ") + check.pictureFormat +
                               _(" picture, and the program reads only BMP files: "),
                           {"--convert"});
            }
        } else {
            AddLine(check, _("picture"), _("in no format that is known here"));
            AddProblem(check,
                       _("the wallpaper file ") + *check.wallpaper +
                           _(" is in no picture format that is known here: choose another picture in "
                           "the desktop's own settings"));
        }
    }
}

// The companion files, each from where the program takes it.
void CheckCompanions(IPlatform& platform, const CUserFolders& folders,
                     const CPlanResult<CDialOrigin>& placement, CCheck& check) {
    const CPassPlan& plan = check.plan;
    // Adds an entry and returns a reference into the vector, which the next call may make invalid
    // when the vector grows. Finish with one companion before asking for another, as the block and
    // the loop below do.
    auto companion = [&](const std::string& name) -> CCompanionState& {
        CCompanionState state;
        state.name = name;
        // A dial picture from where the pass takes it for this picture.
        state.path = name == kPlacementFileName
                         ? platform.CompanionFile(check.programFolder, name)
                         : DialPicturePath(platform, check.programFolder, plan.pairStyle, name);
        // The folder is tested for being empty first, because each path starts with an empty
        // prefix and would then be called the user's.
        state.fromUser = !folders.settings.empty() && state.path.starts_with(folders.settings);
        check.companions.push_back(state);
        return check.companions.back();
    };
    auto whose = [](const CCompanionState& state) {
        return state.path + (state.fromUser ? _(" (yours)") : _(" (program folder)"));
    };
    {
        CCompanionState& held = companion(kPlacementFileName);
        // The placement's own result decides what is told: an origin, held by a run, or
        // unreadable. The file is opened here only in the first case, to see whether anybody wrote
        // numbers into it.
        if (placement) {
            held.readable = true;
            AddLine(check, held.name,
                    whose(held) + _(", the dials at ") + std::to_string(placement->x) + ", " +
                        std::to_string(placement->y));
            if (!HoldsAWrittenPlacement(held.path)) {
                AddProblem(
                    check,
                    _("the placement file ") + held.path +
                        _(" holds no numbers on its first two lines, so the dials go to 0, 0: "),
                    {"--corner", "bottom-right"}, _(" to write one of your own"));
            }
        } else if (placement.error().stop == CPlanStop::PlacementHeld) {
            AddLine(check, held.name, whose(held) + _(", held by a run of calendar-dials"));
            // No arguments are given, since no change by the setup can end another run.
            AddProblem(check, PlanErrorText(placement.error()) + _(": wait for it, or end it"));
        } else if (placement.error().stop == CPlanStop::PlacementUnreadable) {
            AddLine(check, held.name, whose(held) + _(", missing or unreadable"));
            AddProblem(check, _("the placement file ") + held.path + _(" is missing or cannot be read: "),
                       {"--corner", "bottom-right"}, _(" to write one of your own"));
        }
    }
    // Every dial picture, not only today's: the month's length changes. The plan's own where it
    // got to them.
    std::optional<CDateFields> date = plan.date;
    if (!date) {
        date = platform.ReadLocalDate();
    }
    // The day dial's picture goes by the length of the month: that for 30 days in April, for 29 in
    // February 2024. Where no date can be read, 31 is used, so that the strip can still be worked
    // out.
    const std::string todaysDay = DayDialName(date ? DaysInMonth(date->year, date->month) : 31);
    for (const std::string& name : DialPictureNames()) {
        CCompanionState& picture = companion(name);
        const CDial dial = DialOfPicture(name);
        const std::optional<CDialPicture>& planned = plan.dials[static_cast<std::size_t>(dial)];
        std::optional<CPlanResult<CDialPicture>> loaded;
        // The plan has at most one picture for each dial, while several day pictures share the day
        // dial. Comparing the paths reuses the plan's bitmap for the very file it came from and
        // loads the rest.
        if (!planned || planned->path != picture.path) {
            loaded.emplace(LoadDialPicture(platform, picture.path));
        }
        // Points into either `loaded` or the plan, both of which outlive this turn of the loop. It
        // is null only when a load was made and failed, which is why the branch below may take the
        // error from `loaded` without testing it.
        const CBitmap* bitmap =
            loaded ? (*loaded ? &(*loaded)->bitmap : nullptr) : &planned->bitmap;
        if (bitmap == nullptr) {
            const CPlanError& error = loaded->error();
            AddLine(check, name,
                    whose(picture) +
                        (error.stop == CPlanStop::DialNotBmp
                             ? std::string(_(", not a BMP file: ")) + BmpErrorName(error.bmpError)
                             : std::string(_(", missing or unreadable"))));
            AddProblem(check,
                       _("the dial picture ") + picture.path +
                           _(" is missing or not a BMP file that the program reads: "),
                       {"--dial-set", "light"}, _(", or reinstall calendar-dials"));
            // Goes on with the next picture, so that one report names each missing one. The dial
            // keeps the size it had in `dialSizes`.
            continue;
        }
        picture.size = CSize{bitmap->Width(), bitmap->Height()};
        picture.readable = true;
        AddLine(check, name, whose(picture) + ", " + SizeText(*picture.size));
        // A wrong size is a problem, yet it is still recorded below, so that the strip is worked
        // out from the pictures as they are.
        if (*picture.size != CSize{kDialPitch, kDialPitch}) {
            AddProblem(check,
                       _("the dial picture ") + picture.path + _(" is ") + SizeText(*picture.size) +
                           _(", and the dials stand ") + std::to_string(kDialPitch) +
                           _(" pixels apart, so they overlap or leave gaps: "),
                       {"--dial-set", "light"});
        }
        // Of the day pictures only this month's may set the day dial's size; otherwise the last
        // one in the list would decide it.
        if (dial != CDial::Day || name == todaysDay) {
            check.dialSizes[static_cast<std::size_t>(dial)] = *picture.size;
        }
    }
    if (StoppedAt(plan, CPlanStop::NoDate)) {
        AddProblem(check, PlanErrorText(*plan.stop) + _(": set the system's clock and time zone"));
    }
}

// The output that the dials go onto: the one that the user chose, which the program's reading
// took too, while it is there.
void CheckOutput(const CUserFolders& folders, CCheck& check) {
    // The whole list is kept in the check: ViewOnOutput needs all the outputs, and ChooseOutput
    // looks up names in it.
    check.outputs = ReadScreenOutputs(check.programFolder);
    const std::optional<std::string> chosen = ReadOutputChoice(folders.settings);
    check.output = PickScreenOutput(check.outputs, chosen);
    // An empty list means that the session tells of no outputs, so nothing can be said about the
    // chosen one being gone, and no problem is raised.
    if (chosen && !check.output && !check.outputs.empty()) {
        // Picks again without the choice, as if none had been made. The result is used at once for
        // its name, so PickScreenOutput must find one in a list that is not empty. The advice then
        // offers to make this pick the lasting choice.
        check.output = PickScreenOutput(check.outputs, std::nullopt);
        AddProblem(check,
                   _("the output ") + *chosen + _(" that the dials were put on is not there now, so ") +
                       _("they go onto the picture of ") + check.output->name + _(": "),
                   {"--output", check.output->name},
                   _(" to keep them there, or plug ") + *chosen + _(" in again"));
    }
    if (check.output) {
        AddLine(check, _("output"), OutputText(*check.output));
    }
}

// The screen, as far as the session and the desktop tell it.
void CheckScreen(CCheck& check) {
    // A desktop that draws the picture itself tells the size it draws it in.
    if (check.output) {
        check.screen = SeenOnOutput(check, *check.output).screen;
    } else if (check.facts.screenWidth > 0 && check.facts.screenHeight > 0) {
        // Both sides must be above 0 to count as told. The size from the session is the last
        // resort, asked for only when there is neither an output nor a size from the desktop.
        check.screen = CSize{check.facts.screenWidth, check.facts.screenHeight};
    } else {
        check.screen = ReadScreenSize(check.programFolder);
    }
    const std::string fit = check.facts.fitName.empty() ? _("not told") : check.facts.fitName;
    AddLine(check, _("screen"),
            _("fitting ") + fit + _(", size ") +
                (check.screen ? SizeText(*check.screen) : std::string(_("not told"))));
}

// How the screen shows the picture, and where the strip falls.
void CheckScaleAndStrip(CCheck& check) {
    const CPassPlan& plan = check.plan;
    const std::string fit = check.facts.fitName.empty() ? _("not told") : check.facts.fitName;
    // Needs CheckPicture and CheckScreen to have run. If either size is missing the view stays
    // empty, and the steps below and the verdict say that it is not known.
    if (check.pictureSize && check.screen) {
        // On an output the view may depend on where the other outputs lie, so it comes from
        // SeenOnOutput; the screen's size alone is enough only when no output was picked.
        check.view = check.output
                         ? SeenOnOutput(check, *check.output).view
                         : ViewOnScreen(check.facts.fit, *check.pictureSize, *check.screen);
    }
    // The program copies the dials pixel for pixel, and the desktop scales them with the
    // picture.
    if (check.pictureIsBmp && check.view && !IsNearOwnSize(*check.view)) {
        // Rounds to whole percents: a picture 1920 pixels wide shown 1280 wide has a scale of
        // 0.667 and reads 67. The two directions are compared after rounding, so 0.667 and 0.669
        // are told as one number.
        auto percent = [](double scale) { return std::to_string(std::lround(scale * 100)); };
        const std::string across = percent(check.view->scaleX);
        const std::string down = percent(check.view->scaleY);
        const std::string size =
            across == down ? across + _(" % of their size")
                           : across + _(" % of their width and ") + down + _(" % of their height");
        AddLine(check, _("scale"), _("the screen shows the picture, and the dials, at ") + size);
        AddProblem(check,
                   _("the desktop's fitting (") + fit + _(") shows the ") + SizeText(*check.pictureSize) +
                       _(" picture on the ") + SizeText(*check.screen) +
                       _(" screen so that the dials show at ") + size + _(": "),
                   {"--convert"}, _(" for a copy at the screen's size"));
    }

    // Where the strip falls: the part that the pass changes where it got that far.
    if (check.origin && check.pictureSize) {
        // The plan's area is used when the pass went through. A plan that stopped may not have got
        // that far, so the area is worked out from the origin and the sizes that CheckCompanions
        // found.
        const CPixelArea strip =
            !plan.stop ? plan.area : AreaOfDials(check.origin->x, check.origin->y, check.dialSizes);
        const CPixelArea picture{0, 0, check.pictureSize->width, check.pictureSize->height};
        // Strip and picture are compared in picture pixels. On a picture 1920 wide, a strip from
        // 1800 to 2100 meets it without being inside, so it is "cut off"; one from 2000 to 2300
        // does not meet it and is "off".
        if (!picture.Contains(strip)) {
            AddLine(check, _("dials on the picture"),
                    AreaText(strip) + ", " + (picture.Meets(strip) ? _("cut off") : _("off")) + _(" the ") +
                        SizeText(*check.pictureSize) + _(" picture"));
            AddProblem(check,
                       std::string(_("the dials fall ")) + (picture.Meets(strip) ? _("partly ") : "") +
                           _("off the picture: "),
                       {"--corner", CornerAdvice(picture, strip)});
        } else {
            AddLine(check, _("dials on the picture"), AreaText(strip));
            if (check.view) {
                // Converted for the line only. Whether the dials show whole is decided in picture
                // pixels, against the part of the picture that the screen shows.
                const CPixelArea onScreen = OnScreen(*check.view, strip);
                const bool whole = check.view->shown.Contains(strip);
                AddLine(
                    check, _("dials on the screen"),
                    AreaText(onScreen) + (whole ? _(", shown whole") : _(", cut off by the fitting")));
                if (!whole) {
                    // The corner is that of the shown part, not of the picture: dials in the
                    // picture's own corner may be just what the fitting cuts away.
                    AddProblem(check,
                               _("the desktop's fitting (") + fit + _(") cuts the dials off the ") +
                                   SizeText(*check.screen) + _(" screen: "),
                               {"--corner", CornerAdvice(check.view->shown, strip)});
                }
            } else {
                // Told as a line and not as a problem, because an unknown view does not keep a run
                // from stamping the dials.
                AddLine(check, _("dials on the screen"),
                        _("not known, since the desktop or the session does not tell how the picture "
                        "is fitted to the screen"));
            }
        }
    }
}

// Another picture of the setting, checked as the shown one is where it is a file of its own; its
// lines and problems, which name its style, join the check's.
void CheckOtherPicture(IPlatform& platform, const CUserFolders& folders, CCheck& check,
                       const CPairedPicture& paired) {
    // Starts from what the pictures share: origin, companion files, dial sizes, screen and output.
    // The steps for the shown picture must therefore be done before this is called.
    CCheck other;
    other.programFolder = check.programFolder;
    other.desktop = check.desktop;
    other.origin = check.origin;
    other.companions = check.companions;
    std::ranges::copy(check.dialSizes, other.dialSizes);
    other.screen = check.screen;
    other.outputs = check.outputs;
    other.output = check.output;
    other.reading = paired.reading;
    other.wallpaper = paired.reading.Path();
    // A key that names the shown file gets its lines but no picture check of its own, and Convert
    // points it at the shown picture's copy instead of making another.
    other.sameAsShown = paired.sameAsShown;
    if (const IDesktopSetting* backend = paired.reading.Backend()) {
        other.facts = backend->SettingFacts(paired.reading);
    }
    // Never left empty, since AddLine and the merged problems use a set style to tell this picture
    // from the shown one, and CopyPathFor puts it into a copy's name.
    other.style = other.facts.style.empty() ? "other" : other.facts.style;
    // The plan's steps of this picture; the dials fall where they fall on the shown one.
    other.plan.programFolder = check.programFolder;
    other.plan.reading = paired.reading;
    other.plan.wallpaperIdentity = paired.identity;
    other.plan.layout = paired.layout;
    other.plan.encoder = paired.encoder;
    // The stop of this picture and not of the whole pass, so CheckPicture judges the file by its
    // own result.
    other.plan.stop = paired.stop;
    AddLine(other, _("setting"), other.facts.setting.empty() ? _("not told") : other.facts.setting);
    AddLine(other, _("wallpaper"),
            *other.wallpaper + (other.sameAsShown ? _(", the file that is shown now") : ""));
    // A picture of a pair of two files takes the dial pictures kept for its style where they
    // are there; the lines tell of each that is not the shown picture's.
    const std::string todaysDay =
        check.plan.date ? DayDialName(check.plan.dayCount) : std::string();
    for (CCompanionState& companion : other.companions) {
        // The placement is the same for all the pictures, and pictures that are not a pair of two
        // files share the dial pictures, so the copied entries already hold.
        if (companion.name == kPlacementFileName || !paired.distinct) {
            continue;
        }
        const std::string path =
            DialPicturePath(platform, check.programFolder, paired.style, companion.name);
        // No dial picture is kept for this style, or it is the same file, which the shown
        // picture's check has already reported.
        if (path == companion.path) {
            continue;
        }
        companion.path = path;
        companion.fromUser = !folders.settings.empty() && path.starts_with(folders.settings);
        const CPlanResult<CDialPicture> loaded = LoadDialPicture(platform, path);
        companion.readable = bool(loaded);
        // The entry was copied from the shown picture's check, so its old size would pass for this
        // file's if the load failed.
        companion.size.reset();
        if (!loaded) {
            AddLine(other, companion.name, path + _(", missing or unreadable"));
            AddProblem(other,
                       _("the dial picture ") + path +
                           _(" is missing or not a BMP file that the program reads: "),
                       {"--blend"});
            continue;
        }
        companion.size = CSize{loaded->bitmap.Width(), loaded->bitmap.Height()};
        AddLine(other, companion.name, path + _(" (yours)") + ", " + SizeText(*companion.size));
        const CDial dial = DialOfPicture(companion.name);
        if (dial != CDial::Day || companion.name == todaysDay) {
            // Changes the size for this picture alone. A day picture for another month's length is
            // reported but does not touch the size.
            other.dialSizes[static_cast<std::size_t>(dial)] = *companion.size;
        }
    }
    // Must follow the loop above, which may have changed the dial sizes. A pass that went through
    // gives the area for this picture; with no origin the plan's own area is kept; otherwise it is
    // worked out from the origin and this style's sizes.
    other.plan.area = !check.plan.stop ? paired.area
                      : !check.origin
                          ? check.plan.area
                          : AreaOfDials(check.origin->x, check.origin->y, other.dialSizes);
    // For the shown file these steps would find the same problems again and report them twice.
    if (!other.sameAsShown) {
        CheckPicture(platform, other);
        CheckScaleAndStrip(other);
    }
    check.lines.insert(check.lines.end(), other.lines.begin(), other.lines.end());
    // The merged problem gets the style both in its text, as in "in the dark style, ...", and as a
    // mark. The entries in `other` stay without it, because ConvertPicture reads them as that
    // picture's own.
    for (const CProblem& problem : other.problems) {
        check.problems.push_back(
            {_("in the ") + other.style + C_("problem", " style, ") + problem.text, problem.fix, other.style});
    }
    // Moves `other` away, so this comes after the loops that read its lines and problems. Convert
    // and RefreshConvertedCopy later go through these entries.
    check.otherPictures.push_back(std::move(other));
}

}  // namespace

// Serves CheckScreen, which takes the size, and CheckScaleAndStrip, which takes the view, so both
// judge the output by the same rule. The view stays empty while the picture's size is not known.
CScreenSeen SeenOnOutput(const CCheck& check, const CScreenOutput& output) {
    // A desktop that draws the picture itself tells the size it draws it in.
    const bool told = check.facts.screenWidth > 0 && check.facts.screenHeight > 0;
    CScreenSeen seen;
    seen.screen = told ? CSize{check.facts.screenWidth, check.facts.screenHeight} : output.size;
    if (check.pictureSize) {
        // A size told by the desktop is used with the fitting alone. Without one, all the outputs
        // are passed along with the chosen one, since its share of the picture may depend on them.
        seen.view = told ? ViewOnScreen(check.facts.fit, *check.pictureSize, *seen.screen)
                         : ViewOnOutput(check.facts.fit, *check.pictureSize, check.outputs, output);
    }
    return seen;
}

std::string WithSetupCommand(std::string text) {
    static constexpr std::string_view kLinuxName = "calendar-dials-setup";
    // Compares the text of the two names and not their addresses, since one side is a string_view.
    // Where they are equal there is nothing to replace.
    if (kLinuxName == kSetupCommand) {
        return text;
    }
    // The search goes on after the inserted name and not from its start. If the command's name
    // contained the searched one, say with an ending added, starting again there would find it for
    // ever.
    for (std::size_t at = text.find(kLinuxName); at != std::string::npos;
         at = text.find(kLinuxName, at + std::string_view(kSetupCommand).size())) {
        text.replace(at, kLinuxName.size(), kSetupCommand);
    }
    return text;
}

// Joins the arguments in their order with a blank before each: "--corner" and "bottom-right" give
// the command followed by "--corner bottom-right".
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
    AddLine(check, _("program folder"),
            check.programFolder.empty() ? _("not found") : check.programFolder);
    // The check goes on without the folder, so the user learns in one go what else is in the way.
    if (check.programFolder.empty()) {
        AddProblem(check, _("the program's own folder cannot be found: reinstall calendar-dials"));
    }

    // The pass's own steps, as a run would take them now; where the placement is not known,
    // the rest as if the dials stood at the picture's corner, to tell what else a run meets.
    if (placement) {
        // Left empty when the placement is not known. The plan below is then made for 0, 0, but
        // the empty origin keeps CheckScaleAndStrip from reporting where the dials fall.
        check.origin = *placement;
    }
    check.plan.programFolder = programFolder;
    PlanPassAt(platform, check.origin.value_or(CDialOrigin{}), check.plan);
    const CPassPlan& plan = check.plan;

    CheckDesktop(check);
    CheckPicture(platform, check);
    CheckCompanions(platform, folders, placement, check);
    CheckOutput(folders, check);
    CheckScreen(check);
    CheckScaleAndStrip(check);
    // Comes after the steps for the shown picture, whose results each of these starts from.
    for (const CPairedPicture& paired : plan.others) {
        CheckOtherPicture(platform, folders, check, paired);
    }

    // Like the test of the folders below, this must come before the verdict, which counts the
    // problems found so far.
    CheckBlend(platform, check, folders);
    if (const std::optional<std::string> hint = LanguageHint(check, folders, UsersTimeLocaleName())) {
        check.lines.push_back(*hint);
    }

    // The setup keeps its files in the user's folders, which must be folders.
    for (const std::string& folder : {folders.settings, folders.data}) {
        if (IsOtherThanFolder(folder)) {
            AddProblem(check,
                       folder +
                           WithSetupCommand(_(" is not a folder, and calendar-dials-setup keeps your files there: "
                           "move it out of the way")));
        }
    }

    // A pass that stops must show as a problem, whichever step stopped it.
    if (plan.stop && check.problems.empty()) {
        // Only where no step has reported anything, since most stops have been told already in
        // words that say how to mend them.
        AddProblem(check, PlanErrorText(*plan.stop));
    }
    // Any problem, of the shown picture or another, decides the first answer. Without one, the
    // view decides whether the screen can be spoken for or only the picture.
    std::string verdict = !check.problems.empty() ? _("a run now would not show the dials whole")
                          : check.view
                              ? _("a run now stamps the dials, and the screen shows them whole")
                              : _("a run now stamps the dials whole on the picture; how the "
                                "screen shows the picture is not known");
    // One problem with arguments is enough to mention --fix. Problems without them may stand
    // beside it, and those remain for the user.
    if (std::ranges::any_of(check.problems,
                            [](const CProblem& problem) { return !problem.fix.empty(); })) {
        verdict += WithSetupCommand(
            _("; calendar-dials-setup --fix makes the changes named below, in their order"));
    }
    AddLine(check, _("verdict"), verdict);
    return check;
}
