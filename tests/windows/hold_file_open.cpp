// SPDX-License-Identifier: MIT
// Runs a program while this process holds a file open, the way another program would hold it:
//
//   hold_file_open exclusive|read-shared FILE PROGRAM [ARGUMENT...]
//
// "exclusive" opens the file with no sharing at all, as a first run of calendar-dials holds its
// placement file; "read-shared" lets others read it but not write, rename or delete it, as a
// viewer that has the picture open would. The program's exit status is passed on; 90 means
// that the file could not be opened and 91 that the program could not be started. Test-only:
// it never ships.

#include <windows.h>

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
    if (argc < 4 ||
        (std::strcmp(argv[1], "exclusive") != 0 && std::strcmp(argv[1], "read-shared") != 0)) {
        std::cerr << "usage: hold_file_open exclusive|read-shared FILE PROGRAM [ARGUMENT...]\n";
        return 2;
    }
    const DWORD share = std::strcmp(argv[1], "exclusive") == 0 ? 0 : FILE_SHARE_READ;
    const HANDLE held = CreateFileA(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING,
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
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(held);
    return static_cast<int>(status);
}
