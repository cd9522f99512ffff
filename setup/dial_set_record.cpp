// SPDX-License-Identifier: MIT
#include "setup/dial_set_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "setup/dial_set_languages.h"
#include "setup/kept_originals.h"
#include "setup/setup_messages.h"
#include "setup/setup_system.h"
#include "setup/stamp_detection.h"
#include "setup/state_record.h"

namespace {

// "x y" as the user reads it.
std::string ShownAt(const std::string& at) {
    const std::size_t space = at.find(' ');
    return space == std::string::npos ? at : at.substr(0, space) + ", " + at.substr(space + 1);
}

std::string SetRecordPath(const CUserFolders& folders) {
    return folders.settings + kDialSetRecordName;
}

std::string AtText(CDialOrigin origin) {
    return std::to_string(origin.x) + " " + std::to_string(origin.y);
}

}  // namespace

// The set that the user's pictures are: the one the record names, or the one whose plain
// pictures they are to the byte.
std::optional<std::string> RecordedSet(const CUserFolders& folders) {
    const std::string recorded = FirstValue(ReadStateRecord(SetRecordPath(folders)), "set");
    return ParseDialSetName(recorded) ? std::optional<std::string>(recorded) : std::nullopt;
}

std::optional<std::string> CurrentSet(const CCheck& check, const CUserFolders& folders) {
    if (const std::optional<std::string> recorded = RecordedSet(folders)) {
        return recorded;
    }
    for (const std::string& set : DialSetNames()) {
        bool same = true;
        for (const CCompanionState& companion : check.companions) {
            if (companion.name != kPlacementFileName) {
                const std::optional<std::string> bytes =
                    ReadStateFile(companion.path, kMaxPictureFileBytes);
                same =
                    same && bytes &&
                    bytes == ReadStateFile(DialSetFolder(check.programFolder, set) + companion.name,
                                           kMaxPictureFileBytes);
            }
        }
        if (same) {
            return set;
        }
    }
    return std::nullopt;
}

bool CopyPlainSet(const CCheck& check, const CUserFolders& folders, const std::string& set) {
    for (const std::string& name : DialPictureNames()) {
        const std::optional<std::string> picture =
            ReadStateFile(DialSetFolder(check.programFolder, set) + name, kMaxPictureFileBytes);
        if (!picture || !WriteStateFile(folders.settings + name, *picture)) {
            return false;
        }
    }
    return true;
}

bool RecordPlainSet(const CUserFolders& folders, const std::string& set, const std::string& why) {
    return WriteStateFile(SetRecordPath(folders), "set=" + set + "\nplain=" + why + "\n");
}

bool RecordBlendedSet(const CUserFolders& folders, const std::string& set,
                      const std::string& wallpaper, CDialOrigin origin) {
    return IsRecordValue(wallpaper) &&
           WriteStateFile(SetRecordPath(folders), "set=" + set + "\nblended-onto=" + wallpaper +
                                                      "\nat=" + AtText(origin) + "\n");
}

bool IsBlendedSet(const CUserFolders& folders) {
    return !FirstValue(ReadStateRecord(SetRecordPath(folders)), "blended-onto").empty();
}

namespace {

bool Exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// The folder of a picture's own dial pictures, where it is one of a pair of two files and the
// setup has written them there; empty where it takes the user's folder's.
std::string OwnDialsFolder(const CUserFolders& folders, const std::string& style) {
    const std::string folder = StyleDialsFolder(folders.settings, style);
    return !folder.empty() && Exists(folder + kDialSetRecordName) ? folder : std::string();
}

// Whether the blended pictures that a picture takes fit it: made for it and the place of now,
// and for the picture that it still is there. The shown picture's lines and problems are the
// check's own; another's name its style. `own` is the folder of its own pictures, where it has
// one.
void CheckPictureBlend(IPlatform& platform, CCheck& check, const CCheck& picture,
                       const CUserFolders& folders, const std::string& own) {
    const bool shown = &picture == &check;
    const bool userPictures = std::any_of(
        picture.companions.begin(), picture.companions.end(), [](const CCompanionState& companion) {
            return companion.name == kMonthDialName && companion.fromUser;
        });
    const CStateRecord record =
        ReadStateRecord(own.empty() ? SetRecordPath(folders) : own + kDialSetRecordName);
    if (!userPictures || record.empty()) {
        return;
    }
    const std::string label =
        _("blend") + std::string(" (") + picture.style + _(" style") + ")" + _(": ");
    auto problem = [&](const std::string& text) {
        check.problems.push_back(shown ? CProblem{text, {"--blend"}}
                                       : CProblem{"in the " + picture.style + " style, " + text,
                                                  {"--blend"},
                                                  picture.style});
    };
    const std::string set = FirstValue(record, "set");
    const std::string onto = FirstValue(record, "blended-onto");
    if (onto.empty()) {
        const std::string why = FirstValue(record, "plain");
        const std::string since = why.empty() ? std::string() : _(", since ") + why;
        check.lines.push_back(shown ? _("blend: the plain ") + set + _(" dial pictures") + since
                                    : label + _("the plain ") + set + _(" dial pictures") + since);
        return;
    }
    // A picture of its own folder takes each of its pictures from there where it is there.
    for (const std::string& name : DialPictureNames()) {
        if (!own.empty() && !Exists(own + name)) {
            problem(_("the dial picture ") + own + name +
                    _(" is missing or not a BMP file that the program reads: ") + _("run ") +
                    FixCommand({"--blend"}));
            return;
        }
    }
    const std::string at = FirstValue(record, "at");
    const std::string now = check.origin ? AtText(*check.origin) : std::string();
    if (picture.wallpaper != onto || at != now) {
        if (!shown && own.empty()) {
            // The pictures of the user's folder, blended for the shown one.
            check.lines.push_back(_("blend: the ") + set + _(" dial pictures were laid onto ") + onto);
            check.problems.push_back({_("a run stamps the ") + picture.style + _(" style's picture ") +
                                          *picture.wallpaper +
                                          " too, and the dial pictures, blended for the other "
                                          "one, would show a patch of it around the dials: run " +
                                          FixCommand({"--blend"}),
                                      {"--blend"}});
            return;
        }
        check.lines.push_back((shown ? _("blend: the ") : label + _("the ")) + set +
                              _(" dial pictures were laid onto ") + onto + _(" at ") + ShownAt(at));
        problem(_("the dial pictures were blended for another wallpaper or "
                  "place, and would show a patch of it around the dials: run ") +
                FixCommand({"--blend"}));
        return;
    }
    // A BMP wallpaper keeps its record of the picture under the dials, which still fits it only
    // while it is the picture that the dials were laid onto.
    if (picture.pictureIsBmp && !IsOurConvertedCopy(picture, folders)) {
        const COriginalOrWhy found =
            FindOriginal(platform, picture, folders, ReadLastStamp(platform, picture));
        const CPixelArea strip =
            !picture.plan.stop
                ? picture.plan.area
                : AreaOfDials(picture.origin->x, picture.origin->y, picture.dialSizes);
        if (!found.original || !found.original->Covers(strip)) {
            check.lines.push_back((shown ? _("blend: the ") : label + _("the ")) + set +
                                  _(" dial pictures were laid onto another "
                                    "picture at ") +
                                  onto);
            problem(_("the picture ") + onto +
                    _(" is not the one that the dial pictures were laid "
                      "onto, and they would show a patch of that one "
                      "around the dials: run ") +
                    FixCommand({"--blend"}));
            return;
        }
    }
    check.lines.push_back((shown ? _("blend: the ") : label + _("the ")) + set +
                          _(" dial pictures are laid onto the wallpaper at ") + ShownAt(at));
}

}  // namespace

void CheckBlend(IPlatform& platform, CCheck& check, const CUserFolders& folders) {
    // Each picture of a pair of two files takes the dial pictures kept for its style, where the
    // setup has made them, else the user's folder's.
    const bool pair = !check.plan.pairStyle.empty();
    CheckPictureBlend(platform, check, check, folders,
                      pair ? OwnDialsFolder(folders, check.plan.pairStyle) : std::string());
    if (!pair) {
        return;
    }
    for (const CCheck& other : check.otherPictures) {
        if (!other.sameAsShown && other.pictureIsBmp && !other.plan.stop) {
            CheckPictureBlend(platform, check, other, folders,
                              OwnDialsFolder(folders, other.facts.style));
        }
    }
}

void RemovePairDials(const CCheck& check, const CUserFolders& folders) {
    std::vector<std::string> styles = {check.plan.pairStyle};
    for (const CCheck& other : check.otherPictures) {
        styles.push_back(other.facts.style);
    }
    for (const std::string& style : styles) {
        const std::string folder = StyleDialsFolder(folders.settings, style);
        if (folder.empty()) {
            continue;
        }
        // The record last, so that pictures left by a failure are still the setup's.
        for (const std::string& name : DialPictureNames()) {
            std::remove((folder + name).c_str());
        }
        std::remove((folder + kDialSetRecordName).c_str());
    }
}
