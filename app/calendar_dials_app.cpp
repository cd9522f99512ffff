// SPDX-License-Identifier: MIT
#include "app/calendar_dials_app.h"

#include <optional>

#include "app/image_writer.h"
#include "app/placement_file.h"
#include "dials/composition.h"
#include "files/path_syntax.h"
#include "raster/bmp_reader.h"

namespace {

// Loads a dial picture in its file's own format, so that a copy onto a wallpaper of that format
// lays down the stored values as they are; the copy converts colours only where they differ.
std::optional<CBitmap> LoadBitmap(IPlatform& platform, const std::string& path) {
    std::unique_ptr<IReadableFile> file = platform.OpenForReading(path);
    if (!file) {
        return std::nullopt;
    }
    CBmpResult<CBitmap> picture = LoadBmp(*file);
    if (!picture) {
        return std::nullopt;
    }
    return std::move(*picture);
}

}  // namespace

const std::string& CCalendarDialsApp::GetModuleDirectory(IPlatform& platform) {
    const std::optional<std::string> executable = platform.ExecutablePath();
    m_strModuleDir = executable ? std::string(FolderOf(*executable, platform.PathSyntax())) : "";
    return m_strModuleDir;
}

CPassOutcome CCalendarDialsApp::InitInstance(IPlatform& platform) {
    if (GetModuleDirectory(platform).empty()) {
        return CPassOutcome::Abandoned;
    }
    // Held until the pass ends, so that a second run cannot get past this point meanwhile.
    std::optional<CHeldPlacement> placement = ReadDialOrigin(platform, m_strModuleDir);
    if (!placement) {
        return CPassOutcome::Abandoned;
    }
    const CDialOrigin origin = placement->origin;

    const std::optional<CWallpaperReading> wallpaperSetting =
        platform.ReadWallpaperPath(m_strModuleDir);
    if (!wallpaperSetting) {
        return CPassOutcome::Abandoned;
    }
    const std::string& wallpaperPath = wallpaperSetting->Path();
    std::unique_ptr<IReadableFile> wallpaperFile = platform.OpenForReading(wallpaperPath);
    if (!wallpaperFile) {
        return CPassOutcome::Abandoned;
    }
    // Which file was read, so that the write can leave a file alone that another program has
    // put in its place or changed since.
    const std::optional<CFileIdentity> wallpaperIdentity = wallpaperFile->Identity();
    // The pixels wait until the dials are known: they say which part of the picture the pass
    // changes.
    const CBmpResult<CBmpLayout> layout = ReadBmpLayout(*wallpaperFile);
    if (!layout) {
        return CPassOutcome::Abandoned;
    }

    std::optional<CBitmap> month =
        LoadBitmap(platform, platform.CompanionFile(m_strModuleDir, kMonthDialName));
    if (!month) {
        return CPassOutcome::Abandoned;
    }
    // The one instant of the pass: every dial shows its date, even across midnight.
    const std::optional<CDateFields> date = platform.ReadLocalDate();
    if (!date) {
        return CPassOutcome::Abandoned;
    }
    const int dayCount = DaysInMonth(date->year, date->month);
    std::optional<CBitmap> day =
        LoadBitmap(platform, platform.CompanionFile(m_strModuleDir, DayDialName(dayCount)));
    if (!day) {
        return CPassOutcome::Abandoned;
    }
    std::optional<CBitmap> weekday =
        LoadBitmap(platform, platform.CompanionFile(m_strModuleDir, kWeekdayDialName));
    if (!weekday) {
        return CPassOutcome::Abandoned;
    }

    std::optional<CWallpaperCanvas> wallpaper =
        ReadWallpaperCanvas(platform, m_strModuleDir, *wallpaperFile, *layout, wallpaperPath,
                            AreaOfDials(origin.x, origin.y, *month, *day, *weekday));
    wallpaperFile.reset();
    if (!wallpaper) {
        return CPassOutcome::Abandoned;
    }

    // From here on the pass runs to its end whatever its steps report.
    CBitmap& canvas = wallpaper->bitmap;
    const CPoint corner = wallpaper->corner;
    CopyDial(canvas, *month, origin.x, origin.y, CDial::Month, corner);
    CopyDial(canvas, *day, origin.x, origin.y, CDial::Day, corner);
    CopyDial(canvas, *weekday, origin.x, origin.y, CDial::Weekday, corner);
    DrawHands(canvas, origin.x, origin.y, *date, dayCount, corner);
    WriteWallpaperCanvas(platform, m_strModuleDir, *wallpaper, wallpaperPath, wallpaperIdentity);
    wallpaper.reset();
    month.reset();
    day.reset();
    weekday.reset();
    platform.ApplyWallpaper(*wallpaperSetting, wallpaperPath);
    return CPassOutcome::Completed;
}
