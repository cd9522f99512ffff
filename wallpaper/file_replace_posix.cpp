/*
 * Builds the new file beside the resolved target and renames it into place, so that a reader
 * opening the path finds either the old content or the new. The callback writes through a sink
 * over the temporary file's descriptor, and one flag carries the first failure past the remaining
 * steps to a shared cleanup.
 */
#include "wallpaper/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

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
            // The system may take only part of the span: after 4096 of 10000 bytes, the loop goes
            // on with the other 5904.
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
        return true;
    }

private:
    int m_fd;
};

std::optional<std::string> ResolvedPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

// A read-only file stays read-only even for a user whom the system would let write it anyway.
bool MayReplace(const std::string& path, const struct stat& status) {
    return S_ISREG(status.st_mode) && (status.st_mode & 0222) != 0 &&
           faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

bool ReplaceFileContents(const std::string& path,
                         const std::function<bool(IByteSink&)>& writeContent) {
    const std::optional<std::string> target = ResolvedPath(path);
    struct stat status;
    if (!target || stat(target->c_str(), &status) != 0 || !MayReplace(*target, status)) {
        return false;
    }
    const std::size_t slash = target->rfind('/');
    const std::string folder = target->substr(0, slash + 1);
    // In the target's own folder, since rename cannot cross file systems; mkostemp replaces the
    // six X characters in place.
    std::string temporary = folder + "." + target->substr(slash + 1) + ".calendar-dials-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The owner first: changing it may clear set-id bits that the mode then restores.
    bool written = (status.st_uid == geteuid() && status.st_gid == getegid()) ||
                   fchown(fd, status.st_uid, status.st_gid) == 0;
    written = written && fchmod(fd, status.st_mode & 07777) == 0;
    CDescriptorSink sink(fd);
    written = written && writeContent(sink);
    // The content must reach the disk before the rename, or a crash could leave the path naming an
    // incomplete file.
    written = written && fsync(fd) == 0;
    // The close stands first in the condition so that it also runs after a failure.
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), target->c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    // Flushes the folder entry that the rename changed; by now the file is replaced, so a failure
    // here does not alter the result.
    SyncFolder(folder);
    return true;
}
