// SPDX-License-Identifier: MIT
#include "app/platform_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "files/file_identity_posix.h"
#include "files/file_replace.h"
#include "wallpaper/config_text.h"
#include "wallpaper/desktop_setting_linux.h"

namespace {

class CPosixFile final : public IReadableFile {
public:
    CPosixFile(int fd, const CFileIdentity& identity) : m_fd(fd), m_identity(identity) {}
    ~CPosixFile() override { close(m_fd); }
    CPosixFile(const CPosixFile&) = delete;
    CPosixFile& operator=(const CPosixFile&) = delete;

    std::optional<CFileIdentity> Identity() const override { return m_identity; }
    std::uint64_t Size() const override { return m_identity.size; }

    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        while (!buffer.empty()) {
            const ssize_t count =
                pread(m_fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return false;
            }
            buffer = buffer.subspan(static_cast<std::size_t>(count));
            offset += static_cast<std::uint64_t>(count);
        }
        return true;
    }

    std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
        for (;;) {
            const ssize_t count = read(m_fd, buffer.data(), buffer.size());
            if (count >= 0) {
                return static_cast<std::size_t>(count);
            }
            if (errno != EINTR) {
                return std::nullopt;
            }
        }
    }

private:
    int m_fd;
    CFileIdentity m_identity;
};

// How long a run waits for the one that holds the file. Every user's midnight run starts at
// about the same moment, and a run holds the file for well under a second.
constexpr time_t kLockWaitSeconds = 60;

// What a file system that keeps no locks says to a lock (some network and FUSE mounts): the
// run goes on without one there.
bool IsLockRefused(int error) {
    return error == ENOLCK || error == ENOTSUP || error == EOPNOTSUPP || error == EINVAL;
}

// The alarm only has to end the wait: a handler without SA_RESTART makes the lock fail.
void EndWait(int) {}

// Waits for the exclusive lock for at most kLockWaitSeconds.
bool WaitForLock(int fd) {
    struct sigaction wake {};
    wake.sa_handler = EndWait;
    sigemptyset(&wake.sa_mask);
    struct sigaction previous {};
    if (sigaction(SIGALRM, &wake, &previous) != 0) {
        return false;
    }
    bool locked = false;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
        itimerspec due{};
        due.it_value.tv_sec = kLockWaitSeconds;
        if (timer_settime(timer, 0, &due, nullptr) == 0) {
            locked = flock(fd, LOCK_EX) == 0 || IsLockRefused(errno);
        }
        // A signal of the timer that came after the lock is delivered by now, to EndWait.
        timer_delete(timer);
    }
    sigaction(SIGALRM, &previous, nullptr);
    return locked;
}

// Takes the file for this run alone: at once when no other run holds it, else after waiting
// for it, for a bounded time. A file system that refuses locks takes none.
bool LockExclusively(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || IsLockRefused(errno)) {
        return true;
    }
    return errno == EWOULDBLOCK && WaitForLock(fd);
}

// Opens without waiting: a FIFO or a device in place of a file would otherwise block the open
// or the first read.
std::unique_ptr<IReadableFile> OpenRegularFile(const std::string& path, bool exclusive) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status;
    const std::optional<CFileIdentity> identity = IdentityOfDescriptor(fd);
    if (!identity || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        (exclusive && !LockExclusively(fd))) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<CPosixFile>(fd, *identity);
}

}  // namespace

std::optional<std::string> PosixExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// The program's own folder in a folder of the XDG base directories, ending in a separator.
std::string XdgFolder(const char* variable, const char* defaultBelowHome) {
    const std::optional<std::string> base = XdgBaseFolder(variable, defaultBelowHome);
    return base ? *base + "/calendar-dials/" : "";
}

}  // namespace

std::string PosixUserSettingsFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string PosixUserDataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string PosixCompanionFile(const std::string& programFolder, const std::string& name) {
    const std::string userFolder = PosixUserSettingsFolder();
    struct stat status;
    if (!userFolder.empty() && stat((userFolder + name).c_str(), &status) == 0) {
        return userFolder + name;
    }
    return programFolder + name;
}

namespace {

class CPosixPlatform final : public IPlatform {
public:
    std::optional<std::string> ExecutablePath() override { return PosixExecutablePath(); }

    CPathSyntax PathSyntax() const override { return {}; }

    std::string CompanionFile(const std::string& programFolder, const std::string& name) override {
        return PosixCompanionFile(programFolder, name);
    }

    std::optional<CDateFields> ReadLocalDate() override {
        const std::time_t now = std::time(nullptr);
        if (now == static_cast<std::time_t>(-1)) {
            return std::nullopt;
        }
        tzset();
        std::tm local{};
        if (localtime_r(&now, &local) == nullptr) {
            return std::nullopt;
        }
        return CDateFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_wday + 1};
    }

    std::optional<CWallpaperReading> ReadWallpaperPath(const std::string& programFolder) override {
        return ReadWallpaperWith(CreateDesktopSetting(programFolder));
    }

    void ApplyWallpaper(const CWallpaperReading& reading) override { ApplyReading(reading); }

    std::unique_ptr<IReadableFile> OpenForReading(const std::string& path) override {
        return OpenRegularFile(path, false);
    }

    std::unique_ptr<IReadableFile> OpenExclusive(const std::string& path) override {
        return OpenRegularFile(path, true);
    }

    bool ReplaceWholeFile(const std::string& path,
                          const std::function<bool(IByteSink&)>& writeContent,
                          const std::optional<CFileIdentity>& expected) override {
        return ReplaceFileContents(path, writeContent, expected);
    }

    bool ReplaceWithChangedCopy(const std::string& path, std::uint64_t length,
                                const std::function<bool(IPositionedSink&)>& writeChanges,
                                const std::optional<CFileIdentity>& expected) override {
        return ReplaceFileWithChangedCopy(path, length, writeChanges, expected);
    }

    // Copies share or copy blocks in the kernel, and BMP files are written by the program.
    bool StampsBmpFilesInPlace() const override { return true; }
};

}  // namespace

std::unique_ptr<IPlatform> CreatePosixPlatform() {
    return std::make_unique<CPosixPlatform>();
}
