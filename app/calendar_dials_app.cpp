#include "app/calendar_dials_app.h"

#include <cstdio>
#include <optional>

#include "app/image_writer.h"
#include "app/placement_file.h"
#include "dials/composition.h"
#include "files/path_syntax.h"
#include "raster/bmp_reader.h"
#include "raster/drawing_format.h"

namespace {

// Loads a BMP file. `identity`, when given, learns which file that was, so that the write can
// leave a file alone that another program has put in its place or changed since.
std::optional<CBitmap> LoadBitmap(IPlatform& platform, const std::string& path,
                                  std::optional<CFileIdentity>* identity = nullptr) {
    std::unique_ptr<IReadableFile> file = platform.OpenForReading(path);
    if (!file) {
        return std::nullopt;
    }
    if (identity != nullptr) {
        *identity = file->Identity();
    }
    // Drawn on as the system's own loader would hold it, so that the dials come out the same.
    CBmpResult<CBitmap> picture = LoadBmp(*file);
    if (!picture) {
        return std::nullopt;
    }
    return ToDrawingFormat(std::move(*picture));
}

std::string DayDialName(int dayCount) {
    char name[16];
    std::snprintf(name, sizeof name, "hi%02d.bmp", dayCount);
    return name;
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

    const std::optional<std::string> wallpaperPath = platform.ReadWallpaperPath();
    if (!wallpaperPath) {
        return CPassOutcome::Abandoned;
    }
    std::optional<CFileIdentity> wallpaperIdentity;
    std::optional<CBitmap> wallpaper = LoadBitmap(platform, *wallpaperPath, &wallpaperIdentity);
    if (!wallpaper) {
        return CPassOutcome::Abandoned;
    }

    std::optional<CBitmap> month = LoadBitmap(platform, m_strModuleDir + "tuki.bmp");
    if (!month) {
        return CPassOutcome::Abandoned;
    }
    CopyDial(*wallpaper, *month, origin.x, origin.y, CDial::Month);

    // The one instant of the pass: every dial shows its date, even across midnight.
    const std::optional<CDateFields> date = platform.ReadLocalDate();
    if (!date) {
        return CPassOutcome::Abandoned;
    }
    const int dayCount = DaysInMonth(date->year, date->month);

    std::optional<CBitmap> day = LoadBitmap(platform, m_strModuleDir + DayDialName(dayCount));
    if (!day) {
        return CPassOutcome::Abandoned;
    }
    CopyDial(*wallpaper, *day, origin.x, origin.y, CDial::Day);

    std::optional<CBitmap> weekday = LoadBitmap(platform, m_strModuleDir + "yobi.bmp");
    if (!weekday) {
        return CPassOutcome::Abandoned;
    }
    CopyDial(*wallpaper, *weekday, origin.x, origin.y, CDial::Weekday);

    // From here on the pass runs to its end whatever its steps report.
    DrawHands(*wallpaper, origin.x, origin.y, *date, dayCount);
    WriteComposedImage(platform, m_strModuleDir, *wallpaper, *wallpaperPath, wallpaperIdentity);
    wallpaper.reset();
    month.reset();
    day.reset();
    weekday.reset();
    platform.ApplyWallpaper(*wallpaperPath);
    return CPassOutcome::Completed;
}
