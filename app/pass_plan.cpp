// SPDX-License-Identifier: MIT
#include "app/pass_plan.h"

#include <algorithm>

std::string PlanErrorText(const CPlanError& error) {
    const std::string bmp = BmpErrorName(error.bmpError);
    switch (error.stop) {
        case CPlanStop::NoProgramFolder:
            return "the program's own folder cannot be found";
        case CPlanStop::PlacementHeld:
            return "the placement file " + error.path +
                   " is held by a run of calendar-dials that has not ended";
        case CPlanStop::PlacementUnreadable:
            return "the placement file " + error.path + " is missing or cannot be read";
        case CPlanStop::NoWallpaperSetting:
            return "the desktop's setting names no picture file";
        case CPlanStop::WallpaperUnreadable:
            return "the wallpaper file " + error.path + " is missing or cannot be read";
        case CPlanStop::WallpaperNotBmp:
            return "the wallpaper file " + error.path + " cannot be read as a BMP file: " + bmp;
        case CPlanStop::DialUnreadable:
            return "the dial picture " + error.path + " is missing or cannot be read";
        case CPlanStop::DialNotBmp:
            return "the dial picture " + error.path + " cannot be read as a BMP file: " + bmp;
        case CPlanStop::NoDate:
            return "the local date cannot be had";
    }
    return "the pass stops";
}

CPlanResult<CDialPicture> LoadDialPicture(IPlatform& platform, const std::string& path) {
    std::unique_ptr<IReadableFile> file = platform.OpenForReading(path);
    if (!file) {
        return CPlanError{CPlanStop::DialUnreadable, path};
    }
    // In its file's own format, so that a copy onto a wallpaper of that format lays down the
    // stored values as they are; the copy converts colours only where they differ.
    CBmpResult<CBitmap> picture = LoadBmp(*file);
    if (!picture) {
        return CPlanError{CPlanStop::DialNotBmp, path, picture.error()};
    }
    return CDialPicture{path, std::move(*picture)};
}

std::string DialPicturePath(IPlatform& platform, const std::string& programFolder,
                            const std::string& style, const std::string& name) {
    if (!style.empty()) {
        if (std::optional<std::string> kept = platform.StyleDialFile(style, name)) {
            return *kept;
        }
    }
    return platform.CompanionFile(programFolder, name);
}

namespace {

// A writer replaces the placement file with a new one, and the user may get a placement file of
// their own, so the file that a wait ends with may no longer be the placement: then the one
// that is now is the one to hold.
constexpr int kHoldAttempts = 8;

bool IsStillThePlacement(IPlatform& platform, const std::string& programFolder,
                         const CHeldPlacement& held) {
    // Only the program folder's file can be displaced, by one of the user's own.
    if (held.path.starts_with(programFolder) &&
        platform.CompanionFile(programFolder, kPlacementFileName) != held.path) {
        return false;
    }
    const std::optional<CFileIdentity> identity = held.file->Identity();
    if (!identity) {
        return true;
    }
    const std::unique_ptr<IReadableFile> named = platform.OpenForReading(held.path);
    const std::optional<CFileIdentity> now = named ? named->Identity() : std::nullopt;
    return now && now->device == identity->device && now->index == identity->index;
}

}  // namespace

CPlanResult<CHeldPlacement> HoldPlacement(IPlatform& platform, const std::string& programFolder) {
    if (programFolder.empty()) {
        return CPlanError{CPlanStop::NoProgramFolder};
    }
    for (int attempt = 0; attempt < kHoldAttempts; ++attempt) {
        std::optional<CHeldPlacement> held = ReadDialOrigin(platform, programFolder);
        if (!held) {
            break;
        }
        if (IsStillThePlacement(platform, programFolder, *held) || attempt + 1 == kHoldAttempts) {
            return std::move(*held);
        }
    }
    // A file that opens unheld but not held is one that another run kept past the wait.
    const std::string path = platform.CompanionFile(programFolder, kPlacementFileName);
    const bool readable = platform.OpenForReading(path) != nullptr;
    return CPlanError{readable ? CPlanStop::PlacementHeld : CPlanStop::PlacementUnreadable, path};
}

namespace {

// The steps that can stop the pass, each giving its value or why it stops.
CPlanResult<CWallpaperReading> ReadWallpaperSetting(IPlatform& platform,
                                                    const std::string& programFolder) {
    std::optional<CWallpaperReading> reading = platform.ReadWallpaperPath(programFolder);
    if (!reading) {
        return CPlanError{CPlanStop::NoWallpaperSetting};
    }
    return std::move(*reading);
}

CPlanResult<std::unique_ptr<IReadableFile>> OpenWallpaper(IPlatform& platform,
                                                          const std::string& path) {
    std::unique_ptr<IReadableFile> file = platform.OpenForReading(path);
    if (!file) {
        return CPlanError{CPlanStop::WallpaperUnreadable, path};
    }
    return file;
}

CPlanResult<CBmpLayout> ReadWallpaperHeaders(IReadableFile& file, const std::string& path) {
    CBmpResult<CBmpLayout> layout = ReadBmpLayout(file);
    if (!layout) {
        return CPlanError{CPlanStop::WallpaperNotBmp, path, layout.error()};
    }
    return std::move(*layout);
}

CPlanResult<CDateFields> ReadDate(IPlatform& platform) {
    const std::optional<CDateFields> date = platform.ReadLocalDate();
    if (!date) {
        return CPlanError{CPlanStop::NoDate};
    }
    return *date;
}

CPlanResult<CWallpaperCanvas> ReadCanvas(IPlatform& platform, const CWallpaperEncoder& encoder,
                                         IReadableFile& file, const CBmpLayout& layout,
                                         CPixelArea area, const std::string& path) {
    CBmpResult<CWallpaperCanvas> canvas =
        ReadWallpaperCanvas(platform, encoder, file, layout, area);
    if (!canvas) {
        return CPlanError{CPlanStop::WallpaperNotBmp, path, canvas.error()};
    }
    return std::move(*canvas);
}

// Puts a step's value where the plan keeps it, or its reason as the plan's stop.
template <typename T, typename TTarget>
bool Take(CPlanResult<T> result, TTarget& target, CPassPlan& plan) {
    if (!result) {
        plan.stop = result.error();
        return false;
    }
    target = std::move(*result);
    return true;
}

}  // namespace

namespace {

// The style that the backend gives the picture of a reading; empty where it tells none.
std::string StyleOf(const CWallpaperReading& reading) {
    const IDesktopSetting* backend = reading.Backend();
    return backend ? backend->SettingFacts(reading).style : std::string();
}

// The shown picture's steps up to its headers, which stop the pass; the file, for its pixels,
// where they did not.
std::unique_ptr<IReadableFile> PlanShownFile(IPlatform& platform, CPassPlan& plan) {
    if (!Take(ReadWallpaperSetting(platform, plan.programFolder), plan.reading, plan)) {
        return nullptr;
    }
    const std::string& wallpaperPath = plan.reading->Path();
    std::unique_ptr<IReadableFile> wallpaperFile;
    if (!Take(OpenWallpaper(platform, wallpaperPath), wallpaperFile, plan)) {
        return nullptr;
    }
    // Which file was read, so that the write can leave a file alone that another program has
    // put in its place or changed since.
    plan.wallpaperIdentity = wallpaperFile->Identity();
    // The pixels wait until the dials are known: they say which part of the picture the pass
    // changes.
    if (!Take(ReadWallpaperHeaders(*wallpaperFile, wallpaperPath), plan.layout, plan)) {
        return nullptr;
    }
    return wallpaperFile;
}

// The shown picture's steps from its dials on, which stop the pass.
void PlanShownDials(IPlatform& platform, CPassPlan& plan, IReadableFile& wallpaperFile) {
    const std::string& wallpaperPath = plan.reading->Path();
    auto dial = [&](CDial which, const std::string& name) {
        return Take(LoadDialPicture(platform, DialPicturePath(platform, plan.programFolder,
                                                              plan.pairStyle, name)),
                    plan.dials[static_cast<std::size_t>(which)], plan);
    };
    if (!dial(CDial::Month, kMonthDialName)) {
        return;
    }
    // The one instant of the pass: every dial shows its date, even across midnight.
    if (!Take(ReadDate(platform), plan.date, plan)) {
        return;
    }
    plan.dayCount = DaysInMonth(plan.date->year, plan.date->month);
    if (!dial(CDial::Day, DayDialName(plan.dayCount)) || !dial(CDial::Weekday, kWeekdayDialName)) {
        return;
    }
    plan.area = AreaOfDials(plan.origin.x, plan.origin.y, plan.dials[0]->bitmap,
                            plan.dials[1]->bitmap, plan.dials[2]->bitmap);
    plan.encoder.emplace(platform, plan.programFolder, wallpaperPath);
    Take(ReadCanvas(platform, *plan.encoder, wallpaperFile, *plan.layout, plan.area, wallpaperPath),
         plan.canvas, plan);
}

bool IsSameFile(const std::optional<CFileIdentity>& a, const std::optional<CFileIdentity>& b) {
    return a && b && a->device == b->device && a->index == b->index;
}

// Another picture's steps up to its pixels: each records why this picture is left alone, and
// none stops the pass.
CPairedPicture PlanOtherPicture(IPlatform& platform, const CPassPlan& plan,
                                const CWallpaperReading& reading) {
    CPairedPicture other;
    other.reading = reading;
    other.style = StyleOf(reading);
    const std::string& path = reading.Path();
    CPlanResult<std::unique_ptr<IReadableFile>> file = OpenWallpaper(platform, path);
    if (!file) {
        other.sameAsShown = path == plan.reading->Path();
        other.stop = file.error();
        return other;
    }
    other.identity = (*file)->Identity();
    // Another spelling or a link of the shown file is that file, stamped once.
    other.sameAsShown = path == plan.reading->Path() ||
                        IsSameFile(other.identity, plan.wallpaperIdentity) ||
                        std::ranges::any_of(plan.others, [&](const CPairedPicture& planned) {
                            return IsSameFile(other.identity, planned.identity);
                        });
    other.distinct = !other.sameAsShown;
    CPlanResult<CBmpLayout> layout = ReadWallpaperHeaders(**file, path);
    if (!layout) {
        other.stop = layout.error();
        return other;
    }
    other.layout = *layout;
    other.encoder.emplace(platform, plan.programFolder, path);
    other.file = std::move(*file);
    return other;
}

// Another picture's dial pictures, once the shown one's are known: the ones kept for its style
// where they are there, loaded as the shown picture's are; a dial picture that cannot be had
// leaves this picture alone.
void PlanOtherDials(IPlatform& platform, const CPassPlan& plan, CPairedPicture& other) {
    other.area = plan.area;
    if (plan.stop || other.stop || !other.distinct) {
        return;
    }
    const std::string names[3] = {kMonthDialName, DayDialName(plan.dayCount), kWeekdayDialName};
    const CBitmap* chosen[3] = {};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string path =
            DialPicturePath(platform, plan.programFolder, other.style, names[k]);
        chosen[k] = &plan.dials[k]->bitmap;
        if (path == plan.dials[k]->path) {
            continue;
        }
        CPlanResult<CDialPicture> picture = LoadDialPicture(platform, path);
        if (!picture) {
            other.stop = picture.error();
            return;
        }
        other.dials[k] = std::move(*picture);
        chosen[k] = &other.dials[k]->bitmap;
    }
    other.area = AreaOfDials(plan.origin.x, plan.origin.y, *chosen[0], *chosen[1], *chosen[2]);
}

}  // namespace

void PlanPassAt(IPlatform& platform, CDialOrigin origin, CPassPlan& plan) {
    plan.origin = origin;
    plan.stop.reset();
    plan.others.clear();
    plan.pairStyle.clear();
    std::unique_ptr<IReadableFile> wallpaperFile = PlanShownFile(platform, plan);
    if (!plan.reading) {
        return;
    }
    for (const CWallpaperReading& reading : plan.reading->Others()) {
        plan.others.push_back(PlanOtherPicture(platform, plan, reading));
    }
    // Dials laid onto one picture of a pair would show a patch of it on the other: each takes
    // the ones kept for its own style.
    if (std::ranges::any_of(plan.others,
                            [](const CPairedPicture& other) { return other.distinct; })) {
        plan.pairStyle = StyleOf(*plan.reading);
    }
    if (wallpaperFile) {
        PlanShownDials(platform, plan, *wallpaperFile);
    }
    for (CPairedPicture& other : plan.others) {
        PlanOtherDials(platform, plan, other);
    }
}

namespace {

// Copies the dials and draws the hands on a canvas of the picture's area: the other picture's
// own dial pictures where it has them, else the shown one's.
void StampCanvas(const CPassPlan& plan, CWallpaperCanvas& canvas,
                 const CPairedPicture* other = nullptr) {
    const CDialOrigin origin = plan.origin;
    for (const CDial dial : {CDial::Month, CDial::Day, CDial::Weekday}) {
        const auto k = static_cast<std::size_t>(dial);
        const CDialPicture& picture = other && other->dials[k] ? *other->dials[k] : *plan.dials[k];
        CopyDial(canvas.bitmap, picture.bitmap, origin.x, origin.y, dial, canvas.corner);
    }
    DrawHands(canvas.bitmap, origin.x, origin.y, *plan.date, plan.dayCount, canvas.corner);
}

// Another picture, read, stamped and written as the shown one was; false, with the reason kept,
// where it is left as it is.
bool StampOtherPicture(IPlatform& platform, const CPassPlan& plan, CPairedPicture& other) {
    if (other.stop || other.sameAsShown || !other.file) {
        return false;
    }
    const std::string& path = other.reading.Path();
    CPlanResult<CWallpaperCanvas> canvas =
        ReadCanvas(platform, *other.encoder, *other.file, *other.layout, other.area, path);
    other.file.reset();
    if (!canvas) {
        other.stop = canvas.error();
        return false;
    }
    StampCanvas(plan, *canvas, &other);
    return WriteWallpaperCanvas(platform, *other.encoder, *canvas, path, other.identity);
}

}  // namespace

void ApplyPlan(IPlatform& platform, CPassPlan& plan) {
    StampCanvas(plan, *plan.canvas);
    const bool written = WriteWallpaperCanvas(platform, *plan.encoder, *plan.canvas,
                                              plan.reading->Path(), plan.wallpaperIdentity);
    plan.canvas.reset();
    // The shown picture is shown before any other is touched: nothing done to another can keep
    // today's date off the screen.
    platform.ApplyWallpaper(*plan.reading);
    // Another picture is stamped only after the shown one took today's date, never in its
    // place.
    if (written) {
        for (CPairedPicture& other : plan.others) {
            StampOtherPicture(platform, plan, other);
        }
    }
    for (std::optional<CDialPicture>& dial : plan.dials) {
        dial.reset();
    }
    for (CPairedPicture& other : plan.others) {
        for (std::optional<CDialPicture>& dial : other.dials) {
            dial.reset();
        }
    }
}
