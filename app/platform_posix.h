// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/platform.h"

// The platform of a POSIX system with a Linux desktop.
std::unique_ptr<IPlatform> CreatePosixPlatform();

// The running executable's path with every link resolved, as the system names it.
std::optional<std::string> PosixExecutablePath();

// The user's own folder for the companion files, $XDG_CONFIG_HOME/calendar-dials/ or
// ~/.config/calendar-dials/, ending in a separator; empty when neither names an absolute
// folder. The folder need not exist.
std::string PosixUserSettingsFolder();
// The user's own folder for data that the program makes, $XDG_DATA_HOME/calendar-dials/ or
// ~/.local/share/calendar-dials/, in the same way.
std::string PosixUserDataFolder();

// The folder in the user's settings folder that holds the dial pictures made for the desktop's
// picture of a style (`dark/`), ending in a separator; empty where there is no settings folder
// or the style is not a plain lower-case word.
std::string PosixStyleFolder(const std::string& settingsFolder, const std::string& style);

// The companion file's path: in the user's settings folder when a file of that name is there,
// otherwise in the program folder.
std::string PosixCompanionFile(const std::string& programFolder, const std::string& name);

// Whether taking the placement waits for a run that has it, for a minute at most, or gives up at
// once (a check that only asks whether a run is under way).
enum class CHoldWait { kBounded, kNone };

// The name of the user's placement lock in their runtime folder.
inline constexpr const char* kPlacementLockName = "calendar-dials.lock";

// Why the placement could not be taken.
enum class CHoldProblem { kCannotOpen, kHeldByAnotherRun };

// The placement file open for reading and the user's placement lock, both held until `file` is
// destroyed; or why not.
struct CPlacementHold {
    std::unique_ptr<IReadableFile> file;
    std::optional<CHoldProblem> problem;
};

// The one way to take the placement lock, which lets one pass of a user at a time past the
// placement file: calendar-dials takes it for its whole pass (through the platform's
// OpenExclusive), and calendar-dials-setup takes it here before it changes what a pass reads, so
// that neither works on a wallpaper that the other is working on.
//
// The lock is the user's own, not the file's: kPlacementLockName in $XDG_RUNTIME_DIR, whichever
// placement file is read, so that users who share the program folder's read-only placement file
// run side by side, and a user's runs keep to one at a time when the user's own placement file
// appears between two of them. The runtime folder must be the user's alone, as the base directory
// rules require: in a folder that others may write to, they could make or hold the lock. Where
// XDG_RUNTIME_DIR is unset, relative or not such a folder, or the lock file cannot be had there,
// the placement file itself is locked instead, which keeps one pass at a time among everyone who
// reads that file without a runtime folder. A file system that keeps no locks lets the run go on
// without one.
CPlacementHold PosixHoldPlacement(const std::string& path, CHoldWait wait);
