// SPDX-License-Identifier: MIT
#include "setup/dial_set_record.h"

#include <algorithm>

#include "setup/dial_set_languages.h"
#include "setup/kept_originals.h"
#include "setup/setup_messages.h"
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

void CheckBlend(IPlatform& platform, CCheck& check, const CUserFolders& folders) {
    const bool userPictures = std::any_of(
        check.companions.begin(), check.companions.end(), [](const CCompanionState& companion) {
            return companion.name == kMonthDialName && companion.fromUser;
        });
    const CStateRecord record = ReadStateRecord(SetRecordPath(folders));
    if (!userPictures || record.empty()) {
        return;
    }
    const std::string set = FirstValue(record, "set");
    const std::string onto = FirstValue(record, "blended-onto");
    if (onto.empty()) {
        const std::string why = FirstValue(record, "plain");
        check.lines.push_back(_("blend: the plain ") + set + _(" dial pictures") +
                              (why.empty() ? std::string() : _(", since ") + why));
        return;
    }
    const std::string at = FirstValue(record, "at");
    const std::string now = check.origin ? AtText(*check.origin) : std::string();
    if (check.wallpaper != onto || at != now) {
        check.lines.push_back(_("blend: the ") + set + _(" dial pictures were laid onto ") + onto +
                              _(" at ") + ShownAt(at));
        check.problems.push_back(
            {_("the dial pictures were blended for another wallpaper or "
             "place, and would show a patch of it around the dials: run ") +
                 FixCommand({"--blend"}),
             {"--blend"}});
        return;
    }
    if (const CCheck* other = OtherStampedPicture(check)) {
        check.lines.push_back(_("blend: the ") + set + _(" dial pictures were laid onto ") + onto);
        check.problems.push_back({_("a run stamps the ") + other->style + _(" style's picture ") +
                                      *other->wallpaper +
                                      _(" too, and the dial pictures, blended for the other one, "
                                      "would show a patch of it around the dials: run ") +
                                      FixCommand({"--blend"}),
                                  {"--blend"}});
        return;
    }
    // A BMP wallpaper keeps its record of the picture under the dials, which still fits it only
    // while it is the picture that the dials were laid onto.
    if (check.pictureIsBmp && !IsOurConvertedCopy(check, folders)) {
        const COriginalOrWhy found =
            FindOriginal(platform, check, folders, ReadLastStamp(platform, check));
        const CPixelArea strip =
            !check.plan.stop ? check.plan.area
                             : AreaOfDials(check.origin->x, check.origin->y, check.dialSizes);
        if (!found.original || !found.original->Covers(strip)) {
            check.lines.push_back(_("blend: the ") + set +
                                  _(" dial pictures were laid onto another "
                                  "picture at ") +
                                  onto);
            check.problems.push_back({_("the picture ") + onto +
                                          _(" is not the one that the dial pictures were laid "
                                          "onto, and they would show a patch of that one "
                                          "around the dials: run ") +
                                          FixCommand({"--blend"}),
                                      {"--blend"}});
            return;
        }
    }
    check.lines.push_back(_("blend: the ") + set + _(" dial pictures are laid onto the wallpaper at ") +
                          ShownAt(at));
}
