// SPDX-License-Identifier: MIT
// calendar-dials-setup: tells the user whether a run of calendar-dials would show its dials, and
// why not, and sets the user's own placement, dial set and wallpaper copy up for it.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/calendar_dials_app.h"
#include "app/pass_plan.h"
#include "app/platform_posix.h"
#include "files/process_posix.h"
#include "setup/blend.h"
#include "setup/picture_pixbuf.h"
#include "setup/setup_check.h"
#include "setup/user_file.h"

namespace {

constexpr const char* kUsage =
    "Usage: calendar-dials-setup [--convert] [--corner CORNER [--margin N]] [--dial-set SET]\n"
    "                            [--blend | --no-blend]\n"
    "       calendar-dials-setup --help | --version\n";

constexpr const char* kHelp =
    "Without an option, checks what a run of calendar-dials would do now, writing nothing:\n"
    "the desktop and its setting, the wallpaper, the companion files, and where the dials fall\n"
    "on the picture and on the screen. Exit status 0 when a run now would stamp dials that the\n"
    "screen shows whole; 1, with one line per problem saying what to do, otherwise.\n"
    "\n"
    "  --convert          write a BMP copy of a wallpaper in another format into\n"
    "                     $XDG_DATA_HOME/calendar-dials/ and have the desktop show the copy\n"
    "  --corner CORNER    put the dials into a corner of the part of the picture that the\n"
    "                     screen shows: top-left, top-right, bottom-left or bottom-right\n"
    "  --margin N         their distance from that corner in the picture's pixels (40)\n"
    "  --dial-set SET     use the light or the dark dial pictures\n"
    "  --blend            lay the round dials onto the wallpaper's own picture, so that no\n"
    "                     tile shows around them; --convert, --corner and --dial-set do so\n"
    "                     unless --no-blend is given\n"
    "  --no-blend         with --dial-set, copy the set's pictures with their tiles; else\n"
    "                     leave the dial pictures as they are\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "\n"
    "The placement file and the dial pictures go into $XDG_CONFIG_HOME/calendar-dials/\n"
    "(~/.config/calendar-dials/), where calendar-dials takes them before the program folder's.\n"
    "After a change calendar-dials runs once, and the check tells the outcome.\n";

constexpr std::chrono::seconds kProgramTimeLimit{60};
constexpr int kMaxMargin = 100000;

struct COptions {
    bool convert = false;
    std::optional<CCorner> corner;
    std::optional<int> margin;
    std::optional<std::string> dialSet;
    bool blend = false;
    bool noBlend = false;
};

int UsageError(const std::string& message) {
    std::fprintf(stderr, "calendar-dials-setup: %s\n%s", message.c_str(), kUsage);
    return 2;
}

std::optional<CCorner> ParseCorner(std::string_view text) {
    if (text == "top-left")
        return CCorner::TopLeft;
    if (text == "top-right")
        return CCorner::TopRight;
    if (text == "bottom-left")
        return CCorner::BottomLeft;
    if (text == "bottom-right")
        return CCorner::BottomRight;
    return std::nullopt;
}

std::optional<int> ParseMargin(const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int value = std::atoi(text.c_str());
    return value <= kMaxMargin ? std::optional<int>(value) : std::nullopt;
}

void Print(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
}

// Prints the check and tells its outcome as the exit status.
int Report(const CCheck& check) {
    for (const std::string& line : check.lines) {
        Print(line);
    }
    for (const std::string& problem : check.problems) {
        Print("problem: " + problem);
    }
    return check.problems.empty() ? 0 : 1;
}

bool MakeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return text;
}

// A converted copy remembers its original beside it, so that moved dials can start again
// from a clean picture.
std::string SourceRecord(const std::string& copy) {
    return copy + ".source";
}

std::string CopyNameFor(const std::string& original) {
    std::string name = original.substr(original.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name + ".bmp";
}

class CSetupRun {
public:
    CSetupRun() : m_pPlatform(CreatePosixPlatform()) {
        m_folders = {PosixUserSettingsFolder(), PosixUserDataFolder()};
        m_strProgramFolder = CCalendarDialsApp().GetModuleDirectory(*m_pPlatform);
    }

    // Takes the placement as a run of the program does, waiting for one that holds it, and
    // keeps it until Release: no run stamps meanwhile.
    void Hold() { m_placement.emplace(HoldPlacement(*m_pPlatform, m_strProgramFolder)); }
    void Release() { m_placement.reset(); }

    // The check with the placement held, or at another origin that this setup is about to write.
    CCheck Check(std::optional<CDialOrigin> at = std::nullopt) {
        if (!m_placement) {
            Hold();
        }
        const CPlanResult<CDialOrigin> origin =
            at ? CPlanResult<CDialOrigin>(*at)
               : *m_placement ? CPlanResult<CDialOrigin>((*m_placement)->origin)
                              : CPlanResult<CDialOrigin>(m_placement->error());
        return RunCheck(*m_pPlatform, m_folders, m_strProgramFolder, origin);
    }

    CLastStamp LastStamp(const CCheck& check) { return ReadLastStamp(*m_pPlatform, check); }

    bool Blend(const CCheck& check, const CLastStamp& last, const std::optional<std::string>& set) {
        const CBlendOutcome outcome = BlendDialSet(check, m_folders, last, set);
        for (const std::string& line : outcome.lines) {
            Print(line);
        }
        return outcome.wrote;
    }

    void KeepPlain(const std::string& set) {
        RecordPlainSet(m_folders, set, "--no-blend asked for them");
    }

    bool Convert(CCheck& check) {
        if (check.pictureIsBmp) {
            Print("convert: the wallpaper is a BMP file already; nothing to convert");
            return true;
        }
        if (!check.reading || check.reading->Backend() == nullptr || !check.pictureSize) {
            Print("convert: there is no picture to convert; see the check below");
            return false;
        }
        if (m_folders.data.empty() || !MakeFolders(m_folders.data)) {
            Print("convert: cannot make the folder " + m_folders.data);
            return false;
        }
        const std::string original = *check.wallpaper;
        const std::string copy = m_folders.data + CopyNameFor(original);
        if (!ConvertToBmp(original, copy) || !WriteFileAtomically(SourceRecord(copy), original)) {
            Print("convert: cannot write " + copy);
            return false;
        }
        Print("convert: wrote " + copy + " from " + original);
        IDesktopSetting& backend = *check.reading->Backend();
        if (!backend.SetWallpaperPath(*check.reading, copy)) {
            Print("convert: the desktop's setting could not be pointed at the copy; choose " +
                  copy + " in the desktop's own settings");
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

    bool UseDialSet(const CCheck& check, const std::string& set) {
        const std::string from = check.programFolder + "dial-sets/" + set + "/";
        if (m_folders.settings.empty() || !MakeFolders(m_folders.settings)) {
            Print("dial set: cannot make the folder " + m_folders.settings);
            return false;
        }
        for (const std::string& name : DialPictureNames()) {
            const std::optional<std::string> picture = ReadSmallFile(from + name);
            if (!picture || !WriteFileAtomically(m_folders.settings + name, *picture)) {
                Print("dial set: cannot copy " + from + name + " to " + m_folders.settings);
                return false;
            }
        }
        Print("dial set: the " + set + " dial pictures are now in " + m_folders.settings);
        return true;
    }

    // Where the dials go for the corner, or empty, told why, when they do not fit.
    std::optional<CDialOrigin> OriginForCorner(const CCheck& check, CCorner corner, int margin) {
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
        return CDialOrigin{origin->x, origin->y};
    }

    // Written last, once what the dials need at their new place is in place: a run that takes
    // the new placement finds the pictures made for it.
    bool WritePlacement(const CCheck& check, CDialOrigin origin) {
        if (m_folders.settings.empty() || !MakeFolders(m_folders.settings)) {
            Print("corner: cannot make the folder " + m_folders.settings);
            return false;
        }
        const std::string path = m_folders.settings + kPlacementFileName;
        if (!WriteFileAtomically(
                path, std::to_string(origin.x) + "\n" + std::to_string(origin.y) + "\n")) {
            Print("corner: cannot write " + path);
            return false;
        }
        Print("corner: " + path + " puts the dials at " + std::to_string(origin.x) + ", " +
              std::to_string(origin.y) +
              (check.view ? ", in the part of the picture that the screen shows"
                          : ", on the picture, since the screen is not known"));
        return true;
    }

    // A copy of our own was stamped before: it is made again from its original first, so
    // that dials moved elsewhere leave none behind.
    void RefreshConvertedCopy(const CCheck& check) {
        if (m_bConverted || !check.wallpaper || m_folders.data.empty() ||
            !check.wallpaper->starts_with(m_folders.data)) {
            return;
        }
        const std::optional<std::string> original = ReadSmallFile(SourceRecord(*check.wallpaper));
        if (!original || original->empty()) {
            return;
        }
        if (ConvertToBmp(*original, *check.wallpaper)) {
            Print("convert: made " + *check.wallpaper + " again from " + *original);
        } else {
            Print("convert: could not make " + *check.wallpaper + " again from " + *original);
        }
    }

    void RunProgramOnce(const CCheck& check) {
        const std::string program = check.programFolder + "calendar-dials";
        Print("running " + program);
        if (!RunProgram({program}, kProgramTimeLimit)) {
            Print("calendar-dials did not end in time or could not start");
        }
    }

private:
    std::unique_ptr<IPlatform> m_pPlatform;
    CUserFolders m_folders;
    std::string m_strProgramFolder;
    std::optional<CPlanResult<CHeldPlacement>> m_placement;
    bool m_bConverted = false;
};

}  // namespace

int main(int argc, char** argv) {
    COptions options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        auto value = [&](const char* option) -> std::optional<std::string> {
            if (index + 1 >= argc) {
                return std::nullopt;
            }
            (void)option;
            return std::string(argv[++index]);
        };
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs("\n", stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::fputs("calendar-dials-setup " CALENDAR_DIALS_VERSION "\n", stdout);
            return 0;
        }
        if (argument == "--convert") {
            options.convert = true;
        } else if (argument == "--corner") {
            const std::optional<std::string> text = value("--corner");
            options.corner = text ? ParseCorner(*text) : std::nullopt;
            if (!options.corner) {
                return UsageError(
                    "--corner takes top-left, top-right, bottom-left or bottom-right");
            }
        } else if (argument == "--margin") {
            const std::optional<std::string> text = value("--margin");
            options.margin = text ? ParseMargin(*text) : std::nullopt;
            if (!options.margin) {
                return UsageError("--margin takes a whole number of pixels from 0 to " +
                                  std::to_string(kMaxMargin));
            }
        } else if (argument == "--blend") {
            options.blend = true;
        } else if (argument == "--no-blend") {
            options.noBlend = true;
        } else if (argument == "--dial-set") {
            options.dialSet = value("--dial-set");
            if (options.dialSet != "light" && options.dialSet != "dark") {
                return UsageError("--dial-set takes light or dark");
            }
        } else {
            return UsageError("unknown argument " + argument);
        }
    }
    if (options.margin && !options.corner) {
        return UsageError("--margin goes with --corner");
    }
    if (options.blend && options.noBlend) {
        return UsageError("--blend and --no-blend exclude each other");
    }
    const bool changes = options.convert || options.corner || options.dialSet;
    if (options.noBlend && !changes) {
        return UsageError("--no-blend goes with --convert, --corner or --dial-set");
    }
    const bool blend = options.blend || (changes && !options.noBlend);

    CSetupRun run;
    CCheck check = run.Check();
    if (!changes && !blend) {
        return Report(check);
    }

    // What the last run stamped, known before anything changes, tells whether the wallpaper
    // still shows its own picture there.
    const CLastStamp last = blend ? run.LastStamp(check) : CLastStamp{};
    bool changed = false;
    if (options.convert) {
        changed = run.Convert(check) || changed;
        check = run.Check();
    }
    if (options.dialSet) {
        changed = run.UseDialSet(check, *options.dialSet) || changed;
        if (options.noBlend) {
            run.KeepPlain(*options.dialSet);
        }
        check = run.Check();
    }
    std::optional<CDialOrigin> moved;
    if (options.corner) {
        moved = run.OriginForCorner(check, *options.corner, options.margin.value_or(40));
        if (moved) {
            check = run.Check(moved);
        }
    }
    if (blend) {
        changed = run.Blend(check, last, options.dialSet) || changed;
    }
    if (moved) {
        changed = run.WritePlacement(check, *moved) || changed;
    }
    if (changed) {
        run.RefreshConvertedCopy(check);
        // The run waits for the placement, which this setup lets go of only now.
        run.Release();
        run.RunProgramOnce(check);
        check = run.Check();
    }
    return Report(check);
}
