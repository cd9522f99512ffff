// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "dials/date_fields.h"
#include "files/file_io.h"
#include "files/path_syntax.h"
#include "wallpaper/desktop_setting.h"

// How long OpenExclusive waits for a file that another run holds. Every user's midnight run
// starts at about the same moment, and a run holds the file for well under a second.
inline constexpr int kHoldWaitSeconds = 60;

// Everything the pass needs of the system it runs on. Implementations live in files named for
// their platform; tests drive the pass through their own.
class IPlatform {
public:
    virtual ~IPlatform() = default;

    // The full path of the running executable, as the system names it.
    virtual std::optional<std::string> ExecutablePath() = 0;
    // How the system's paths are taken apart.
    virtual CPathSyntax PathSyntax() const = 0;
    // The path that the companion file of this name is read from: the user's own copy where
    // the system keeps one per user and the user has made it, otherwise the one in the program
    // folder, which ends in a separator.
    virtual std::string CompanionFile(const std::string& programFolder,
                                      const std::string& name) = 0;

    // Where the desktop keeps a picture of its own for each style (GNOME's light and dark
    // ones), the path of the dial picture of this name that the user keeps for the picture of
    // `style`, when there is one; empty elsewhere. A system that keeps no such pictures has
    // none.
    virtual std::optional<std::string> StyleDialFile(const std::string& style,
                                                     const std::string& name) {
        (void)style;
        (void)name;
        return std::nullopt;
    }

    // The local date of the current instant, read once; empty when it cannot be determined.
    virtual std::optional<CDateFields> ReadLocalDate() = 0;

    // The path of the image that the desktop shows, with the backend that read it and what it
    // needs to show it again, read by the desktop's backend, which may be loaded from the program
    // folder; and showing the file that the reading names again, which only a reading makes
    // possible.
    virtual std::optional<CWallpaperReading> ReadWallpaperPath(
        const std::string& programFolder) = 0;
    virtual void ApplyWallpaper(const CWallpaperReading& reading) = 0;

    // A regular file for reading; never waits on a FIFO or a device.
    virtual std::unique_ptr<IReadableFile> OpenForReading(const std::string& path) = 0;
    // The same, held exclusively for as long as the object lives: while it is held, opening
    // the file this way again, in this process or another, fails, where the platform says so
    // after waiting for it for kHoldWaitSeconds. Where the file system keeps no locks, the file
    // is opened unheld. What else a hold keeps out is the platform's: a POSIX hold is the
    // user's placement lock, which holds off the same user's every such opening and no one
    // else's (PosixHoldPlacement).
    virtual std::unique_ptr<IReadableFile> OpenExclusive(const std::string& path) = 0;
    // Replaces the file at the path with what `writeContent` writes, in one step: the old
    // content stays whole unless the new content was written completely. Given `expected`,
    // what IReadableFile::Identity said of the file when it was read, nothing is written when
    // the path no longer names that file as it was then, because another program replaced or
    // changed it meanwhile.
    virtual bool ReplaceWholeFile(const std::string& path,
                                  const std::function<bool(IByteSink&)>& writeContent,
                                  const std::optional<CFileIdentity>& expected) = 0;
    // The same replacement, with new content that is the file's own first `length` bytes,
    // copied by the system, changed where `writeChanges` writes over them.
    virtual bool ReplaceWithChangedCopy(const std::string& path, std::uint64_t length,
                                        const std::function<bool(IPositionedSink&)>& writeChanges,
                                        const std::optional<CFileIdentity>& expected) = 0;
    // Whether a BMP wallpaper may be written through ReplaceWithChangedCopy, rewriting the rows
    // of the dials alone: where the system copies a file cheaply and writes BMP files with the
    // program's own BMP writer, whose layout the pass can then keep byte for byte.
    virtual bool StampsBmpFilesInPlace() const = 0;
};
