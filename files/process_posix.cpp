// SPDX-License-Identifier: MIT
#include "files/process_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

// Runs a program as a child process under a time limit. Both public functions fix the deadline
// before Start spawns the child, so time spent spawning and reading counts against it, and Finish
// then reaps the child. Output is drained before reaping, since a child blocked on a full pipe
// would not exit. Each pid from Start must go through Finish once, or a zombie stays behind.
extern char** environ;

namespace {

using CClock = std::chrono::steady_clock;

class CFileActions {
public:
    CFileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~CFileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    CFileActions(const CFileActions&) = delete;
    CFileActions& operator=(const CFileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class CSpawnAttributes {
public:
    CSpawnAttributes() { posix_spawnattr_init(&m_attributes); }
    ~CSpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    CSpawnAttributes(const CSpawnAttributes&) = delete;
    CSpawnAttributes& operator=(const CSpawnAttributes&) = delete;
    posix_spawnattr_t* Get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

// Owns a descriptor, with -1 for none. Closing early resets it, so the destructor does not close a
// number that may have been reused.
class CDescriptor {
public:
    explicit CDescriptor(int fd = -1) : m_fd(fd) {}
    ~CDescriptor() { Close(); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_fd; }
    void Close() {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

// Starts the program with /dev/null for its input and messages; its output goes to `outputFd`,
// or to /dev/null when that is -1. The child starts with default signal handling and an empty
// signal mask, whatever this process has set up.
std::optional<pid_t> Start(const std::vector<std::string>& arguments, int outputFd) {
    if (arguments.empty() || arguments.front().empty()) {
        return std::nullopt;
    }
    CFileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        // The duplicate does not inherit close-on-exec, so the child keeps its output while the
        // pipe's original ends close at exec.
        posix_spawn_file_actions_adddup2(actions.Get(), outputFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    CSpawnAttributes attributes;
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(attributes.Get(), &noSignals);
    posix_spawnattr_setsigdefault(attributes.Get(), &allSignals);
    // The mask and the default set take effect only when their flags are set.
    posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        // The pointers borrow from `arguments`, which must stay unchanged until the spawn returns.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ) != 0) {
        return std::nullopt;
    }
    return pid;
}

// Reaps the child by the deadline, killing it once the deadline has passed; whether it exited
// with status 0 in time.
bool Finish(pid_t pid, CClock::time_point deadline) {
    int status = 0;
    for (;;) {
        // WNOHANG gives 0 while the child still runs, which leads on to the deadline check and the
        // sleep.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
        // Checked after waitpid, so a child that has already ended is judged by its status even
        // when the deadline has passed.
        if (CClock::now() >= deadline) {
            kill(pid, SIGKILL);
            // The killed child must still be reaped; SIGKILL cannot be caught, so this wait has no
            // time limit.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

bool RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds timeLimit) {
    const CClock::time_point deadline = CClock::now() + timeLimit;
    const std::optional<pid_t> pid = Start(arguments, -1);
    return pid && Finish(*pid, deadline);
}

std::optional<std::string> RunProgramForOutput(const std::vector<std::string>& arguments,
                                               std::chrono::milliseconds timeLimit,
                                               std::size_t maxBytes) {
    const CClock::time_point deadline = CClock::now() + timeLimit;
    int fds[2];
    // Setting the flag at creation leaves no gap in which another thread's child could inherit the
    // write end and hold the pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    CDescriptor readEnd(fds[0]);
    CDescriptor writeEnd(fds[1]);
    const std::optional<pid_t> pid = Start(arguments, writeEnd.Get());
    // While this process held a write end, read would never report the end of the output.
    writeEnd.Close();
    if (!pid) {
        return std::nullopt;
    }

    std::string output;
    bool complete = false;
    bool tooLong = false;
    char buffer[8192];
    while (!complete && !tooLong) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CClock::now());
        // Less than 1 ms truncates to 0 and counts as expired; a negative timeout would make poll
        // wait without limit.
        if (left.count() <= 0) {
            break;
        }
        pollfd readable{readEnd.Get(), POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        const ssize_t count = read(readEnd.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // Only a count of 0, the end of the output, makes it complete; a read error does not.
            complete = count == 0;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(count));
        // Exactly `maxBytes` is accepted; the text may run over by up to one buffer before the
        // loop stops.
        tooLong = output.size() > maxBytes;
    }
    // A program that keeps writing past the limit is stopped rather than waited for.
    readEnd.Close();
    // A child whose output has ended may use the remaining time to exit. Otherwise the deadline is
    // now, so Finish kills it at once unless it has already ended.
    const bool succeeded = Finish(*pid, complete ? deadline : CClock::now());
    if (!complete || tooLong || !succeeded) {
        return std::nullopt;
    }
    return output;
}
