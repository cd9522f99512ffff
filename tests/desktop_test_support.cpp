// SPDX-License-Identifier: MIT
#include "tests/desktop_test_support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

// Each entry becomes one NAME=value string, so a map holding LANG and C.UTF-8 gives
// "LANG=C.UTF-8".
std::vector<std::string> EnvironmentStrings(const CEnvironment& environment) {
    std::vector<std::string> strings;
    for (const auto& [name, value] : environment) {
        strings.push_back(name + "=" + value);
    }
    return strings;
}

// The child gets a process group of its own, so that ending it ends what it started.
CSpawnRequest Request(const std::vector<std::string>& argv, const CEnvironment& environment) {
    CSpawnRequest request;
    request.argv = argv;
    request.environment = EnvironmentStrings(environment);
    request.ownProcessGroup = true;
    return request;
}

}  // namespace

std::string Describe(const CChildResult& result) {
    std::ostringstream text;
    text << "exited=" << result.exited << " code=" << result.exitCode << " stdout=[" << result.out
         << "] stderr=[" << result.err << "]";
    return text.str();
}

// Blocks until the run is over and captures both streams apart. A child that did not exit by
// itself gets exit code -1, so it can match neither the 0 nor the 1 that tests expect.
CChildResult RunChild(const std::vector<std::string>& argv, const CEnvironment& environment,
                      std::chrono::seconds timeLimit) {
    CSpawnRequest request = Request(argv, environment);
    request.output = CStreamUse::kCapture;
    request.error = CStreamUse::kCapture;
    CRunResult run = RunToEnd(request, timeLimit);
    CChildResult result;
    result.out = std::move(run.out);
    result.err = std::move(run.err);
    if (!run.error.empty()) {
        // The runner's own error joins the child's stderr in parentheses, on a new line only if
        // there was output: "x" and "late" become "x\n(late)", while an empty stderr gives
        // "(late)".
        result.err += (result.err.empty() ? "" : "\n") + ("(" + run.error + ")");
    }
    result.exited = run.exited;
    result.exitCode = run.exited ? run.exitStatus : -1;
    return result;
}

CBackgroundChild::CBackgroundChild(const std::vector<std::string>& argv,
                                   const CEnvironment& environment, bool endsWithInput)
    : m_bEndsWithInput(endsWithInput), m_child([&] {
          // The request is built inside the initializer because m_child takes it at construction.
          // Input is a pipe so that closing it can serve as the signal to end; output is a pipe
          // for ReadLine.
          CSpawnRequest request = Request(argv, environment);
          request.input = CStreamUse::kPipe;
          request.output = CStreamUse::kPipe;
          return request;
      }()) {}

CBackgroundChild::~CBackgroundChild() {
    // Closing the input ends a child that waits on it; one that does not is asked to end, and
    // is killed when it does not end in the end.
    m_child.CloseInput();
    // A child that never started has no process group to signal or wait for.
    if (m_child.Started()) {
        if (!m_bEndsWithInput) {
            m_child.Signal(SIGTERM);
        }
        m_child.Wait(std::chrono::seconds(5));
        EndTheRestOfTheGroup(m_child.Pid());
    }
}

// What the child started may outlive it: the services that a session bus started flush their
// settings into the test's folder as the bus goes, after the test would have removed it. They
// are given the time a busy machine needs to end, then killed.
void CBackgroundChild::EndTheRestOfTheGroup(pid_t group) {
    // Signal 0 delivers nothing and only tests whether the group still has a member; the negative
    // number addresses the whole group rather than one process.
    const auto ended = [group](std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (kill(-group, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asked once more after the loop, so a group that ended during the last sleep still counts
        // as ended.
        return kill(-group, 0) != 0;
    };
    if (!ended(std::chrono::seconds(30))) {
        kill(-group, SIGKILL);
        // SIGKILL takes effect asynchronously, so this waits again, for a bounded time, before the
        // destructor goes on.
        ended(std::chrono::seconds(30));
    }
}

// Returns one line without its newline; bytes read beyond it stay in m_strPending for the next
// call. The result is empty at the time limit, at end of output or on a read error, and an
// unfinished line is then not returned.
std::optional<std::string> CBackgroundChild::ReadLine(std::chrono::seconds timeLimit) {
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    const int fdOutput = m_child.OutputFd();
    while (fdOutput >= 0) {
        const std::size_t end = m_strPending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_strPending.substr(0, end);
            m_strPending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Stopping here also keeps a negative timeout from poll, which would take it as no limit
        // at all.
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd fd = {fdOutput, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the deadline decides
        // whether to try again.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t count = read(fdOutput, buffer, sizeof buffer);
        if (count <= 0) {
            return std::nullopt;
        }
        m_strPending.append(buffer, static_cast<std::size_t>(count));
    }
    return std::nullopt;
}

// The shell prints the bus address, then becomes a cat that blocks on its input. Closing that
// input ends cat and with it the session, hence the true for endsWithInput. If no line arrives,
// the address stays empty, which callers check.
CSessionBus::CSessionBus(const CEnvironment& environment)
    : m_child({"dbus-run-session", "--", "sh", "-c",
               "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"},
              environment, true) {
    if (std::optional<std::string> address = m_child.ReadLine(std::chrono::seconds(60))) {
        m_strAddress = *address;
    }
}

// With -displayfd the server picks a free number and writes it to stdout once it is ready, so
// reading "99" yields ":99" and also waits for startup. Because of -noreset, properties on the
// root window outlive the client that set them, even if it was the last one connected.
CVirtualDisplay::CVirtualDisplay(const std::string& size)
    : m_child(
          {"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", size + "x24"},
          {{"PATH", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"}},
          false) {
    if (std::optional<std::string> number = m_child.ReadLine(std::chrono::seconds(60))) {
        m_strName = ":" + *number;
    }
}

// Only PATH comes from the calling process. DISPLAY and the bus address are absent, so a test must
// add them itself, and the settings folders all lie under root.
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
    // The XDG base directory rules want this folder open to its owner alone, while
    // create_directories leaves the mode to the umask.
    chmod(environment["XDG_RUNTIME_DIR"].c_str(), 0700);
    return environment;
}

CChildResult RunDesktopDriver(const std::vector<std::string>& arguments,
                              const CEnvironment& environment) {
    std::vector<std::string> argv = {CALENDAR_DIALS_DESKTOP_DRIVER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunChild(argv, environment);
}

// The wrapper's words come first and must run the rest as a command: {"env", "-i"} with {"read"}
// gives env -i, the driver, then read.
CChildResult RunDesktopDriverUnder(const std::vector<std::string>& wrapper,
                                   const std::vector<std::string>& arguments,
                                   const CEnvironment& environment) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(CALENDAR_DIALS_DESKTOP_DRIVER);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunChild(argv, environment);
}

// Every @ is replaced, with no way to escape one: for folder /tmp/t, "@/one.bmp" becomes
// "/tmp/t/one.bmp". An @ inside the folder's own name is not expanded again.
std::string Expand(const std::string& text, const std::string& folder) {
    std::string expanded;
    for (const char c : text) {
        expanded += c == '@' ? folder : std::string(1, c);
    }
    return expanded;
}

// The output is compared exactly, so a trailing newline would fail. No expected path means exit
// code 1 with empty output, which tells a clean "none" from a child that was killed.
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
