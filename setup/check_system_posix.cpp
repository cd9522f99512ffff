// SPDX-License-Identifier: MIT
#include "setup/check_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "setup/setup_messages.h"
#include "wallpaper/desktop_setting_linux.h"

// Answers the check's questions on a POSIX system: which desktop the session runs, what to tell
// the user where none is known, and whether the wallpaper file could be replaced. The desktop
// answers draw on the table from LinuxDesktops, so a new row there shows up in both the detection
// and the advice. CheckReplaceable changes nothing on disk; it reads modes, owner and group and
// appends a problem for what would stand in the way.
const char* const kSetupCommand = "calendar-dials-setup";

namespace {

// The effective group is compared first because POSIX lets getgroups leave it out of its list. A
// failed call counts as not being a member.
bool IsMemberOf(gid_t group) {
    if (group == getegid()) {
        return true;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    return count >= 0 &&
           std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

}  // namespace

const CDesktop* SessionDesktop() {
    return DetectDesktop(ReadSessionSigns(), LinuxDesktops());
}

std::string NoDesktopFound() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    return std::string(_("none that calendar-dials knows (XDG_CURRENT_DESKTOP is \"")) +
           (current ? current : "") + "\")";
}

// From the program's own table: "run it in a GNOME, ... or sway session, or have feh paint ...".
std::string HowToGetADesktop() {
    std::vector<std::string_view> sessions;
    std::string others;
    for (const CDesktop& desktop : LinuxDesktops()) {
        // A row with session names is listed as a session, and one without them adds its own
        // advice, if it has some, after the list.
        if (!desktop.names.empty()) {
            sessions.push_back(desktop.title);
        } else if (!desktop.howToGetIt.empty()) {
            others += _(", or ") + std::string(desktop.howToGetIt);
        }
    }
    std::string text = _("run it in a");
    for (std::size_t index = 0; index < sessions.size(); ++index) {
        // Three sessions A, B and C read " A, B or C", and two read " A or B".
        text += index == 0 ? " " : index + 1 == sessions.size() ? _(" or ") : ", ";
        text += sessions[index];
    }
    return text + _(" session") + others;
}

// The replacement writes a new file beside the old one, gives it the old one's owner, group and
// permissions, and renames it over the old one.
void CheckReplaceable(const std::string& path, std::vector<CProblem>& problems) {
    // Links are followed to the real file, so the folder tested below is the one that holds it,
    // not the one that holds the link. The buffer comes from malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    struct stat status;
    if (!resolved || stat(resolved.get(), &status) != 0) {
        return;
    }
    const std::string target = resolved.get();
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    const std::vector<std::string> convert = {"--convert"};
    const std::string copy = _(" or run ") + FixCommand(convert) + _(" for a copy of your own");
    const std::string runForCopy = _(" run ") + FixCommand(convert) + _(" for a copy of your own");
    // The mode bits are tested as well because access grants the superuser writing even where no
    // write bit is set.
    if ((status.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
        problems.push_back(
            {_("the wallpaper file ") + target + _(" is read-only: make it writable (chmod u+w)") + copy,
             convert});
    }
    // Making and renaming a file in a folder needs both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        problems.push_back({_("the wallpaper's folder ") + folder +
                                _(" is read-only, and the new picture is written there first: "
                                "move the picture to a folder of yours,") +
                                runForCopy,
                            convert});
    }
    // The superuser may give a file any owner and group.
    if (geteuid() == 0) {
        return;
    }
    // Only one of these two is told: for a file of another user, the advice to copy it also
    // settles the group.
    if (status.st_uid != geteuid()) {
        problems.push_back({_("the wallpaper file ") + target +
                                _(" belongs to another user, whose ownership a rewritten file "
                                "could not keep: copy it to a folder of yours and choose the "
                                "copy,") +
                                runForCopy,
                            convert});
    } else if (!IsMemberOf(status.st_gid)) {
        problems.push_back({_("the wallpaper file ") + target + _(" has the group ") +
                                std::to_string(status.st_gid) +
                                _(", which is not one of yours, so a rewritten file could not "
                                "keep it: change its group (chgrp) to one of yours,") +
                                runForCopy,
                            convert});
    }
}

bool IsOtherThanFolder(const std::string& folder) {
    struct stat status;
    // The separator is cut off because stat fails on "name/" when name is a plain file, which
    // would then look absent. An empty name or a path that does not exist gives false.
    return !folder.empty() && stat(folder.substr(0, folder.size() - 1).c_str(), &status) == 0 &&
           !S_ISDIR(status.st_mode);
}
