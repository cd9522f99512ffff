// SPDX-License-Identifier: MIT
#include "setup/setup_check.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "app/calendar_dials_app.h"
#include "encoders/image_encoders.h"
#include "raster/bmp_reader.h"
#include "setup/blend.h"
#include "setup/picture_pixbuf.h"
#include "setup/screen_size.h"
#include "wallpaper/desktop_setting_linux.h"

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

bool IsMemberOf(gid_t group) {
    if (group == getegid()) {
        return true;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    return count >= 0 &&
           std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// What would keep the safe replacement from rewriting the wallpaper: it writes a new file
// beside the old one, gives it the old one's owner, group and permissions, and renames it over
// the old one.
void CheckReplaceable(const std::string& path, std::vector<std::string>& problems) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    struct stat status;
    if (!resolved || stat(resolved.get(), &status) != 0) {
        return;
    }
    const std::string target = resolved.get();
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    const std::string copy = " or run calendar-dials-setup --convert for a copy of your own";
    if ((status.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
        problems.push_back("the wallpaper file " + target +
                           " is read-only: make it writable (chmod u+w)" + copy);
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        problems.push_back("the wallpaper's folder " + folder +
                           " is read-only, and the new picture is written there first: "
                           "move the picture to a folder of yours," +
                           copy.substr(3));
    }
    // The superuser may give a file any owner and group.
    if (geteuid() == 0) {
        return;
    }
    if (status.st_uid != geteuid()) {
        problems.push_back("the wallpaper file " + target +
                           " belongs to another user, whose ownership a rewritten file could "
                           "not keep: copy it to a folder of yours and choose the copy," +
                           copy.substr(3));
    } else if (!IsMemberOf(status.st_gid)) {
        problems.push_back("the wallpaper file " + target + " has the group " +
                           std::to_string(status.st_gid) +
                           ", which is not one of yours, so a rewritten file could not keep "
                           "it: change its group (chgrp) to one of yours," +
                           copy.substr(3));
    }
}

std::optional<CSize> LoadedSize(IPlatform& platform, const std::string& path) {
    std::unique_ptr<IReadableFile> file = platform.OpenForReading(path);
    if (!file) {
        return std::nullopt;
    }
    const CBmpResult<CBitmap> bitmap = LoadBmp(*file);
    if (!bitmap) {
        return std::nullopt;
    }
    return CSize{bitmap->Width(), bitmap->Height()};
}

// Whether a run of the program holds the file's lock now.
bool IsLockedByAnotherRun(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return locked;
}

const char* CornerAdvice(const CPixelArea& area, const CPixelArea& strip) {
    const bool right = strip.left + strip.right > area.left + area.right;
    const bool bottom = strip.top + strip.bottom > area.top + area.bottom;
    return bottom ? (right ? "bottom-right" : "bottom-left") : (right ? "top-right" : "top-left");
}

}  // namespace

CDesktopTitle DesktopTitle(const CDesktop& desktop) {
    static constexpr struct {
        std::string_view tableName;
        const char* name;
        const char* backend;
    } kTitles[] = {
        {"Gnome", "GNOME", "GSettings"},
        {"Cinnamon", "Cinnamon", "GSettings"},
        {"Mate", "MATE", "GSettings"},
        {"Xfce", "XFCE", "xfconf"},
        {"Kde", "Plasma", "Plasma script"},
        {"Lxde", "LXDE", "pcmanfm"},
        {"Lxqt", "LXQt", "pcmanfm-qt"},
        {"Sway", "sway", "swaymsg"},
        {"Feh", "a window manager with feh", "feh"},
    };
    for (const auto& title : kTitles) {
        if (title.tableName == desktop.name) {
            return {title.name, title.backend};
        }
    }
    return {std::string(desktop.name), std::string(desktop.name)};
}

CCheck RunCheck(IPlatform& platform, const CUserFolders& folders) {
    CCheck check;
    auto line = [&check](const std::string& label, const std::string& text) {
        check.lines.push_back(label + ": " + text);
    };
    auto problem = [&check](const std::string& text) { check.problems.push_back(text); };

    CCalendarDialsApp app;
    check.programFolder = app.GetModuleDirectory(platform);
    line("program folder", check.programFolder.empty() ? "not found" : check.programFolder);
    if (check.programFolder.empty()) {
        problem("the program's own folder cannot be found: reinstall calendar-dials");
    }

    // The desktop and its setting, through the backend that the program would pick.
    check.desktop = DetectDesktop(ReadSessionSigns(), LinuxDesktops());
    if (check.desktop == nullptr) {
        const char* current = std::getenv("XDG_CURRENT_DESKTOP");
        line("desktop", std::string("none that calendar-dials knows (XDG_CURRENT_DESKTOP is \"") +
                            (current ? current : "") + "\")");
        problem(
            "no desktop that calendar-dials knows was found: run it in a GNOME, Cinnamon, MATE, "
            "XFCE, Plasma, LXDE, LXQt or sway session, or have feh paint the background so that "
            "~/.fehbg exists");
    } else {
        const CDesktopTitle title = DesktopTitle(*check.desktop);
        line("desktop", title.name + ", through " + title.backend);
        check.setting = check.desktop->createSetting();
        if (check.setting) {
            check.reading = check.setting->ReadWallpaperPath();
        }
        if (check.reading) {
            check.wallpaper = check.reading->Path();
            check.facts = check.setting->SettingFacts(*check.reading);
        }
        line("setting", check.facts.setting.empty() ? "not told" : check.facts.setting);
        line("wallpaper", check.wallpaper ? *check.wallpaper : "none");
        if (!check.wallpaper) {
            problem(
                "the desktop's setting names no picture file that can be stamped: choose a "
                "picture in the desktop's own settings, then run calendar-dials-setup again");
        }
    }

    // The picture: read as the program reads it, or else as the desktop's own loader does.
    if (check.wallpaper) {
        std::unique_ptr<IReadableFile> file = platform.OpenForReading(*check.wallpaper);
        const CBmpResult<CBitmap> bitmap =
            file ? LoadBmp(*file) : CBmpResult<CBitmap>(CBmpError::ReadFailed);
        if (bitmap) {
            check.pictureIsBmp = true;
            check.pictureFormat = "BMP";
            check.pictureSize = CSize{bitmap->Width(), bitmap->Height()};
            line("picture", "BMP, " + SizeText(*check.pictureSize) + ", " +
                                std::to_string(bitmap->Format().bitCount) + " bits a pixel");
            CheckReplaceable(*check.wallpaper, check.problems);
            const std::vector<CImageEncoder> encoders = ImageEncoders(check.programFolder);
            if (FindEncoderForPath(*check.wallpaper, platform.PathSyntax(), encoders) == nullptr) {
                problem("the wallpaper's name " + *check.wallpaper +
                        " ends in no format that the program writes: run calendar-dials-setup "
                        "--convert");
            }
        } else if (!file) {
            line("picture", "cannot be read");
            problem("the wallpaper file " + *check.wallpaper +
                    " is missing or cannot be read: choose a picture in the desktop's own "
                    "settings");
        } else if (const std::optional<CPictureInfo> info = ReadPictureInfo(*check.wallpaper)) {
            check.pictureFormat = Upper(info->format);
            check.pictureSize = info->size;
            line("picture", check.pictureFormat + ", " + SizeText(info->size));
            problem("the wallpaper is a " + check.pictureFormat +
                    " picture, and the program reads only BMP files: run calendar-dials-setup "
                    "--convert");
        } else {
            line("picture", "in no format that is known here");
            problem("the wallpaper file " + *check.wallpaper +
                    " is in no picture format that is known here: choose another picture in "
                    "the desktop's own settings");
        }
    }

    // The companion files, each from where the program would take it.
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
        CCompanionState& placement = companion(kPlacementFileName);
        // A run waits for the lock; the check only says that one holds it.
        std::optional<CHeldPlacement> held;
        if (!IsLockedByAnotherRun(placement.path)) {
            held = ReadDialOrigin(platform, check.programFolder);
        }
        if (held) {
            check.origin = held->origin;
            placement.readable = true;
            line(placement.name, whose(placement) + ", the dials at " +
                                     std::to_string(held->origin.x) + ", " +
                                     std::to_string(held->origin.y));
        } else if (IsLockedByAnotherRun(placement.path)) {
            line(placement.name, whose(placement) + ", held by a run of calendar-dials");
            problem("the placement file " + placement.path +
                    " is held by a run of calendar-dials that has not ended: wait for it, or "
                    "end it");
        } else {
            line(placement.name, whose(placement) + ", missing or unreadable");
            problem("the placement file " + placement.path +
                    " is missing or cannot be read: run calendar-dials-setup --corner "
                    "bottom-right to write one of your own");
        }
    }
    const std::optional<CDateFields> date = platform.ReadLocalDate();
    const std::string todaysDay = DayDialName(date ? DaysInMonth(date->year, date->month) : 31);
    for (const std::string& name : DialPictureNames()) {
        CCompanionState& picture = companion(name);
        picture.size = LoadedSize(platform, picture.path);
        picture.readable = picture.size.has_value();
        if (!picture.size) {
            line(name, whose(picture) + ", missing or not a BMP file");
            problem("the dial picture " + picture.path +
                    " is missing or not a BMP file that the program reads: run "
                    "calendar-dials-setup --dial-set light, or reinstall calendar-dials");
            continue;
        }
        line(name, whose(picture) + ", " + SizeText(*picture.size));
        const int dial = name == kMonthDialName ? 0 : name == kWeekdayDialName ? 2 : 1;
        if (dial != 1 || name == todaysDay) {
            check.dialSizes[dial] = *picture.size;
        }
    }

    // The screen, as far as the session and the desktop tell it.
    // A desktop that draws the picture itself tells the size it draws it in.
    if (check.facts.screenWidth > 0 && check.facts.screenHeight > 0) {
        check.screen = CSize{check.facts.screenWidth, check.facts.screenHeight};
    } else {
        check.screen = ReadScreenSize();
    }
    const std::string fit = check.facts.fitName.empty() ? "not told" : check.facts.fitName;
    line("screen", "fitting " + fit + ", size " +
                       (check.screen ? SizeText(*check.screen) : std::string("not told")));
    if (check.pictureSize && check.screen) {
        check.view = ViewOnScreen(check.facts.fit, *check.pictureSize, *check.screen);
    }

    // Where the strip falls.
    if (check.origin && check.pictureSize) {
        const CPixelArea strip = DialStrip({check.origin->x, check.origin->y}, check.dialSizes);
        const CPixelArea picture{0, 0, check.pictureSize->width, check.pictureSize->height};
        if (!picture.Contains(strip)) {
            line("dials on the picture", AreaText(strip) + ", " +
                                             (picture.Meets(strip) ? "cut off" : "off") + " the " +
                                             SizeText(*check.pictureSize) + " picture");
            problem(std::string("the dials fall ") + (picture.Meets(strip) ? "partly " : "") +
                    "off the picture: run calendar-dials-setup --corner " +
                    CornerAdvice(picture, strip));
        } else {
            line("dials on the picture", AreaText(strip));
            if (check.view) {
                const CPixelArea onScreen = OnScreen(*check.view, strip);
                const bool whole = check.view->shown.Contains(strip);
                line("dials on the screen",
                     AreaText(onScreen) + (whole ? ", shown whole" : ", cut off by the fitting"));
                if (!whole) {
                    problem("the desktop's fitting (" + fit + ") cuts the dials off the " +
                            SizeText(*check.screen) +
                            " screen: run calendar-dials-setup --corner " +
                            CornerAdvice(check.view->shown, strip));
                }
            } else {
                line("dials on the screen",
                     "not known, since the desktop or the session does not tell how the picture "
                     "is fitted to the screen");
            }
        }
    }

    CheckBlend(check, folders);

    const char* verdict = !check.problems.empty() ? "a run now would not show the dials whole"
                          : check.view
                              ? "a run now stamps the dials, and the screen shows them whole"
                              : "a run now stamps the dials whole on the picture; how the "
                                "screen shows the picture is not known";
    line("verdict", verdict);
    return check;
}
