// SPDX-License-Identifier: MIT
// Runs of the real program at the same moment on the same program folder and wallpaper, as
// every user's midnight timer starts them. The placement file's lock lets one run at a time past
// it; the others wait for it. What each run did in the two folders, as inotify reports it in
// order, shows that no two of them were past the lock together.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_sandbox.h"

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

// Another run (here the test itself) holds the placement file: the run waits for it, reads
// nothing meanwhile, and stamps the wallpaper once it is let go.
TEST(ConcurrentRunsTest, ARunWaitsForTheRunThatHoldsThePlacementFile) {
    CProgramSandbox sandbox;
    ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
    const std::vector<std::uint8_t> oldPicture = FileContent(sandbox.Wallpaper());
    const std::optional<std::vector<std::uint8_t>> newPicture = StampedByARun(oldPicture);
    ASSERT_TRUE(newPicture.has_value());
    const int held = open(sandbox.PlacementFile().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    const pid_t pid = sandbox.Start();
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool waiting = false;
    while (!waiting && !HasEnded(pid) && std::chrono::steady_clock::now() < deadline) {
        waiting = IsWaitingForALock(pid);
        if (!waiting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(waiting) << "the run did not wait for the placement file";
    EXPECT_EQ(FileContent(sandbox.Wallpaper()), oldPicture);
    close(held);

    const CRunResult result = WaitForRun(pid, std::chrono::seconds(60));
    EXPECT_TRUE(result.finished) << result.error;
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(FileContent(sandbox.Wallpaper()), *newPicture) << "the run that waited did not stamp";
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
