// SPDX-License-Identifier: MIT
#include "setup/setup_actions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/calendar_dials_app.h"
#include "setup/blend.h"
#include "setup/dial_set_choice.h"
#include "setup/dial_set_languages.h"
#include "setup/dial_set_record.h"
#include "setup/kept_originals.h"
#include "setup/picture_pixbuf.h"
#include "setup/screen_copy.h"
#include "setup/setup_messages.h"
#include "setup/setup_system.h"
#include "setup/stamp_detection.h"
#include "wallpaper/output_choice.h"

namespace {

// Carries out the changes of one setup run on the user's files and on the desktop's setting, and
// reports them through Print. A caller takes a check and hands it to a change, so the changes work
// from what that check read instead of planning the pass again. When a picture is converted, the
// files are written before the setting that names them is touched, so a failed write leaves the
// setting alone. Copies made by Convert are remembered in m_converted, which keeps
// RefreshConvertedCopy from making them a second time. Release, also called by RunProgramOnce,
// ends the hold on the placement, and the next Check takes it again.
constexpr std::chrono::seconds kProgramTimeLimit{60};

// The copy's name in the data folder: the original's, ending in .bmp; another where that would
// be the original itself or a name that is taken: a picture that the setting names, or a copy
// that this setup has just made.
std::string CopyPathFor(const std::string& dataFolder, const std::string& original,
                        const CPathSyntax& syntax, const std::vector<std::string>& taken,
                        const std::string& style) {
    std::string name = original.substr(FileNameStart(original, syntax));
    const std::size_t dot = name.rfind('.');
    // The test for a dot past the first character keeps a name such as ".sea" whole, which would
    // otherwise shrink to nothing. Only the last ending goes: "sea.png" becomes "sea", and
    // "sea.old.png" becomes "sea.old".
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    // For "sea.png" and the style "dark" the names tried are sea.bmp, sea.converted.bmp and
    // sea.dark.bmp, and the first one that is free is taken.
    for (const std::string& mark : {std::string(), std::string(".converted"), "." + style}) {
        const std::string copy = dataFolder + name + mark + ".bmp";
        if (copy != original && std::ranges::find(taken, copy) == taken.end()) {
            return copy;
        }
    }
    return dataFolder + name + "." + style + ".converted.bmp";
}

std::string SizeText(CSize size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

// The sink lives in a function so that it is constructed at its first use, whatever the order in
// which the static objects of other files start. Print and SetPrintSink share it through the
// returned reference.
std::function<void(const std::string&)>& PrintSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

void Print(const std::string& text) {
    // A sink gets the bare line, and only the standard output gets a line end added, so a sink
    // that writes text must separate the lines itself.
    if (PrintSink()) {
        PrintSink()(text);
        return;
    }
    std::fputs((text + "\n").c_str(), stdout);
}

void SetPrintSink(std::function<void(const std::string&)> sink) {
    PrintSink() = std::move(sink);
}

// The platform comes first, since finding the program's folder needs it, and the leftovers can be
// removed only once the user's folders are known. The placement is not taken here but by the first
// Hold or Check.
CSetupRun::CSetupRun() : m_pPlatform(CreateSetupPlatform()) {
    m_folders = SetupUserFolders();
    m_strProgramFolder = CCalendarDialsApp().GetModuleDirectory(*m_pPlatform);
    RemoveLeftovers(m_folders);
}

void CSetupRun::Hold() {
    // The argument of emplace is evaluated before the old value is destroyed. Without this Release
    // a second Hold would ask for the placement while this setup still held it.
    Release();
    // A failed hold is stored too, as the error, so m_placement being set does not mean that the
    // placement is held. Check then reports the same error again until Hold or Release is called.
    m_placement.emplace(HoldPlacement(*m_pPlatform, m_strProgramFolder));
}

void CSetupRun::Release() {
    m_placement.reset();
}

CCheck CSetupRun::Check(std::optional<CDialOrigin> at) {
    if (!m_placement) {
        Hold();
    }
    // An origin given by the caller wins over the held one, though the hold is taken all the same.
    // With neither, the error itself is passed on, because the check tells a placement held by a
    // run from an unreadable one.
    const CPlanResult<CDialOrigin> origin = at ? CPlanResult<CDialOrigin>(*at)
                                            : *m_placement
                                                ? CPlanResult<CDialOrigin>((*m_placement)->origin)
                                                : CPlanResult<CDialOrigin>(m_placement->error());
    return RunCheck(*m_pPlatform, m_folders, m_strProgramFolder, origin);
}

CLastStamp CSetupRun::LastStamp(const CCheck& check) {
    return ReadLastStamp(*m_pPlatform, check);
}

CSetupRun::CBlendResult CSetupRun::Blend(const CCheck& check, const CLastStamp& last,
                                         const std::optional<std::string>& set) {
    const CBlendOutcome outcome = BlendDialSet(*m_pPlatform, check, m_folders, last, set);
    // The lines are printed whatever the outcome, so the caller need only look at the two flags.
    for (const std::string& line : outcome.lines) {
        Print(line);
    }
    return {outcome.wrote, outcome.failed};
}

bool CSetupRun::KeepPlain(const std::string& set) {
    if (!RecordPlainSet(m_folders, set, _("--no-blend asked for them"))) {
        Print(_("dial set: cannot write ") + m_folders.settings + kDialSetRecordName);
        return false;
    }
    return true;
}

bool CSetupRun::Convert(const CCheck& check) {
    // Names in m_converted are refused to new copies and passed over by RefreshCopy, so those of
    // an earlier call must not linger.
    m_converted.clear();
    // No copy takes the name of a picture that the setting names.
    std::vector<std::string> named;
    // The names are gathered for all the pictures before the first copy is made. Otherwise the
    // shown picture's copy could be written over a file that another style's key names.
    if (check.wallpaper) {
        named.push_back(*check.wallpaper);
    }
    for (const CCheck& other : check.otherPictures) {
        if (other.wallpaper) {
            named.push_back(*other.wallpaper);
        }
    }
    if (!ConvertPicture(check, named)) {
        return false;
    }
    // The desktop's other pictures next, each once: a key that names the shown file is pointed
    // at the same copy.
    for (const CCheck& other : check.otherPictures) {
        // A picture whose key cannot be written is passed over and does not fail the whole call,
        // unlike the shown picture, for which ConvertPicture reports it and returns false.
        if (!other.reading || other.reading->Backend() == nullptr) {
            continue;
        }
        if (other.sameAsShown) {
            if (m_converted.empty()) {
                continue;
            }
            const std::string& copy = m_converted.front();
            if (!other.reading->Backend()->SetWallpaperPath(*other.reading, copy)) {
                Print(_("convert: the desktop's setting of the ") + other.style +
                      _(" style could not be pointed at the copy; choose ") + copy +
                      _(" in the desktop's own settings"));
                return false;
            }
            Print(_("convert: the desktop's setting of the ") + other.style + _(" style now names ") +
                  copy + _(" too"));
            continue;
        }
        // ConvertPicture's own lines do not name a style, so this line tells which picture they
        // are about.
        Print(_("convert: the picture of the ") + other.style + _(" style, ") + *other.wallpaper);
        if (!ConvertPicture(other, named)) {
            return false;
        }
    }
    return true;
}

// Works in the order refuse, find the original, decode, write the record, write the copy, change
// the setting. Each step returns before the next on failure, so the setting changes only once a
// complete copy exists. `taken` comes by value, so what is added here does not reach the caller;
// m_converted carries the new names from one picture to the next.
bool CSetupRun::ConvertPicture(const CCheck& check, std::vector<std::string> taken) {
    taken.insert(taken.end(), m_converted.begin(), m_converted.end());
    const bool ours = IsOurConvertedCopy(check, m_folders);
    // A BMP file needs a copy only where the check names one for it: one that the program
    // cannot rewrite, or that the screen shows at another size than its own.
    const bool copyNamed = std::ranges::any_of(check.problems, [](const CProblem& problem) {
        // The shown picture's check also holds the problems of the other pictures, marked with
        // their style. The test for an empty style leaves those out, so a dark picture that needs
        // a copy does not cause one of the shown picture. When `check` is another picture's own,
        // its problems carry no style and count.
        return !problem.fix.empty() && problem.fix.front() == "--convert" && problem.style.empty();
    });
    if (check.pictureIsBmp && !copyNamed) {
        Print(ours ? _("convert: the wallpaper is a copy at the screen's size already; nothing to "
                     "convert")
                   : _("convert: the wallpaper is a BMP file already; nothing to convert"));
        return true;
    }
    // All three are dereferenced below. A known size also means that there is a wallpaper, since
    // the check sets the size only for one.
    if (!check.reading || check.reading->Backend() == nullptr || !check.pictureSize) {
        Print(_("convert: there is no picture to convert; see the check below"));
        return false;
    }
    if (!IsWithinPictureBound(*check.pictureSize)) {
        Print(_("convert: the picture is ") + SizeText(*check.pictureSize) +
              _(", and the setup "
              "converts pictures of up to ") +
              std::to_string(kMaxPictureSide) + _(" pixels a side; choose a smaller picture"));
        return false;
    }
    if (!MakeFolders(m_folders.data)) {
        Print(_("convert: cannot make the folder ") + m_folders.data);
        return false;
    }
    // A copy of our own is made again from its original, in its own place.
    std::string original = *check.wallpaper;
    if (ours) {
        const std::optional<std::string> recorded =
            ReadStateFile(SourceRecordPath(original), kMaxRecordBytes);
        // Without the record the only source would be the copy itself, which may hold stamped
        // dials and is already scaled, so the conversion stops before anything is written.
        if (!recorded || recorded->empty()) {
            Print(_("convert: the record of the original of ") + original +
                  _(" cannot be read; choose the original in the desktop's own settings"));
            return false;
        }
        original = *recorded;
    }
    // A copy of our own keeps its path and is written over. Any other picture gets a new name; the
    // shown picture's check has no style, so "other" serves in its place, as in sea.other.bmp.
    const std::string copy = ours ? *check.wallpaper
                                  : CopyPathFor(m_folders.data, original, m_pPlatform->PathSyntax(),
                                                taken, check.style.empty() ? "other" : check.style);
    if (check.pictureIsBmp && !ours) {
        const std::optional<std::string> restored = RestoreStampedBmp(check, copy);
        // Empty only where the restored picture could not be written. A wallpaper without stamped
        // dials comes back under its own path, and the conversion goes on from there.
        if (!restored) {
            return false;
        }
        original = *restored;
    }
    // Serves the messages only; DecodeCopy is given the fitting and the screen's size as they are.
    const bool knowsScreen = check.screen && check.facts.fit != CFitMode::Unknown;
    const CPictureResult decoded = DecodeCopy(original, check.facts.fit, check.screen);
    if (!decoded) {
        Print(_("convert: cannot decode ") + original +
              (knowsScreen ? _(" at the size that the ") + SizeText(*check.screen) + _(" screen shows it")
                           : std::string()) +
              _(": ") + decoded.error() + _("; nothing was written"));
        return false;
    }
    // The record first: a copy without it would never be made again from its original.
    const std::string source = SourceRecordPath(copy);
    // Read before it is overwritten, so that a failed write of the copy can put it back. An older
    // copy of that name may still be there and needs its own record to be made again.
    const std::optional<std::string> formerSource = ReadStateFile(source, kMaxRecordBytes);
    if (!WriteStateFile(source, original)) {
        Print(_("convert: cannot write ") + source + _("; nothing was written"));
        return false;
    }
    if (!WriteBmpStateFile(copy, *decoded)) {
        // The record goes back to what it was, or goes.
        if (formerSource) {
            WriteStateFile(source, *formerSource);
        } else {
            std::remove(source.c_str());
        }
        Print(_("convert: cannot write ") + copy + _("; nothing was changed"));
        return false;
    }
    Print(_("convert: wrote ") + copy + _(" from ") + original + ", " +
          (knowsScreen ? SizeText(*check.screen) + _(" as the screen shows it")
                       : _("at the picture's own size, since the screen's size or its fitting is "
                         "not known")));
    // Comes after both writes, so the desktop is never pointed at a copy that is not there yet.
    IDesktopSetting& backend = *check.reading->Backend();
    if (!backend.SetWallpaperPath(*check.reading, copy)) {
        Print(_("convert: the desktop's setting could not be pointed at the copy; choose ") + copy +
              _(" in the desktop's own settings"));
        // The copy and its record stay on disk, since the message asks the user to choose that
        // copy by hand. It is not added to m_converted.
        return false;
    }
    // An empty line means that the setting alone is enough. Otherwise the change lasts only for
    // the running session, and the user has to edit the configuration.
    const std::string line = backend.ConfigurationLine(*check.reading, copy);
    if (line.empty()) {
        Print(_("convert: the desktop's setting now names ") + copy);
    } else {
        // calendar-dials reads the configuration, which names the original until then.
        Print(_("convert: the running session shows ") + copy +
              _("; to keep it, and for calendar-dials to stamp it, put this line into the "
              "desktop's configuration in place of the one that names ") +
              original + _(", then have the desktop load it again:"));
        Print(line);
    }
    m_converted.push_back(copy);
    return true;
}

// Returns one of three things: the wallpaper's own path where no dials are found on it or the
// pixels under them were not kept, the path of a newly written picture without them, or nothing
// where that write failed.
std::optional<std::string> CSetupRun::RestoreStampedBmp(const CCheck& check,
                                                        const std::string& copy) {
    const COriginalOrWhy found =
        FindOriginal(*m_pPlatform, check, m_folders, ReadLastStamp(*m_pPlatform, check));
    if (!found.original || found.original->Places().empty()) {
        return *check.wallpaper;
    }
    const CBitmap& stamped = found.original->Wallpaper();
    // Asks for the whole picture, from 0, 0 to its width and height, and not just for the places
    // of the dials. An empty result is no failure of the conversion: the user is told, and the
    // copy is made with the dials on it.
    const std::optional<CBitmap> restored =
        found.original->Under({0, 0, stamped.Width(), stamped.Height()});
    if (!restored) {
        Print(_("convert: ") + *check.wallpaper +
              _(" holds dials that a run stamped before the setup kept the pixels under them, "
              "and the copy shows them too; for a copy without them choose a copy of the "
              "picture that was never stamped"));
        return *check.wallpaper;
    }
    // The copy is made again from the picture without the dials, which the wallpaper no
    // longer is.
    const std::string path = copy + kRestoredOriginalSuffix;
    if (!WriteBmpStateFile(path, *restored)) {
        Print(_("convert: cannot write ") + path + _("; nothing was changed"));
        return std::nullopt;
    }
    Print(_("convert: ") + path + _(" holds ") + *check.wallpaper + _(" without the dials stamped on it"));
    // ConvertPicture writes this path into the copy's record, so the file must stay: a later
    // refresh decodes it again to get a picture without dials.
    return path;
}

std::optional<std::string> CSetupRun::ChooseSet(const CCheck& check,
                                                const std::optional<std::string>& style,
                                                const std::optional<std::string>& language) {
    const CDialSetChoice choice =
        ChooseDialSet(check, m_folders, style, language, UsersTimeLocaleName());
    for (const std::string& line : choice.lines) {
        Print(line);
    }
    return choice.set;
}

bool CSetupRun::UseDialSet(const CCheck& check, const std::string& set) {
    if (!MakeFolders(m_folders.settings)) {
        Print(_("dial set: cannot make the folder ") + m_folders.settings);
        return false;
    }
    // The plain set is copied before the pair's dials are removed, so a failed copy leaves those
    // of the former set in place.
    if (!CopyPlainSet(check, m_folders, set)) {
        Print(_("dial set: cannot copy ") + DialSetFolder(check.programFolder, set) + _(" to ") +
              m_folders.settings);
        return false;
    }
    // Dials that each picture of a pair took of the former set would stay in its place.
    RemovePairDials(check, m_folders);
    Print(_("dial set: the ") + set + _(" dial pictures are now in ") + m_folders.settings);
    return true;
}

std::optional<CDialOrigin> CSetupRun::OriginForCorner(const CCheck& check, CCorner corner,
                                                      int margin) {
    if (!check.pictureSize) {
        Print(_("corner: the picture's size is not known; see the check below"));
        return std::nullopt;
    }
    // Where the view is not known the corner is that of the whole picture: for one of 1920 x 1200
    // the area runs from 0, 0 to 1920, 1200.
    const CPixelArea area =
        check.view ? check.view->shown
                   : CPixelArea{0, 0, check.pictureSize->width, check.pictureSize->height};
    // The dial sizes are those that the check read. A check taken before UseDialSet still has the
    // former set's sizes, so take a new one before placing the dials of another size.
    const std::optional<CPoint> origin = OriginAtCorner(area, corner, margin, check.dialSizes);
    if (!origin) {
        Print(_("corner: the dials with a margin of ") + std::to_string(margin) +
              _(" do not fit in the part of the picture that the screen shows; try a smaller "
              "--margin"));
        return std::nullopt;
    }
    // Inside a picture, whose sides are 32-bit.
    return CDialOrigin{static_cast<std::int32_t>(origin->x), static_cast<std::int32_t>(origin->y)};
}

bool CSetupRun::WritePlacement(const CCheck& check, CDialOrigin origin) {
    if (!MakeFolders(m_folders.settings)) {
        Print(_("corner: cannot make the folder ") + m_folders.settings);
        return false;
    }
    const std::string path = m_folders.settings + kPlacementFileName;
    // One number a line, x first: an origin of 1500, 900 is written as "1500", a line end, "900"
    // and a line end.
    const std::string placement = std::to_string(origin.x) + "\n" + std::to_string(origin.y) + "\n";
    // Where the hold keeps everybody else from writing the file (on Windows it is the file
    // opened without sharing), the user's own placement file is let go of for its write, the
    // last change before the run that follows.
    bool written = WriteStateFile(path, placement);
    if (!written) {
        // The hold is not taken back here, and it is gone even if the second write fails. From now
        // on another run can take the placement, so nothing that relies on the hold may follow
        // without a new Check or Hold.
        Release();
        written = WriteStateFile(path, placement);
    }
    if (!written) {
        Print(_("corner: cannot write ") + path);
        return false;
    }
    Print(_("corner: ") + path + _(" puts the dials at ") + std::to_string(origin.x) + ", " +
          std::to_string(origin.y) +
          (check.view ? _(", in the part of the picture that the screen shows")
                      : _(", on the picture, since the screen is not known")));
    return true;
}

bool CSetupRun::ChooseOutput(const CCheck& check, const std::string& name) {
    // The name must match exactly. With no outputs at all none_of is true, so the choice is
    // refused then too, and the message says that the session tells of none.
    if (std::ranges::none_of(
            check.outputs, [&name](const CScreenOutput& output) { return output.name == name; })) {
        std::string names;
        for (const CScreenOutput& output : check.outputs) {
            names += (names.empty() ? "" : ", ") + output.name;
        }
        Print("output: the session has no output " + name +
              (names.empty() ? std::string("; it tells of none") : "; its outputs are " + names));
        return false;
    }
    if (!MakeFolders(m_folders.settings)) {
        Print("output: cannot make the folder " + m_folders.settings);
        return false;
    }
    const std::string path = m_folders.settings + kOutputChoiceFileName;
    if (!WriteStateFile(path, name + "\n")) {
        Print("output: cannot write " + path);
        return false;
    }
    Print("output: " + path + " puts the dials onto the picture of " + name);
    return true;
}

bool CSetupRun::RefreshConvertedCopy(const CCheck& check) {
    bool refreshed = RefreshCopy(check);
    for (const CCheck& other : check.otherPictures) {
        // RefreshCopy stands to the left of the && so that it runs even after an earlier failure;
        // the other way round, one failed copy would leave the rest with their old dials. A
        // picture that is the shown file counts as done, since the first call dealt with it.
        refreshed = (other.sameAsShown || RefreshCopy(other)) && refreshed;
    }
    return refreshed;
}

bool CSetupRun::RefreshCopy(const CCheck& check) {
    // The test for an empty data folder matters: starts_with is true for an empty prefix, so a
    // picture anywhere would pass for one of ours. Copies made in this run are passed over, as
    // they carry no dials yet.
    if (!check.wallpaper || m_folders.data.empty() ||
        !check.wallpaper->starts_with(m_folders.data) ||
        std::ranges::find(m_converted, *check.wallpaper) != m_converted.end()) {
        return true;
    }
    const std::optional<std::string> original =
        ReadStateFile(SourceRecordPath(*check.wallpaper), kMaxRecordBytes);
    // A file in the data folder without a record cannot be made again, which counts as nothing to
    // do and not as a failure.
    if (!original || original->empty()) {
        return true;
    }
    // At the copy's own size, which is the screen's that it was made for.
    const CPictureResult decoded = DecodeCopy(*original, check.facts.fit, check.pictureSize);
    if (decoded && WriteBmpStateFile(*check.wallpaper, *decoded)) {
        Print(_("convert: made ") + *check.wallpaper + _(" again from ") + *original);
        return true;
    }
    // Both a failed decode and a failed write end here, and only the decode has an error text to
    // add.
    Print(_("convert: could not make ") + *check.wallpaper + _(" again from ") + *original +
          (decoded ? std::string() : _(": ") + decoded.error()));
    return false;
}

void CSetupRun::RunProgramOnce() {
    // The run waits for the placement, which this setup lets go of only now.
    Release();
    // Waits at most 60 seconds. The placement stays let go of afterwards, until the next Check or
    // Hold.
    if (!RunProgramOnceFrom(m_strProgramFolder, kProgramTimeLimit)) {
        Print(_("calendar-dials did not end in time or could not start"));
    }
}
