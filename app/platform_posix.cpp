// SPDX-License-Identifier: MIT
#include "app/platform_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "files/file_identity_posix.h"
#include "files/file_replace.h"
#include "wallpaper/config_text.h"
#include "wallpaper/desktop_setting_linux.h"
#include "wallpaper/output_choice.h"

namespace {

class CPosixFile final : public IReadableFile {
public:
    // `lockFd`, when there is one, holds a lock for as long as the file is open.
    CPosixFile(int fd, const CFileIdentity& identity, int lockFd = -1)
        : m_fd(fd), m_lockFd(lockFd), m_identity(identity) {}
    ~CPosixFile() override {
        close(m_fd);
        if (m_lockFd >= 0) {
            close(m_lockFd);
        }
    }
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
    int m_lockFd;
    CFileIdentity m_identity;
};

// How often the timer rings again once the wait is over: a ring that came just before the wait
// began would otherwise leave it unended.
constexpr long kLockRingAgainNanoseconds = 100'000'000;

// What a file system that keeps no locks says to a lock (some network and FUSE mounts): the
// run goes on without one there.
bool IsLockRefused(int error) {
    return error == ENOLCK || error == ENOTSUP || error == EOPNOTSUPP || error == EINVAL;
}

// The alarm only has to end the wait: a handler without SA_RESTART makes the lock fail.
void EndWait(int) {}

bool IsPast(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec ||
           (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Waits for the exclusive lock for at most kHoldWaitSeconds, whatever signals the caller blocks
// or ignores (a mask and an ignored signal pass on through exec): the timer's signal goes to this
// thread alone, which takes it with its own handler and has it unblocked for the wait only.
bool WaitForLock(int fd) {
    struct sigaction wake {};
    wake.sa_handler = EndWait;
    sigemptyset(&wake.sa_mask);
    struct sigaction previous {};
    if (sigaction(SIGALRM, &wake, &previous) != 0) {
        return false;
    }
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigset_t previousMask;
    pthread_sigmask(SIG_UNBLOCK, &alarm, &previousMask);

    bool locked = false;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event._sigev_un._tid = gettid();
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += kHoldWaitSeconds;
        itimerspec due{};
        due.it_value = deadline;
        due.it_interval.tv_nsec = kLockRingAgainNanoseconds;
        if (timer_settime(timer, TIMER_ABSTIME, &due, nullptr) == 0) {
            for (;;) {
                if (flock(fd, LOCK_EX) == 0 || IsLockRefused(errno)) {
                    locked = true;
                    break;
                }
                // A signal with another handler ends the lock too; only the deadline ends the wait.
                if (errno != EINTR || IsPast(deadline)) {
                    break;
                }
            }
        }
        // A signal of the timer that came after the lock is delivered by now, to EndWait.
        timer_delete(timer);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    return locked;
}

enum class CLockResult { kTaken, kHeld, kFailed };

// Takes the lock for this run alone: at once when no other run holds it, else, when it may wait,
// after waiting for it for a bounded time. A file system that refuses locks takes none.
CLockResult LockExclusively(int fd, CHoldWait wait) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || IsLockRefused(errno)) {
        return CLockResult::kTaken;
    }
    if (errno != EWOULDBLOCK) {
        return CLockResult::kFailed;
    }
    if (wait == CHoldWait::kNone) {
        return CLockResult::kHeld;
    }
    return WaitForLock(fd) ? CLockResult::kTaken : CLockResult::kHeld;
}

// Opens without waiting: a FIFO or a device in place of a file would otherwise block the open
// or the first read. -1 when it is not a regular file that can be read.
int OpenRegularFile(const std::string& path, CFileIdentity& identity) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat status;
    const std::optional<CFileIdentity> known = IdentityOfDescriptor(fd);
    if (!known || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    identity = *known;
    return fd;
}

// The user's lock file in their runtime folder, opened (and made, the first time); -1 when the
// folder is not the user's alone or the file cannot be had. Nobody else can then make, replace
// or hold it. The file stays: removing a lock file that another run may be opening would let two
// runs hold two different files.
int OpenUserLockFile() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        return -1;
    }
    const int folder = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return -1;
    }
    struct stat status;
    const bool own = fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) &&
                     status.st_uid == geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    const int fd = own ? openat(folder, kPlacementLockName,
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                                S_IRUSR | S_IWUSR)
                       : -1;
    close(folder);
    if (fd >= 0 &&
        (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid())) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

CPlacementHold PosixHoldPlacement(const std::string& path, CHoldWait wait) {
    CFileIdentity identity;
    const int fd = OpenRegularFile(path, identity);
    if (fd < 0) {
        return {nullptr, CHoldProblem::kCannotOpen};
    }
    const int lockFd = OpenUserLockFile();
    const CLockResult locked = LockExclusively(lockFd >= 0 ? lockFd : fd, wait);
    if (locked == CLockResult::kTaken) {
        return {std::make_unique<CPosixFile>(fd, identity, lockFd), std::nullopt};
    }
    close(fd);
    if (lockFd >= 0) {
        close(lockFd);
    }
    return {nullptr, locked == CLockResult::kHeld ? CHoldProblem::kHeldByAnotherRun
                                                  : CHoldProblem::kCannotOpen};
}

namespace {

std::unique_ptr<IReadableFile> OpenForReadingOnly(const std::string& path) {
    CFileIdentity identity;
    const int fd = OpenRegularFile(path, identity);
    return fd >= 0 ? std::make_unique<CPosixFile>(fd, identity) : nullptr;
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

std::string PosixStyleFolder(const std::string& settingsFolder, const std::string& style) {
    // The style is the backend's word, never a path of its own.
    const bool word =
        !style.empty() && std::ranges::all_of(style, [](char c) { return c >= 'a' && c <= 'z'; });
    return !settingsFolder.empty() && word ? settingsFolder + style + "/" : "";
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

    std::optional<std::string> StyleDialFile(const std::string& style,
                                             const std::string& name) override {
        const std::string folder = PosixStyleFolder(PosixUserSettingsFolder(), style);
        struct stat status;
        if (folder.empty() || stat((folder + name).c_str(), &status) != 0) {
            return std::nullopt;
        }
        return folder + name;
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

    // The output that the user chose with the setup, where there is a choice, decides whose
    // picture a desktop with a picture per output hands over.
    std::optional<CWallpaperReading> ReadWallpaperPath(const std::string& programFolder) override {
        std::unique_ptr<IDesktopSetting> backend = CreateDesktopSetting(programFolder);
        if (backend) {
            if (const std::optional<std::string> output =
                    ReadOutputChoice(PosixUserSettingsFolder())) {
                backend->ChooseOutput(*output);
            }
        }
        return ReadWallpaperWith(std::move(backend));
    }

    void ApplyWallpaper(const CWallpaperReading& reading) override { ApplyReading(reading); }

    std::unique_ptr<IReadableFile> OpenForReading(const std::string& path) override {
        return OpenForReadingOnly(path);
    }

    // The pass opens its placement file this way alone; the hold is the user's placement lock.
    std::unique_ptr<IReadableFile> OpenExclusive(const std::string& path) override {
        return PosixHoldPlacement(path, CHoldWait::kBounded).file;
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
