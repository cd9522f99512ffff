// SPDX-License-Identifier: MIT
#include "setup/setup_actions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/calendar_dials_app.h"
#include "setup/blend.h"
#include "setup/dial_set_record.h"
#include "setup/kept_originals.h"
#include "setup/picture_pixbuf.h"
#include "setup/screen_copy.h"
#include "setup/setup_system.h"
#include "setup/stamp_detection.h"

namespace {

constexpr std::chrono::seconds kProgramTimeLimit{60};

// The copy's name in the data folder: the original's, ending in .bmp; another where that would
// be the original itself.
std::string CopyPathFor(const std::string& dataFolder, const std::string& original,
                        const CPathSyntax& syntax) {
    std::string name = original.substr(FileNameStart(original, syntax));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    const std::string copy = dataFolder + name + ".bmp";
    return copy == original ? dataFolder + name + ".converted.bmp" : copy;
}

std::string SizeText(CSize size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

std::function<void(const std::string&)>& PrintSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

void Print(const std::string& text) {
    if (PrintSink()) {
        PrintSink()(text);
        return;
    }
    std::fputs((text + "\n").c_str(), stdout);
}

void SetPrintSink(std::function<void(const std::string&)> sink) {
    PrintSink() = std::move(sink);
}

CSetupRun::CSetupRun() : m_pPlatform(CreateSetupPlatform()) {
    m_folders = SetupUserFolders();
    m_strProgramFolder = CCalendarDialsApp().GetModuleDirectory(*m_pPlatform);
    RemoveLeftovers(m_folders);
}

void CSetupRun::Hold() {
    Release();
    m_placement.emplace(HoldPlacement(*m_pPlatform, m_strProgramFolder));
}

void CSetupRun::Release() {
    m_placement.reset();
}

CCheck CSetupRun::Check(std::optional<CDialOrigin> at) {
    if (!m_placement) {
        Hold();
    }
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
    for (const std::string& line : outcome.lines) {
        Print(line);
    }
    return {outcome.wrote, outcome.failed};
}

bool CSetupRun::KeepPlain(const std::string& set) {
    if (!RecordPlainSet(m_folders, set, "--no-blend asked for them")) {
        Print("dial set: cannot write " + m_folders.settings + kDialSetRecordName);
        return false;
    }
    return true;
}

bool CSetupRun::Convert(const CCheck& check) {
    const bool ours = IsOurConvertedCopy(check, m_folders);
    // A BMP file needs a copy only where the check names one: one that the program cannot
    // rewrite, or that the screen shows at another size than its own.
    const bool copyNamed = std::ranges::any_of(check.problems, [](const CProblem& problem) {
        return !problem.fix.empty() && problem.fix.front() == "--convert";
    });
    if (check.pictureIsBmp && !copyNamed) {
        Print(ours ? "convert: the wallpaper is a copy at the screen's size already; nothing to "
                     "convert"
                   : "convert: the wallpaper is a BMP file already; nothing to convert");
        return true;
    }
    if (!check.reading || check.reading->Backend() == nullptr || !check.pictureSize) {
        Print("convert: there is no picture to convert; see the check below");
        return false;
    }
    if (!IsWithinPictureBound(*check.pictureSize)) {
        Print("convert: the picture is " + SizeText(*check.pictureSize) +
              ", and the setup "
              "converts pictures of up to " +
              std::to_string(kMaxPictureSide) + " pixels a side; choose a smaller picture");
        return false;
    }
    if (!MakeFolders(m_folders.data)) {
        Print("convert: cannot make the folder " + m_folders.data);
        return false;
    }
    // A copy of our own is made again from its original, in its own place.
    std::string original = *check.wallpaper;
    if (ours) {
        const std::optional<std::string> recorded =
            ReadStateFile(SourceRecordPath(original), kMaxRecordBytes);
        if (!recorded || recorded->empty()) {
            Print("convert: the record of the original of " + original +
                  " cannot be read; choose the original in the desktop's own settings");
            return false;
        }
        original = *recorded;
    }
    const std::string copy =
        ours ? *check.wallpaper : CopyPathFor(m_folders.data, original, m_pPlatform->PathSyntax());
    if (check.pictureIsBmp && !ours) {
        const std::optional<std::string> restored = RestoreStampedBmp(check, copy);
        if (!restored) {
            return false;
        }
        original = *restored;
    }
    const bool knowsScreen = check.screen && check.facts.fit != CFitMode::Unknown;
    const std::optional<CBitmap> decoded = DecodeCopy(original, check.facts.fit, check.screen);
    if (!decoded) {
        Print("convert: cannot decode " + original +
              (knowsScreen ? " at the size that the " + SizeText(*check.screen) + " screen shows it"
                           : std::string()) +
              "; nothing was written");
        return false;
    }
    // The record first: a copy without it would never be made again from its original.
    const std::string source = SourceRecordPath(copy);
    const std::optional<std::string> formerSource = ReadStateFile(source, kMaxRecordBytes);
    if (!WriteStateFile(source, original)) {
        Print("convert: cannot write " + source + "; nothing was written");
        return false;
    }
    if (!WriteBmpStateFile(copy, *decoded)) {
        // The record goes back to what it was, or goes.
        if (formerSource) {
            WriteStateFile(source, *formerSource);
        } else {
            std::remove(source.c_str());
        }
        Print("convert: cannot write " + copy + "; nothing was changed");
        return false;
    }
    Print("convert: wrote " + copy + " from " + original + ", " +
          (knowsScreen ? SizeText(*check.screen) + " as the screen shows it"
                       : "at the picture's own size, since the screen's size or its fitting is "
                         "not known"));
    IDesktopSetting& backend = *check.reading->Backend();
    if (!backend.SetWallpaperPath(*check.reading, copy)) {
        Print("convert: the desktop's setting could not be pointed at the copy; choose " + copy +
              " in the desktop's own settings");
        return false;
    }
    const std::string line = backend.ConfigurationLine(*check.reading, copy);
    if (line.empty()) {
        Print("convert: the desktop's setting now names " + copy);
    } else {
        // calendar-dials reads the configuration, which names the original until then.
        Print("convert: the running session shows " + copy +
              "; to keep it, and for calendar-dials to stamp it, put this line into the "
              "desktop's configuration in place of the one that names " +
              original + ", then have the desktop load it again:");
        Print(line);
    }
    m_bConverted = true;
    return true;
}

std::optional<std::string> CSetupRun::RestoreStampedBmp(const CCheck& check,
                                                        const std::string& copy) {
    const COriginalOrWhy found =
        FindOriginal(*m_pPlatform, check, m_folders, ReadLastStamp(*m_pPlatform, check));
    if (!found.original || found.original->Places().empty()) {
        return *check.wallpaper;
    }
    const CBitmap& stamped = found.original->Wallpaper();
    const std::optional<CBitmap> restored =
        found.original->Under({0, 0, stamped.Width(), stamped.Height()});
    if (!restored) {
        Print("convert: " + *check.wallpaper +
              " holds dials that a run stamped before the setup kept the pixels under them, "
              "and the copy shows them too; for a copy without them choose a copy of the "
              "picture that was never stamped");
        return *check.wallpaper;
    }
    // The copy is made again from the picture without the dials, which the wallpaper no
    // longer is.
    const std::string path = copy + kRestoredOriginalSuffix;
    if (!WriteBmpStateFile(path, *restored)) {
        Print("convert: cannot write " + path + "; nothing was changed");
        return std::nullopt;
    }
    Print("convert: " + path + " holds " + *check.wallpaper + " without the dials stamped on it");
    return path;
}

bool CSetupRun::UseDialSet(const CCheck& check, const std::string& set) {
    if (!MakeFolders(m_folders.settings)) {
        Print("dial set: cannot make the folder " + m_folders.settings);
        return false;
    }
    if (!CopyPlainSet(check, m_folders, set)) {
        Print("dial set: cannot copy " + DialSetFolder(check.programFolder, set) + " to " +
              m_folders.settings);
        return false;
    }
    Print("dial set: the " + set + " dial pictures are now in " + m_folders.settings);
    return true;
}

std::optional<CDialOrigin> CSetupRun::OriginForCorner(const CCheck& check, CCorner corner,
                                                      int margin) {
    if (!check.pictureSize) {
        Print("corner: the picture's size is not known; see the check below");
        return std::nullopt;
    }
    const CPixelArea area =
        check.view ? check.view->shown
                   : CPixelArea{0, 0, check.pictureSize->width, check.pictureSize->height};
    const std::optional<CPoint> origin = OriginAtCorner(area, corner, margin, check.dialSizes);
    if (!origin) {
        Print("corner: the dials with a margin of " + std::to_string(margin) +
              " do not fit in the part of the picture that the screen shows; try a smaller "
              "--margin");
        return std::nullopt;
    }
    // Inside a picture, whose sides are 32-bit.
    return CDialOrigin{static_cast<std::int32_t>(origin->x), static_cast<std::int32_t>(origin->y)};
}

bool CSetupRun::WritePlacement(const CCheck& check, CDialOrigin origin) {
    if (!MakeFolders(m_folders.settings)) {
        Print("corner: cannot make the folder " + m_folders.settings);
        return false;
    }
    const std::string path = m_folders.settings + kPlacementFileName;
    const std::string placement = std::to_string(origin.x) + "\n" + std::to_string(origin.y) + "\n";
    // Where the hold keeps everybody else from writing the file (on Windows it is the file
    // opened without sharing), the user's own placement file is let go of for its write, the
    // last change before the run that follows.
    bool written = WriteStateFile(path, placement);
    if (!written) {
        Release();
        written = WriteStateFile(path, placement);
    }
    if (!written) {
        Print("corner: cannot write " + path);
        return false;
    }
    Print("corner: " + path + " puts the dials at " + std::to_string(origin.x) + ", " +
          std::to_string(origin.y) +
          (check.view ? ", in the part of the picture that the screen shows"
                      : ", on the picture, since the screen is not known"));
    return true;
}

bool CSetupRun::RefreshConvertedCopy(const CCheck& check) {
    if (m_bConverted || !check.wallpaper || m_folders.data.empty() ||
        !check.wallpaper->starts_with(m_folders.data)) {
        return true;
    }
    const std::optional<std::string> original =
        ReadStateFile(SourceRecordPath(*check.wallpaper), kMaxRecordBytes);
    if (!original || original->empty()) {
        return true;
    }
    // At the copy's own size, which is the screen's that it was made for.
    const std::optional<CBitmap> decoded =
        DecodeCopy(*original, check.facts.fit, check.pictureSize);
    if (decoded && WriteBmpStateFile(*check.wallpaper, *decoded)) {
        Print("convert: made " + *check.wallpaper + " again from " + *original);
        return true;
    }
    Print("convert: could not make " + *check.wallpaper + " again from " + *original);
    return false;
}

void CSetupRun::RunProgramOnce() {
    // The run waits for the placement, which this setup lets go of only now.
    Release();
    if (!RunProgramOnceFrom(m_strProgramFolder, kProgramTimeLimit)) {
        Print("calendar-dials did not end in time or could not start");
    }
}
