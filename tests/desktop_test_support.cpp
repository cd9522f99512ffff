// SPDX-License-Identifier: MIT
#include "tests/desktop_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

std::vector<std::string> EnvironmentStrings(const CEnvironment& environment) {
    std::vector<std::string> strings;
    for (const auto& [name, value] : environment) {
        strings.push_back(name + "=" + value);
    }
    return strings;
}

// Starts a child whose standard streams are the given descriptors (-1: /dev/null); the
// descriptors are closed in the parent afterwards.
pid_t Spawn(const std::vector<std::string>& argv, const CEnvironment& environment, int input,
            int output, int error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int fds[3] = {input, output, error};
    for (int target = 0; target < 3; ++target) {
        if (fds[target] < 0) {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                             target == 0 ? O_RDONLY : O_WRONLY, 0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, fds[target], target);
        }
    }
    // The child gets a process group of its own, so that ending it ends what it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args = ArgumentVector(argv);
    const std::vector<std::string> strings = EnvironmentStrings(environment);
    std::vector<char*> envp;
    for (const std::string& variable : strings) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (const int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return pid;
}

// Waits for a child; past the deadline its whole process group is killed.
bool WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return true;
        }
        if (done < 0) {
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::string Describe(const CChildResult& result) {
    std::ostringstream text;
    text << "exited=" << result.exited << " code=" << result.exitCode << " stdout=[" << result.out
         << "] stderr=[" << result.err << "]";
    return text.str();
}

CChildResult RunChild(const std::vector<std::string>& argv, const CEnvironment& environment,
                      std::chrono::seconds timeLimit) {
    CChildResult result;
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        return result;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    const pid_t pid = Spawn(argv, environment, -1, outPipe[1], errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = "cannot start " + argv[0] + " (is it installed? scripts/deps.sh test)";
        return result;
    }
    // Reads both pipes while the child runs, so that a child with much output never blocks.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 50) <= 0) {
            continue;
        }
        for (int index = 0; index < 2; ++index) {
            if (fds[index].fd >= 0 && (fds[index].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                const ssize_t count = read(fds[index].fd, buffer, sizeof buffer);
                if (count > 0) {
                    texts[index]->append(buffer, static_cast<std::size_t>(count));
                } else {
                    close(fds[index].fd);
                    fds[index].fd = -1;
                    --open;
                }
            }
        }
    }
    int status = 0;
    const bool waited = WaitUntil(pid, deadline, status);
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            close(fd.fd);
        }
    }
    if (!waited) {
        result.err += "\n(killed after " + std::to_string(timeLimit.count()) + " s)";
        return result;
    }
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

CBackgroundChild::CBackgroundChild(const std::vector<std::string>& argv,
                                   const CEnvironment& environment, bool endsWithInput)
    : m_bEndsWithInput(endsWithInput) {
    int inPipe[2];
    int outPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        close(inPipe[0]);
        close(inPipe[1]);
        return;
    }
    m_fdInput = inPipe[1];
    m_fdOutput = outPipe[0];
    m_pid = Spawn(argv, environment, inPipe[0], outPipe[1], -1);
}

CBackgroundChild::~CBackgroundChild() {
    // Closing the input ends a child that waits on it; one that does not is asked to end, and
    // WaitUntil makes it end in the end.
    if (m_fdInput >= 0) {
        close(m_fdInput);
    }
    if (m_pid > 0) {
        int status = 0;
        if (!m_bEndsWithInput) {
            kill(-m_pid, SIGTERM);
        }
        WaitUntil(m_pid, std::chrono::steady_clock::now() + std::chrono::seconds(5), status);
    }
    if (m_fdOutput >= 0) {
        close(m_fdOutput);
    }
}

std::optional<std::string> CBackgroundChild::ReadLine(std::chrono::seconds timeLimit) {
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    while (m_fdOutput >= 0) {
        const std::size_t end = m_strPending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_strPending.substr(0, end);
            m_strPending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd fd = {m_fdOutput, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t count = read(m_fdOutput, buffer, sizeof buffer);
        if (count <= 0) {
            return std::nullopt;
        }
        m_strPending.append(buffer, static_cast<std::size_t>(count));
    }
    return std::nullopt;
}

CSessionBus::CSessionBus(const CEnvironment& environment)
    : m_child({"dbus-run-session", "--", "sh", "-c",
               "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"},
              environment, true) {
    if (std::optional<std::string> address = m_child.ReadLine(std::chrono::seconds(60))) {
        m_strAddress = *address;
    }
}

CVirtualDisplay::CVirtualDisplay(const std::string& size)
    : m_child(
          {"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", size + "x24"},
          {{"PATH", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"}},
          false) {
    if (std::optional<std::string> number = m_child.ReadLine(std::chrono::seconds(60))) {
        m_strName = ":" + *number;
    }
}

CEnvironment SessionEnvironment(const std::string& root) {
    namespace fs = std::filesystem;
    CEnvironment environment = {
        {"PATH", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"},
        {"LANG", "C.UTF-8"},
        {"HOME", root + "/home"},
        {"XDG_CONFIG_HOME", root + "/home/.config"},
        {"XDG_DATA_HOME", root + "/home/.local/share"},
        {"XDG_CACHE_HOME", root + "/home/.cache"},
        {"XDG_RUNTIME_DIR", root + "/run"},
    };
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        fs::create_directories(environment[name]);
    }
    fs::create_directories(environment["XDG_RUNTIME_DIR"]);
    chmod(environment["XDG_RUNTIME_DIR"].c_str(), 0700);
    return environment;
}

CChildResult RunDesktopDriver(const std::vector<std::string>& arguments,
                              const CEnvironment& environment) {
    std::vector<std::string> argv = {CALENDAR_DIALS_DESKTOP_DRIVER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunChild(argv, environment);
}

CChildResult RunDesktopDriverUnder(const std::vector<std::string>& wrapper,
                                   const std::vector<std::string>& arguments,
                                   const CEnvironment& environment) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(CALENDAR_DIALS_DESKTOP_DRIVER);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunChild(argv, environment);
}

std::string Expand(const std::string& text, const std::string& folder) {
    std::string expanded;
    for (const char c : text) {
        expanded += c == '@' ? folder : std::string(1, c);
    }
    return expanded;
}

void ExpectReadPath(const CChildResult& result, const std::optional<std::string>& expected,
                    const std::string& folder) {
    if (expected) {
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        EXPECT_EQ(result.out, Expand(*expected, folder));
    } else {
        EXPECT_EQ(result.exitCode, 1) << Describe(result);
        EXPECT_EQ(result.out, "");
    }
}
