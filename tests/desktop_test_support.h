// SPDX-License-Identifier: MIT
#pragma once

// What the desktop backend tests need around the real components: child processes with an
// environment of their own, a private session bus and a throwaway X server.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/spawn.h"

// The whole environment of a child process: nothing of the test's own environment leaks in.
using CEnvironment = std::map<std::string, std::string>;

struct CChildResult {
    bool exited = false;  // Ended by itself rather than by a signal or the time limit.
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string Describe(const CChildResult& result);

// Runs a program (found on PATH when the name has no slash) with exactly the given environment
// and no input. One that outlives the time limit is killed, so a test never hangs on it.
CChildResult RunChild(const std::vector<std::string>& argv, const CEnvironment& environment,
                      std::chrono::seconds timeLimit = std::chrono::seconds(60));

// A program that runs beside a test. Its standard input is a pipe that stays open for the
// object's life; its standard output can be read line by line. At the end, a child that
// `endsWithInput` is left to end when its input closes; any other is sent SIGTERM.
class CBackgroundChild {
public:
    CBackgroundChild(const std::vector<std::string>& argv, const CEnvironment& environment,
                     bool endsWithInput);
    ~CBackgroundChild();
    CBackgroundChild(const CBackgroundChild&) = delete;
    CBackgroundChild& operator=(const CBackgroundChild&) = delete;

    bool Started() const { return m_child.Started(); }
    pid_t Pid() const { return m_child.Pid(); }
    // The next line of output, without its line end; empty when none came within the time.
    std::optional<std::string> ReadLine(std::chrono::seconds timeLimit);

private:
    static void EndTheRestOfTheGroup(pid_t group);

    bool m_bEndsWithInput;
    CChildProcess m_child;
    std::string m_strPending;
};

// A session bus of its own, run by dbus-run-session. Services that it starts on demand (the
// xfconf daemon, dconf's writer) inherit the environment given here. The bus ends when the object
// is destroyed.
class CSessionBus {
public:
    explicit CSessionBus(const CEnvironment& environment);

    // The bus address, empty if the bus did not start.
    const std::string& Address() const { return m_strAddress; }

private:
    CBackgroundChild m_child;
    std::string m_strAddress;
};

// An X server of its own (Xvfb, with one output named "screen"), on a free display number, with
// a screen of the given size.
class CVirtualDisplay {
public:
    explicit CVirtualDisplay(const std::string& size = "640x480");

    // ":N", empty if the server did not start.
    const std::string& Name() const { return m_strName; }

private:
    CBackgroundChild m_child;
    std::string m_strName;
};

// The folders that a desktop session keeps its state in, all inside `root`, and the environment
// that points there: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR,
// with PATH and a UTF-8 locale.
CEnvironment SessionEnvironment(const std::string& root);

// "@" in a case's texts stands for the test's own folder.
std::string Expand(const std::string& text, const std::string& folder);

// What a "read" of the driver must have given: the expected path, "@" standing for `folder`,
// or, without one, no path.
void ExpectReadPath(const CChildResult& result, const std::optional<std::string>& expected,
                    const std::string& folder);

// The test driver that runs the real desktop backend, as the program picks it, in a process of
// its own: "read" prints the path and exits 0, or exits 1 for no path; "apply" reads and then
// applies the path read, or the path given after it.
CChildResult RunDesktopDriver(const std::vector<std::string>& arguments,
                              const CEnvironment& environment);

// The same driver run under another program, a tracer for example, that is given the driver's
// command line after its own arguments.
CChildResult RunDesktopDriverUnder(const std::vector<std::string>& wrapper,
                                   const std::vector<std::string>& arguments,
                                   const CEnvironment& environment);
