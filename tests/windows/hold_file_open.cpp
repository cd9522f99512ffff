// SPDX-License-Identifier: MIT
// Runs a program while this process holds a file open, the way another program would hold it:
//
//   hold_file_open exclusive|exclusive:MILLISECONDS|read-shared FILE PROGRAM [ARGUMENT...]
//
// "exclusive" opens the file with no sharing at all, as a first run of calendar-dials holds its
// placement file; "read-shared" lets others read it but not write, rename or delete it, as a
// viewer that has the picture open would. "exclusive:MILLISECONDS" holds it so for that long
// after starting the program and then lets go, as a first run that ends; a program that ended
// before then did not wait for the file. The program's exit status is passed on; 90 means
// that the file could not be opened, 91 that the program could not be started and 92 that it
// ended while the file was still held for a time. Test-only: it never ships.

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Quotes one argument for a Windows command line.
std::string Quoted(const char* argument) {
    std::string quoted = "\"";
    for (const char* p = argument; *p != '\0'; ++p) {
        if (*p == '"') {
            quoted += '\\';
        }
        quoted += *p;
    }
    return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kTimed = "exclusive:";
    const bool timed = argc >= 2 && std::strncmp(argv[1], kTimed, std::strlen(kTimed)) == 0;
    if (argc < 4 || (!timed && std::strcmp(argv[1], "exclusive") != 0 &&
                     std::strcmp(argv[1], "read-shared") != 0)) {
        std::cerr << "usage: hold_file_open exclusive|exclusive:MILLISECONDS|read-shared FILE "
                     "PROGRAM [ARGUMENT...]\n";
        return 2;
    }
    const DWORD holdFor =
        timed ? static_cast<DWORD>(std::strtoul(argv[1] + std::strlen(kTimed), nullptr, 10))
              : INFINITE;
    const DWORD share = std::strcmp(argv[1], "read-shared") == 0 ? FILE_SHARE_READ : 0;
    HANDLE held = CreateFileA(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::cerr << "cannot open " << argv[2] << ": error " << GetLastError() << "\n";
        return 90;
    }
    std::string commandLine;
    for (int i = 3; i < argc; ++i) {
        commandLine += (i > 3 ? " " : "") + Quoted(argv[i]);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::cerr << "cannot start " << argv[3] << ": error " << GetLastError() << "\n";
        CloseHandle(held);
        return 91;
    }
    if (holdFor != INFINITE) {
        if (WaitForSingleObject(process.hProcess, holdFor) != WAIT_TIMEOUT) {
            std::cerr << argv[3] << " ended while " << argv[2] << " was held\n";
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            CloseHandle(held);
            return 92;
        }
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }
    return static_cast<int>(status);
}
