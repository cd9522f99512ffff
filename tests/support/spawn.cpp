// SPDX-License-Identifier: MIT
#include "tests/support/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

namespace {

std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Reads what is there now; false once the other end is closed and all has been read.
bool ReadAvailable(int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return count < 0 && errno == EAGAIN;
    }
}

// libfaketime, preloaded into a child, keeps its clock in a semaphore and a shared memory block
// named for the number of the process that made them, and removes them as that process exits.
// A child that was killed, or that replaced itself by another program, leaves them behind, and
// a later process of the same number may then not start. They go once the child has ended,
// while it still holds its number, so that they can be no other process's; the block first,
// since a semaphore left alone stops nothing and a block without one does.
void RemoveClockOf(pid_t pid) {
    const std::string number = std::to_string(pid);
    unlink(("/dev/shm/faketime_shm_" + number).c_str());
    unlink(("/dev/shm/sem.faketime_sem_" + number).c_str());
}

// Whether the child has ended, leaving it unreaped; with `block`, waits for that.
bool HasEnded(pid_t pid, bool block) {
    for (;;) {
        siginfo_t info{};
        const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
        if (waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0) {
            return info.si_pid == pid;
        }
        if (errno != EINTR) {
            // Not ours to wait for, or gone already: nothing is left to wait for.
            return true;
        }
    }
}

// Reaps an ended child, once what it left under its number is gone.
bool Reap(pid_t pid, int& status, struct rusage& usage) {
    RemoveClockOf(pid);
    for (;;) {
        if (wait4(pid, &status, 0, &usage) == pid) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Waits for the child and reads the captured streams meanwhile; the descriptors are closed.
CRunResult WaitAndCollect(pid_t pid, bool group, int fdOut, int fdErr,
                          std::chrono::milliseconds limit) {
    CRunResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int fds[2] = {fdOut, fdErr};
    std::string* texts[2] = {&result.out, &result.err};
    int status = 0;
    struct rusage usage {};
    bool reaped = false;
    bool killed = false;
    for (;;) {
        if (HasEnded(pid, false)) {
            if (!Reap(pid, status, usage)) {
                result.error = "cannot wait for the process";
                break;
            }
            reaped = true;
        }
        if (!reaped && std::chrono::steady_clock::now() > deadline) {
            kill(group ? -pid : pid, SIGKILL);
            HasEnded(pid, true);
            reaped = Reap(pid, status, usage);
            killed = true;
        }
        // The streams are read while the child runs, so that a child with much to say never
        // blocks on a full pipe; once it has ended, what is left is read, without waiting for
        // the end of a stream that something it started may hold open.
        pollfd polled[2];
        nfds_t count = 0;
        for (const int fd : fds) {
            if (fd >= 0) {
                polled[count++] = {fd, POLLIN, 0};
            }
        }
        if (reaped || count == 0) {
            for (int index = 0; index < 2; ++index) {
                if (fds[index] >= 0) {
                    ReadAvailable(fds[index], *texts[index]);
                }
            }
            if (reaped) {
                break;
            }
        }
        poll(polled, count, 1);
        for (int index = 0; index < 2; ++index) {
            if (fds[index] >= 0 && !ReadAvailable(fds[index], *texts[index])) {
                CloseIfOpen(fds[index]);
            }
        }
    }
    CloseIfOpen(fds[0]);
    CloseIfOpen(fds[1]);
    if (!reaped) {
        return result;
    }
    result.maxResidentKilobytes = usage.ru_maxrss;
    if (killed) {
        result.error = "still running after " + std::to_string(limit.count()) + " ms, killed";
        result.signal = SIGKILL;
        return result;
    }
    result.finished = true;
    result.exited = WIFEXITED(status);
    result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace

std::string Describe(const CRunResult& result) {
    std::ostringstream text;
    text << "finished=" << result.finished << " exited=" << result.exited
         << " status=" << result.exitStatus << " signal=" << result.signal << " stdout=["
         << result.out << "] stderr=[" << result.err << "]";
    if (!result.error.empty()) {
        text << " (" << result.error << ")";
    }
    return text.str();
}

CChildProcess::CChildProcess(const CSpawnRequest& request) : m_bOwnGroup(request.ownProcessGroup) {
    if (request.argv.empty()) {
        m_strStartError = "nothing to start";
        return;
    }
    // The child's ends of the pipes, by stream; closed here once it has them.
    int childEnds[3] = {-1, -1, -1};
    const CStreamUse uses[3] = {request.input, request.output,
                                request.errorToOutput ? CStreamUse::kNothing : request.error};
    bool piped = true;
    for (int stream = 0; stream < 3 && piped; ++stream) {
        if (uses[stream] == CStreamUse::kNothing || uses[stream] == CStreamUse::kInherit ||
            (stream == 0 && uses[stream] == CStreamUse::kCapture)) {
            continue;
        }
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            piped = false;
            break;
        }
        const int ours = stream == 0 ? ends[1] : ends[0];
        childEnds[stream] = stream == 0 ? ends[0] : ends[1];
        if (uses[stream] == CStreamUse::kCapture) {
            fcntl(ours, F_SETFL, fcntl(ours, F_GETFL) | O_NONBLOCK);
            (stream == 1 ? m_fdCapturedOut : m_fdCapturedErr) = ours;
        } else {
            (stream == 0 ? m_fdInput : m_fdOutput) = ours;
        }
    }
    if (piped) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int stream = 0; stream < 3; ++stream) {
            if (childEnds[stream] >= 0) {
                posix_spawn_file_actions_adddup2(&actions, childEnds[stream], stream);
            } else if (stream == 2 && request.errorToOutput) {
                posix_spawn_file_actions_adddup2(&actions, 1, 2);
            } else if (uses[stream] == CStreamUse::kInherit) {
                continue;
            } else {
                posix_spawn_file_actions_addopen(&actions, stream, "/dev/null",
                                                 stream == 0 ? O_RDONLY : O_WRONLY, 0);
            }
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (request.ownProcessGroup) {
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        std::vector<char*> args = NullTerminated(request.argv);
        std::vector<char*> envp = NullTerminated(request.environment);
        pid_t pid = -1;
        if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) == 0) {
            m_pid = pid;
        } else {
            m_strStartError =
                "cannot start " + request.argv[0] + " (is it installed? scripts/deps.sh test)";
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    } else {
        m_strStartError = "cannot make a pipe";
    }
    for (int& fd : childEnds) {
        CloseIfOpen(fd);
    }
    if (m_pid <= 0) {
        CloseIfOpen(m_fdInput);
        CloseIfOpen(m_fdOutput);
        CloseIfOpen(m_fdCapturedOut);
        CloseIfOpen(m_fdCapturedErr);
    }
}

CChildProcess::~CChildProcess() {
    CloseInput();
    if (m_pid > 0 && !m_bWaited) {
        Signal(SIGKILL);
        Wait(std::chrono::seconds(60));
    }
    CloseIfOpen(m_fdOutput);
}

void CChildProcess::CloseInput() {
    CloseIfOpen(m_fdInput);
}

void CChildProcess::Signal(int signal) const {
    if (m_pid > 0 && !m_bWaited) {
        kill(m_bOwnGroup ? -m_pid : m_pid, signal);
    }
}

CRunResult CChildProcess::Wait(std::chrono::milliseconds limit) {
    if (m_pid <= 0 || m_bWaited) {
        CRunResult result;
        result.error = m_pid <= 0 ? m_strStartError : "the process was waited for already";
        return result;
    }
    m_bWaited = true;
    const int fdOut = m_fdCapturedOut;
    const int fdErr = m_fdCapturedErr;
    m_fdCapturedOut = -1;
    m_fdCapturedErr = -1;
    return WaitAndCollect(m_pid, m_bOwnGroup, fdOut, fdErr, limit);
}

CRunResult RunToEnd(const CSpawnRequest& request, std::chrono::milliseconds limit) {
    CChildProcess child(request);
    return child.Wait(limit);
}

CRunResult WaitForProcess(pid_t pid, std::chrono::milliseconds limit, bool group) {
    return WaitAndCollect(pid, group, -1, -1, limit);
}
