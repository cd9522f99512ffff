// SPDX-License-Identifier: MIT
// Runs of the real program at the same moment on one program folder, as every user's midnight
// timer starts them. The placement lock lets one run of a user at a time past the placement
// file, and the user's other runs wait for it: what each run did in the two folders, as inotify
// reports it in order, shows that no two of them were past the lock together. Runs of different
// users, each on their own wallpaper, go side by side.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/platform_posix.h"
#include "tests/program_sandbox.h"
#include "tests/support/scoped_variable.h"

namespace {

using std::chrono::steady_clock;

// Starts the program as a forked child with this environment and its output discarded, after
// `prepare` has changed the child (only with calls that are safe between fork and exec) and said
// whether that worked; -1 when it cannot be started.
template <typename Prepare>
pid_t StartForked(const CProgramSandbox& sandbox, const std::vector<std::string>& environment,
                  Prepare prepare) {
    const std::string program = sandbox.ProgramFolder() + "/calendar-dials";
    std::vector<char*> variables;
    for (const std::string& variable : environment) {
        variables.push_back(const_cast<char*>(variable.c_str()));
    }
    variables.push_back(nullptr);
    char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        const int nothing = open("/dev/null", O_RDWR);
        if (nothing >= 0 && dup2(nothing, 0) >= 0 && dup2(nothing, 1) >= 0 &&
            dup2(nothing, 2) >= 0 && prepare()) {
            execve(program.c_str(), arguments, variables.data());
        }
        _exit(127);
    }
    return pid;
}

// The steps that a run past the placement file takes in the watched folders, in order: it
// reads the wallpaper and the three dial pictures, then makes its temporary file as a copy of
// the wallpaper, opened again for that, changes it and renames it over the wallpaper.
enum class CStep { Wallpaper, Month, Day, Weekday, TemporaryCreated, CopySource, TemporaryRenamed };

std::optional<CStep> StepOf(bool inProgramFolder, const inotify_event& event) {
    const std::string name = event.len > 0 ? event.name : "";
    const bool temporary = name.find(".calendar-dials-") != std::string::npos;
    if (inProgramFolder) {
        if ((event.mask & IN_OPEN) == 0) {
            return std::nullopt;
        }
        static const std::map<std::string, CStep> dials = {
            {"tuki.bmp", CStep::Month}, {"hi30.bmp", CStep::Day}, {"yobi.bmp", CStep::Weekday}};
        const auto found = dials.find(name);
        return found == dials.end() ? std::nullopt : std::optional(found->second);
    }
    if ((event.mask & IN_OPEN) != 0 && name == "wall.bmp") {
        return CStep::Wallpaper;
    }
    if ((event.mask & IN_CREATE) != 0 && temporary) {
        return CStep::TemporaryCreated;
    }
    if ((event.mask & IN_MOVED_FROM) != 0 && temporary) {
        return CStep::TemporaryRenamed;
    }
    return std::nullopt;
}

TEST(ConcurrentRunsTest, TwentyAtOnceAllStampOneAfterAnotherAndTheResultIsOneRunsPicture) {
    CProgramSandbox sandbox(MemoryBackedFolder());
    ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
    const std::vector<std::uint8_t> oldPicture = TestWallpaperBytes(1920, 1080);
    const std::optional<std::vector<std::uint8_t>> newPicture = StampedByARun(oldPicture);
    ASSERT_TRUE(newPicture.has_value());
    ASSERT_TRUE(PutFileAtomically(sandbox.Wallpaper(), oldPicture));

    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    const int programWatch = inotify_add_watch(watch, sandbox.ProgramFolder().c_str(), IN_OPEN);
    ASSERT_GE(inotify_add_watch(watch, sandbox.PicturesFolder().c_str(),
                                IN_OPEN | IN_CREATE | IN_MOVED_FROM),
              0);

    constexpr int kRuns = 20;
    std::vector<pid_t> runs;
    for (int run = 0; run < kRuns; ++run) {
        runs.push_back(sandbox.Start());
        ASSERT_GT(runs.back(), 0);
    }
    for (const pid_t pid : runs) {
        const CRunResult result = WaitForRun(pid, std::chrono::seconds(60));
        EXPECT_TRUE(result.finished) << result.error;
        EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exitStatus, 0);
    }

    std::vector<CStep> steps;
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd ready{watch, POLLIN, 0};
    while (poll(&ready, 1, 0) > 0) {
        const ssize_t count = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (std::optional<CStep> step = StepOf(event->wd == programWatch, *event)) {
                if (step == CStep::Wallpaper && !steps.empty() &&
                    steps.back() == CStep::TemporaryCreated) {
                    step = CStep::CopySource;
                }
                steps.push_back(*step);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);

    // One whole sequence after another, never two interleaved.
    const std::vector<CStep> oneRun = {CStep::Wallpaper,
                                       CStep::Month,
                                       CStep::Day,
                                       CStep::Weekday,
                                       CStep::TemporaryCreated,
                                       CStep::CopySource,
                                       CStep::TemporaryRenamed};
    ASSERT_FALSE(steps.empty()) << "no run got past the placement file";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(steps[i], oneRun[i % oneRun.size()])
            << "step " << i << " of " << steps.size() << ": two runs were past the placement file";
    }
    ASSERT_EQ(steps.size() % oneRun.size(), 0u) << "a run stopped half way";
    const std::size_t completed = steps.size() / oneRun.size();
    EXPECT_EQ(completed, static_cast<std::size_t>(kRuns)) << "runs gave up at the lock";

    EXPECT_EQ(FileContent(sandbox.Wallpaper()), *newPicture)
        << "the wallpaper is not fully stamped";
    EXPECT_TRUE(TemporaryFilesIn(sandbox.PicturesFolder()).empty());
}

// Whether the process waits for a lock: /proc/locks shows each waiter after "->".
bool IsWaitingForALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, kind, advice, access, holder;
        fields >> number >> arrow >> kind >> advice >> access >> holder;
        if (arrow == "->" && kind == "FLOCK" && holder == std::to_string(pid)) {
            return true;
        }
    }
    return false;
}

bool HasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Whether the run comes to wait for a lock within a minute.
bool ComesToWaitForALock(pid_t pid) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(60);
    while (!HasEnded(pid) && steady_clock::now() < deadline) {
        if (IsWaitingForALock(pid)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A runtime folder of the user's alone, as a session has one, for the sandbox's runs; empty when
// it cannot be made.
std::string GiveRuntimeFolder(CProgramSandbox& sandbox) {
    const std::string runtime = sandbox.Root() + "/runtime";
    if (mkdir(runtime.c_str(), 0700) != 0) {
        return "";
    }
    sandbox.SetVariable("XDG_RUNTIME_DIR", runtime);
    return runtime;
}

// Another run of the user (here the test itself, through the same lock) holds the placement:
// the run waits for it, reads nothing meanwhile, and stamps the wallpaper once it is let go;
// with the lock in the user's runtime folder and, without one, on the placement file.
TEST(ConcurrentRunsTest, ARunWaitsForTheRunThatHoldsThePlacementFile) {
    for (const bool withRuntimeFolder : {true, false}) {
        SCOPED_TRACE(withRuntimeFolder ? "with a runtime folder" : "without a runtime folder");
        CProgramSandbox sandbox;
        ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
        const std::string runtime = withRuntimeFolder ? GiveRuntimeFolder(sandbox) : "";
        ASSERT_EQ(runtime.empty(), !withRuntimeFolder);
        const std::vector<std::uint8_t> oldPicture = FileContent(sandbox.Wallpaper());
        const std::optional<std::vector<std::uint8_t>> newPicture = StampedByARun(oldPicture);
        ASSERT_TRUE(newPicture.has_value());
        std::optional<CPlacementHold> held;
        {
            CScopedVariable variable("XDG_RUNTIME_DIR",
                                     withRuntimeFolder ? std::optional(runtime) : std::nullopt);
            held = PosixHoldPlacement(sandbox.PlacementFile(), CHoldWait::kNone);
        }
        ASSERT_TRUE(held->file);
        EXPECT_EQ(std::filesystem::exists(runtime + "/" + kPlacementLockName), withRuntimeFolder);

        const pid_t pid = sandbox.Start();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(ComesToWaitForALock(pid)) << "the run did not wait for the placement";
        EXPECT_EQ(FileContent(sandbox.Wallpaper()), oldPicture);
        held.reset();

        const CRunResult result = WaitForRun(pid, std::chrono::seconds(60));
        EXPECT_TRUE(result.finished) << result.error;
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(FileContent(sandbox.Wallpaper()), *newPicture)
            << "the run that waited did not stamp";
    }
}

// The setup gives a user a placement file of their own while a run that read the program
// folder's is under way: the user's next run still waits for that one, and then reads the new
// file.
TEST(ConcurrentRunsTest, AUsersRunsKeepToOneAtATimeWhenTheirOwnPlacementFileAppears) {
    CProgramSandbox sandbox;
    ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
    ASSERT_FALSE(GiveRuntimeFolder(sandbox).empty());
    const std::vector<std::uint8_t> oldPicture = FileContent(sandbox.Wallpaper());
    const std::optional<std::vector<std::uint8_t>> firstPicture = StampedByARun(oldPicture);
    ASSERT_TRUE(firstPicture.has_value());
    constexpr CDialOrigin kUsersOrigin{40, 50};
    const std::optional<std::vector<std::uint8_t>> secondPicture =
        StampedByARun(*firstPicture, kUsersOrigin);
    ASSERT_TRUE(secondPicture.has_value());

    CHeldRun first(sandbox, {"rename", "wall.bmp"});
    ASSERT_EQ(first.WaitUntilHeld(), "");
    const std::string users = sandbox.ConfigFolder() + "/calendar-dials";
    std::filesystem::create_directory(users);
    ASSERT_TRUE(PutFileAtomically(users + "/dialset.def", {'4', '0', '\n', '5', '0', '\n'}));

    const pid_t second = sandbox.Start();
    ASSERT_GT(second, 0);
    EXPECT_TRUE(ComesToWaitForALock(second)) << "the second run went past the first";
    EXPECT_EQ(FileContent(sandbox.Wallpaper()), oldPicture);
    const CRunResult firstResult = first.Finish();
    EXPECT_EQ(firstResult.exitStatus, 0) << Describe(firstResult);
    const CRunResult secondResult = WaitForRun(second, std::chrono::seconds(60));
    EXPECT_EQ(secondResult.exitStatus, 0) << Describe(secondResult);
    EXPECT_EQ(FileContent(sandbox.Wallpaper()), *secondPicture)
        << "the runs did not stamp one after the other, the second at the user's origin";
}

// A run as a throwaway user (an unused user and group number, no other groups), started by a
// forked child of the test that becomes that user, and held by the hold library just before a
// call, with the hold's two FIFOs in a folder of that user's.
class CUserRun {
public:
    CUserRun(const CProgramSandbox& sandbox, std::vector<std::string> environment, uid_t user,
             const std::string& folder, const CHoldPoint& at) {
        const std::string reached = folder + "/reached";
        const std::string release = folder + "/release";
        if (mkfifo(reached.c_str(), 0600) != 0 || mkfifo(release.c_str(), 0600) != 0 ||
            chown(reached.c_str(), user, user) != 0 || chown(release.c_str(), user, user) != 0) {
            return;
        }
        // As CHeldRun does: the run can open the release FIFO at once and waits for its byte.
        m_fdReached = open(reached.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_fdRelease = open(release.c_str(), O_RDWR | O_CLOEXEC);
        if (m_fdReached < 0 || m_fdRelease < 0) {
            return;
        }
        // The user's own copy of the hold library, which the user may not reach in the build
        // tree (a checkout in root's home, say): the loader leaves out a preloaded library that
        // it cannot read, and the run would never stop at its hold.
        const std::string library =
            folder + "/" + std::filesystem::path(CALENDAR_DIALS_HOLD_LIBRARY).filename().string();
        std::error_code copied;
        std::filesystem::copy_file(CALENDAR_DIALS_HOLD_LIBRARY, library, copied);
        if (copied || chmod(library.c_str(), 0644) != 0) {
            return;
        }
        for (std::string& variable : environment) {
            if (variable.starts_with("LD_PRELOAD=")) {
                variable += ":" + library;
            }
        }
        environment.push_back("HOLD_AT_CALL=" + at.call + ":" + at.name + ":" +
                              std::to_string(at.occurrence));
        environment.push_back("HOLD_AT_CALL_FOLDER=" + folder);
        m_pid = StartForked(sandbox, environment, [user] {
            return setgroups(0, nullptr) == 0 && setresgid(user, user, user) == 0 &&
                   setresuid(user, user, user) == 0;
        });
    }
    ~CUserRun() {
        Release();
        if (m_fdReached >= 0) {
            close(m_fdReached);
        }
        if (m_pid > 0 && !m_bWaited) {
            WaitForRun(m_pid, std::chrono::seconds(60));
        }
    }
    CUserRun(const CUserRun&) = delete;
    CUserRun& operator=(const CUserRun&) = delete;

    pid_t Pid() const { return m_pid; }
    // Whether the run has come to its hold, without waiting for it.
    bool IsHeld() {
        char buffer[4096];
        const ssize_t count = m_fdReached >= 0 ? read(m_fdReached, buffer, sizeof buffer) : -1;
        if (count > 0) {
            m_strReached.append(buffer, static_cast<std::size_t>(count));
        }
        return m_strReached.find('\n') != std::string::npos;
    }
    void Release() {
        if (m_fdRelease >= 0) {
            const char go = 'g';
            [[maybe_unused]] const ssize_t ignored = write(m_fdRelease, &go, 1);
            close(m_fdRelease);
            m_fdRelease = -1;
        }
    }
    CRunResult Finish() {
        Release();
        m_bWaited = true;
        return WaitForRun(m_pid, std::chrono::seconds(60));
    }

private:
    int m_fdReached = -1;
    int m_fdRelease = -1;
    pid_t m_pid = -1;
    bool m_bWaited = false;
    std::string m_strReached;
};

// Twenty users of one install, each with their own settings, wallpaper and runtime folder and
// none with a placement file of their own, start at once, and each run is held past the
// placement until all twenty stand there together: users never wait for each other, so the
// whole takes one pass, where waiting in one queue would take twenty (and past the minute, runs
// would give up). Then all twenty stamp.
TEST(ConcurrentRunsTest, TwentyUsersOfOneInstallRunSideBySide) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs the superuser to run as throwaway users";
    }
    CProgramSandbox sandbox(MemoryBackedFolder());
    ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
    // The install is readable by all, and its placement file writable by none of them.
    ASSERT_EQ(chmod(sandbox.Root().c_str(), 0755), 0);
    const std::vector<std::uint8_t> oldPicture = TestWallpaperBytes(400, 200);
    const std::optional<std::vector<std::uint8_t>> newPicture = StampedByARun(oldPicture);
    ASSERT_TRUE(newPicture.has_value());

    constexpr int kUsers = 20;
    constexpr uid_t kFirstUser = 46100;
    struct CUser {
        uid_t uid;
        std::string folder;
        std::vector<std::string> environment;
    };
    std::vector<CUser> users;
    for (uid_t uid = kFirstUser; users.size() < kUsers; ++uid) {
        if (getpwuid(uid) != nullptr || getgrgid(uid) != nullptr) {
            continue;
        }
        CUser user{uid, sandbox.Root() + "/user" + std::to_string(uid), {}};
        for (const char* sub : {"", "/home", "/config", "/pictures", "/runtime", "/hold"}) {
            ASSERT_EQ(mkdir((user.folder + sub).c_str(), 0700), 0) << user.folder + sub;
        }
        WriteWholeFile(user.folder + "/pictures/wall.bmp", oldPicture);
        const std::map<std::string, std::string> own = {
            {"HOME", user.folder + "/home"},
            {"XDG_CONFIG_HOME", user.folder + "/config"},
            {"XDG_RUNTIME_DIR", user.folder + "/runtime"}};
        for (const std::string& variable : sandbox.Environment()) {
            const std::string name = variable.substr(0, variable.find('='));
            if (!own.contains(name)) {
                user.environment.push_back(variable);
            }
        }
        for (const auto& [name, value] : own) {
            user.environment.push_back(name + "=" + value);
        }
        const std::string uri = "'file://" + user.folder + "/pictures/wall.bmp'";
        ASSERT_TRUE(
            RunForOutput({"gsettings", "set", "org.gnome.desktop.background", "picture-uri", uri},
                         user.environment));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(user.folder)) {
            ASSERT_EQ(lchown(entry.path().c_str(), uid, uid), 0);
        }
        ASSERT_EQ(chown(user.folder.c_str(), uid, uid), 0);
        users.push_back(std::move(user));
    }

    std::vector<std::unique_ptr<CUserRun>> runs;
    for (const CUser& user : users) {
        runs.push_back(std::make_unique<CUserRun>(sandbox, user.environment, user.uid,
                                                  user.folder + "/hold",
                                                  CHoldPoint{"rename", "wall.bmp"}));
        ASSERT_GT(runs.back()->Pid(), 0);
    }
    // Every run reaches its hold while every other holds at its own: a run that waited for
    // another user's would never get there. A minute is the most that a run waits.
    const auto started = steady_clock::now();
    int held = 0;
    while (steady_clock::now() - started < std::chrono::seconds(60)) {
        held = 0;
        for (const auto& run : runs) {
            held += run->IsHeld() ? 1 : 0;
        }
        if (held == kUsers) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(held, kUsers) << "users waited for each other at the placement file";

    for (const auto& run : runs) {
        run->Release();
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(users[i].folder);
        const CRunResult result = runs[i]->Finish();
        EXPECT_TRUE(result.exited) << Describe(result);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(FileContent(users[i].folder + "/pictures/wall.bmp"), *newPicture)
            << "the user's wallpaper is not stamped";
    }
}

// The run's wait for the placement ends at its minute even when the parent that started it had
// SIGALRM blocked or ignored, which a program inherits through exec: the run gives up then and
// leaves the wallpaper as it was.
TEST(ConcurrentRunsTest, TheWaitEndsAtItsMinuteWhateverTheParentDidWithSIGALRM) {
    CProgramSandbox sandbox;
    ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
    const std::vector<std::uint8_t> oldPicture = FileContent(sandbox.Wallpaper());
    const int held = open(sandbox.PlacementFile().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    const auto started = steady_clock::now();
    struct CRun {
        const char* parent;
        pid_t pid;
        std::optional<steady_clock::duration> endedAfter;
    } runs[] = {
        {"blocks SIGALRM",
         StartForked(sandbox, sandbox.Environment(),
                     [] {
                         sigset_t alarm;
                         sigemptyset(&alarm);
                         sigaddset(&alarm, SIGALRM);
                         return sigprocmask(SIG_BLOCK, &alarm, nullptr) == 0;
                     }),
         std::nullopt},
        {"ignores SIGALRM",
         StartForked(sandbox, sandbox.Environment(),
                     [] { return signal(SIGALRM, SIG_IGN) != SIG_ERR; }),
         std::nullopt},
    };
    // Both wait at once; a run that would wait on past its minute is stopped well after it.
    const auto limit = std::chrono::seconds(90);
    bool waiting = true;
    while (waiting && steady_clock::now() - started < limit) {
        waiting = false;
        for (CRun& run : runs) {
            if (run.pid > 0 && !run.endedAfter) {
                if (HasEnded(run.pid)) {
                    run.endedAfter = steady_clock::now() - started;
                } else {
                    waiting = true;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const CRun& run : runs) {
        SCOPED_TRACE(run.parent);
        ASSERT_GT(run.pid, 0);
        const CRunResult result = WaitForRun(run.pid, std::chrono::milliseconds(0));
        EXPECT_TRUE(run.endedAfter.has_value()) << "the run still waited after 90 s";
        EXPECT_TRUE(result.exited) << Describe(result);
        EXPECT_EQ(result.exitStatus, 0);
        if (run.endedAfter) {
            EXPECT_GE(*run.endedAfter, std::chrono::seconds(60)) << "the run gave up early";
        }
    }
    close(held);
    EXPECT_EQ(FileContent(sandbox.Wallpaper()), oldPicture) << "a run that gave up stamped";
}

// On a file system that keeps no locks the run goes on without one, and still replaces the
// wallpaper in one step.
TEST(ConcurrentRunsTest, WhereTheFileSystemRefusesLocksTheRunGoesOnWithoutOne) {
    for (const char* error : {"ENOLCK", "ENOTSUP", "EINVAL"}) {
        SCOPED_TRACE(error);
        CProgramSandbox sandbox;
        ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
        const std::vector<std::uint8_t> oldPicture = FileContent(sandbox.Wallpaper());
        const std::optional<std::vector<std::uint8_t>> newPicture = StampedByARun(oldPicture);
        ASSERT_TRUE(newPicture.has_value());

        const pid_t pid = sandbox.Start({CALENDAR_DIALS_REFUSE_LOCKS, error});
        ASSERT_GT(pid, 0);
        const CRunResult result = WaitForRun(pid, std::chrono::seconds(60));
        EXPECT_TRUE(result.finished) << result.error;
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(FileContent(sandbox.Wallpaper()), *newPicture);
        EXPECT_TRUE(TemporaryFilesIn(sandbox.PicturesFolder()).empty());
    }
}

}  // namespace
