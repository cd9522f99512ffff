// SPDX-License-Identifier: MIT
#include "files/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "files/file_identity_posix.h"

namespace {

// The temporary file of "name" is ".name" followed by this and mkostemp's six characters.
constexpr std::string_view kTemporaryTag = ".calendar-dials-";
constexpr std::size_t kUniqueLength = 6;

class CDescriptorSink final : public IByteSink {
public:
    explicit CDescriptorSink(int fd) : m_fd(fd) {}

    bool Write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
        return true;
    }

private:
    int m_fd;
};

std::optional<std::string> ResolvedPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

// A read-only file stays read-only even for a user whom the system would let write it anyway,
// and so does a folder whose permissions let no one add or remove names in it: the replacement
// is a new name in the folder and the removal of the old one.
bool MayReplace(const std::string& path, const struct stat& status, const std::string& folder) {
    struct stat folderStatus;
    return S_ISREG(status.st_mode) && (status.st_mode & 0222) != 0 &&
           faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 &&
           stat(folder.c_str(), &folderStatus) == 0 && (folderStatus.st_mode & 0222) != 0 &&
           faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool IsUnchanged(const std::string& path, const std::optional<CFileIdentity>& expected) {
    return !expected || IdentityOfPath(path) == expected;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsTemporaryName(std::string_view entry, std::string_view prefix) {
    return entry.size() == prefix.size() + kUniqueLength && entry.starts_with(prefix) &&
           std::ranges::all_of(entry.substr(prefix.size()), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

// Whether the name is that of a temporary file of any file: "." and a name, the tag and the
// six characters.
bool IsAnyTemporaryName(std::string_view entry) {
    if (entry.size() < 1 + kTemporaryTag.size() + kUniqueLength || !entry.starts_with('.')) {
        return false;
    }
    const std::string_view head = entry.substr(0, entry.size() - kUniqueLength);
    return head.ends_with(kTemporaryTag) && IsTemporaryName(entry, head);
}

// Removes the temporary files that killed writes of the same file left in its folder, or those
// of every file where the prefix is empty. Only a regular file whose lock can be taken is
// removed, and only while its name still leads to the file that was locked: the lock proves
// that its writer is gone.
void RemoveAbandonedTemporaries(const std::string& folder, std::string_view prefix) {
    struct CCloseFolder {
        void operator()(DIR* folderStream) const { closedir(folderStream); }
    };
    const std::unique_ptr<DIR, CCloseFolder> listing(opendir(folder.c_str()));
    if (!listing) {
        return;
    }
    const int folderFd = dirfd(listing.get());
    while (const dirent* entry = readdir(listing.get())) {
        const char* name = entry->d_name;
        struct stat named;
        if (!(prefix.empty() ? IsAnyTemporaryName(name) : IsTemporaryName(name, prefix)) ||
            fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
            continue;
        }
        const int fd =
            openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened;
        struct stat stillNamed;
        if (fstat(fd, &opened) == 0 && SameFile(opened, named) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(folderFd, name, &stillNamed, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(stillNamed, opened)) {
            // Removed while the lock is held, so that no writer can take this file for its own.
            unlinkat(folderFd, name, 0);
        }
        close(fd);
    }
}

// Creates the temporary file and locks it at once. A cleanup may take a file in the moment
// between its creation and its lock; then another name is tried.
int CreateLockedTemporary(const std::string& pattern, std::string& temporary) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        temporary = pattern;
        const int fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        // A file system without locks has no cleanup that could take the file either.
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        struct stat opened;
        struct stat named;
        if (locked && fstat(fd, &opened) == 0 && lstat(temporary.c_str(), &named) == 0 &&
            SameFile(opened, named)) {
            return fd;
        }
        // The name is the cleanup's to remove, or already gone.
        close(fd);
    }
    return -1;
}

// The start of the temporary names of the file "name" in the folder: ".name" and the tag, to
// which mkostemp adds its six characters. A name too long for that within the file system's
// limit on a name is cut short, at the start of a UTF-8 character, so that a name of the
// longest kind still has a temporary file; the cleanup goes by the same start. Empty when the
// limit leaves no room even for the tag.
std::string TemporaryPrefix(const std::string& folder, const std::string& name) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    const std::size_t added = 1 + kTemporaryTag.size() + kUniqueLength;
    if (nameMax < added) {
        return "";
    }
    std::size_t kept = std::min(name.size(), nameMax - added);
    while (kept > 0 && kept < name.size() &&
           (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) {
        --kept;
    }
    return "." + name.substr(0, kept) + std::string(kTemporaryTag);
}

// The mode for a new file that has the old one's owner but not its group, which the user could
// not give it (the user is not in that group): its group gets no more than everyone else had,
// everyone else and the owner keep theirs, and the set-group bit goes. No one gains access.
mode_t ModeWithoutTheGroup(mode_t mode) {
    const mode_t group = mode & 0070 & ((mode & 0007) << 3);
    return (mode & 07707 & ~static_cast<mode_t>(S_ISGID)) | group;
}

// Gives the temporary file the owner, group and mode of the file that it replaces, where the
// system allows it. A file whose owner cannot be kept is not replaced; one whose group alone
// cannot be kept is, with the group that the new file got and the mode above.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
    mode_t mode = old.st_mode & 07777;
    struct stat created;
    if (fstat(fd, &created) != 0) {
        return false;
    }
    // The owner before the mode: changing it may clear set-id bits that the mode restores.
    if ((created.st_uid != old.st_uid || created.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM || created.st_uid != old.st_uid) {
            return false;
        }
        mode = ModeWithoutTheGroup(mode);
    }
    return fchmod(fd, mode) == 0;
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Fills the temporary file `fd` of the file `target`; false when it could not.
using CFill = std::function<bool(int fd, const std::string& target)>;

bool WriteThroughTemporary(const std::string& folder, const std::string& prefix,
                           const std::string& target, const std::function<bool(int fd)>& fill,
                           const std::function<bool()>& stillWanted);

bool ReplaceThroughTemporary(const std::string& path, const CFill& fill,
                             const std::optional<CFileIdentity>& expected) {
    const std::optional<std::string> target = ResolvedPath(path);
    struct stat status;
    if (!target || stat(target->c_str(), &status) != 0) {
        return false;
    }
    const std::size_t slash = target->rfind('/');
    const std::string folder = target->substr(0, slash + 1);
    const std::string prefix = TemporaryPrefix(folder, target->substr(slash + 1));
    if (prefix.empty()) {
        return false;
    }
    RemoveAbandonedTemporaries(folder, prefix);
    if (!MayReplace(*target, status, folder) || !IsUnchanged(*target, expected)) {
        return false;
    }
    return WriteThroughTemporary(
        folder, prefix, *target,
        // The content first, while the file is the user's alone: a write clears set-id bits
        // that the mode then restores.
        [&](int fd) { return fill(fd, *target) && TakeOwnerAndMode(fd, status); },
        [&] { return IsUnchanged(*target, expected); });
}

// Fills a new temporary file of `target` in `folder`, flushes it and renames it over the target
// while `stillWanted` says so; on any failure the temporary file goes.
bool WriteThroughTemporary(const std::string& folder, const std::string& prefix,
                           const std::string& target, const std::function<bool(int fd)>& fill,
                           const std::function<bool()>& stillWanted) {
    std::string temporary;
    const int fd = CreateLockedTemporary(folder + prefix + "XXXXXX", temporary);
    if (fd < 0) {
        return false;
    }
    bool written = fill(fd);
    written = written && fsync(fd) == 0;
    // A second descriptor keeps the lock until the temporary name is gone, so that the first
    // can be closed, and its close checked, before the rename.
    const int lockFd = dup(fd);
    written = close(fd) == 0 && written && lockFd >= 0;
    // Asked again as late as possible: another program may have replaced the file meanwhile.
    const bool renamed = written && stillWanted() && rename(temporary.c_str(), target.c_str()) == 0;
    if (!renamed) {
        unlink(temporary.c_str());
    }
    if (lockFd >= 0) {
        close(lockFd);
    }
    if (!renamed) {
        return false;
    }
    SyncFolder(folder);
    return true;
}

class CPositionedDescriptorSink final : public IPositionedSink {
public:
    explicit CPositionedDescriptorSink(int fd) : m_fd(fd) {}

    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const ssize_t written =
                pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            offset += static_cast<std::uint64_t>(written);
        }
        return true;
    }

private:
    int m_fd;
};

// Copies the first `length` bytes of `source` to the empty file `target`, in the kernel: a
// clone shares every block where the file system can, a range copy shares or copies them
// without passing them through this process, and plain reads and writes of a small buffer
// are what is left where neither works.
bool CopyPrefix(int source, int target, std::uint64_t length) {
    if (ioctl(target, FICLONE, source) == 0) {
        return ftruncate(target, static_cast<off_t>(length)) == 0;
    }
    std::uint64_t copied = 0;
    while (copied < length) {
        auto offset = static_cast<loff_t>(copied);
        const ssize_t count = copy_file_range(source, &offset, target, &offset,
                                              static_cast<std::size_t>(length - copied), 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        copied += static_cast<std::uint64_t>(count);
    }
    std::vector<std::uint8_t> buffer(copied < length ? std::size_t{1} << 20 : 0);
    while (copied < length) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - copied));
        const ssize_t count = pread(source, buffer.data(), wanted, static_cast<off_t>(copied));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0 || !CPositionedDescriptorSink(target).WriteAt(
                              copied, {buffer.data(), static_cast<std::size_t>(count)})) {
            return false;
        }
        copied += static_cast<std::uint64_t>(count);
    }
    return true;
}

}  // namespace

bool ReplaceFileContents(const std::string& path,
                         const std::function<bool(IByteSink&)>& writeContent,
                         const std::optional<CFileIdentity>& expected) {
    return ReplaceThroughTemporary(
        path,
        [&](int fd, const std::string&) {
            CDescriptorSink sink(fd);
            return writeContent(sink);
        },
        expected);
}

bool ReplaceFileWithChangedCopy(const std::string& path, std::uint64_t length,
                                const std::function<bool(IPositionedSink&)>& writeChanges,
                                const std::optional<CFileIdentity>& expected) {
    return ReplaceThroughTemporary(
        path,
        [&](int fd, const std::string& target) {
            // The copy comes from the very file that was read, checked once it is open.
            const int source = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (source < 0) {
                return false;
            }
            const std::optional<CFileIdentity> identity = IdentityOfDescriptor(source);
            bool copied = identity && (!expected || identity == expected) &&
                          identity->size >= length && CopyPrefix(source, fd, length);
            close(source);
            CPositionedDescriptorSink sink(fd);
            return copied && writeChanges(sink);
        },
        expected);
}

bool WriteFileInOneStep(const std::string& path,
                        const std::function<bool(IByteSink&)>& writeContent) {
    struct stat named;
    if (lstat(path.c_str(), &named) == 0) {
        // A link to nothing is not followed into a file that it would create.
        struct stat target;
        return stat(path.c_str(), &target) == 0 && ReplaceFileContents(path, writeContent);
    }
    if (errno != ENOENT) {
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::optional<std::string> resolved = ResolvedPath(slash == std::string::npos ? "."
                                                             : slash == 0               ? "/"
                                                                          : path.substr(0, slash));
    if (name.empty() || !resolved) {
        return false;
    }
    const std::string folder = *resolved == "/" ? "/" : *resolved + "/";
    const std::string prefix = TemporaryPrefix(folder, name);
    if (prefix.empty()) {
        return false;
    }
    RemoveAbandonedTemporaries(folder, prefix);
    // The permissions that any new file of the user's gets.
    const mode_t mask = umask(0);
    umask(mask);
    return WriteThroughTemporary(
        folder, prefix, folder + name,
        [&](int fd) {
            CDescriptorSink sink(fd);
            return writeContent(sink) && fchmod(fd, 0666 & ~mask) == 0;
        },
        [] { return true; });
}

void RemoveAbandonedReplacements(const std::string& folder) {
    RemoveAbandonedTemporaries(folder, "");
}
