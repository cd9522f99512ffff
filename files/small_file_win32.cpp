// SPDX-License-Identifier: MIT
#include "files/small_file.h"

#include <windows.h>

#include <cstdint>

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes) {
    // Shared for reading and writing alike, so that a file that another program has open is
    // still read; a device or a pipe is refused below before anything is read from it.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
        CloseHandle(file);
        return std::nullopt;
    }
    // Read to the end: a file that grew meanwhile past the limit is refused.
    std::string text;
    char buffer[16 * 1024];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &count, nullptr) ||
            text.size() + count > maxBytes) {
            CloseHandle(file);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, count);
    }
    CloseHandle(file);
    return text;
}
