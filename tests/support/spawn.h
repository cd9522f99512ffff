// SPDX-License-Identifier: MIT
#pragma once

// Starting the programs that the tests run (the program itself, the desktops' own tools and
// servers) with an environment of their own, and waiting for them with a time limit, so that a
// run that waits for something never hangs the suite.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// What becomes of a standard stream of the child.
enum class CStreamUse {
    kNothing,  // /dev/null
    kCapture,  // read into the result while the child runs
    kPipe,     // a pipe whose other end the caller reads or writes (InputFd(), OutputFd())
    kInherit,  // the caller's own
};

struct CSpawnRequest {
    // argv[0] is found on PATH when it has no slash.
    std::vector<std::string> argv;
    // The whole environment, as NAME=value: nothing of the test's own environment leaks in.
    std::vector<std::string> environment;
    CStreamUse input = CStreamUse::kNothing;  // kCapture is taken as kNothing
    CStreamUse output = CStreamUse::kNothing;
    CStreamUse error = CStreamUse::kNothing;
    // The standard error goes where the standard output goes, interleaved with it.
    bool errorToOutput = false;
    // A process group of its own, so that ending the child ends what it started.
    bool ownProcessGroup = false;
};

// How a run ended.
struct CRunResult {
    bool finished = false;  // false: it could not be started, or was killed at the time limit
    bool exited = false;    // ended by itself with an exit status
    int exitStatus = -1;
    int signal = 0;  // the signal that ended it, if one did
    long maxResidentKilobytes = 0;
    std::string out;    // what a captured standard output held
    std::string err;    // what a captured standard error held
    std::string error;  // why the run could not be started or waited for, or was killed
};

// finished, exited, status, signal, the captured streams and any error, for a failure message.
std::string Describe(const CRunResult& result);

// A started child. It is waited for by Wait(); one that is destroyed without that is killed and
// waited for then.
class CChildProcess {
public:
    explicit CChildProcess(const CSpawnRequest& request);
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The ends of kPipe streams that stay with the caller; -1 for the others. CloseInput()
    // lets a child that reads its input to the end see that end.
    int InputFd() const { return m_fdInput; }
    int OutputFd() const { return m_fdOutput; }
    void CloseInput();
    // Leaves the child to the caller, who waits for it by its number (WaitForProcess()).
    void Detach() { m_bWaited = true; }

    // Sends a signal to the child, or to its whole group when it has one of its own.
    void Signal(int signal) const;
    // Waits for the child's end, reading what it writes to captured streams meanwhile. A child
    // still running after `limit` is killed (with its group) and counts as unfinished.
    CRunResult Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    pid_t m_pid = -1;
    bool m_bOwnGroup = false;
    bool m_bWaited = false;
    int m_fdInput = -1;
    int m_fdOutput = -1;
    int m_fdCapturedOut = -1;
    int m_fdCapturedErr = -1;
    std::string m_strStartError;
};

// Starts a child and waits for it, as CChildProcess::Wait does.
CRunResult RunToEnd(const CSpawnRequest& request,
                    std::chrono::milliseconds limit = std::chrono::seconds(60));

// Waits for a process started elsewhere, as CChildProcess::Wait does, killing it (or its
// group, when `group` is set) past the limit.
CRunResult WaitForProcess(pid_t pid, std::chrono::milliseconds limit, bool group = false);
