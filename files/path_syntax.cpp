// SPDX-License-Identifier: MIT
#include "files/path_syntax.h"

namespace {

// Splits a path into folder, file name and extension by looking at its bytes alone. FolderOf and
// ExtensionOf both build on FileNameStart and return views into the caller's path, so its bytes
// must outlive them.
std::size_t DriveLength(std::string_view path, const CPathSyntax& syntax) {
    return syntax.hasDrives && path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

bool IsSeparator(char c, const CPathSyntax& syntax) {
    return c == '/' || (syntax.backslashSeparates && c == '\\');
}

// Calls visit(index) for every character of the path from `start`, stepping over the second
// byte of double-byte characters.
template <typename Visit>
void ForEachCharacter(std::string_view path, std::size_t start, const CPathSyntax& syntax,
                      Visit visit) {
    for (std::size_t i = start; i < path.size(); ++i) {
        visit(i);
        // The second byte of a pair can equal a backslash, as 0x5C does in Shift-JIS, so a plain
        // search backwards could cut a name in two.
        if (syntax.isLeadByte != nullptr && syntax.isLeadByte(static_cast<std::uint8_t>(path[i])) &&
            i + 1 < path.size()) {
            ++i;
        }
    }
}

}  // namespace

std::size_t FileNameStart(std::string_view path, const CPathSyntax& syntax) {
    std::size_t start = DriveLength(path, syntax);
    ForEachCharacter(path, start, syntax, [&](std::size_t i) {
        if (IsSeparator(path[i], syntax)) {
            start = i + 1;
        }
    });
    return start;
}

std::string_view FolderOf(std::string_view path, const CPathSyntax& syntax) {
    const std::size_t start = FileNameStart(path, syntax);
    // With drives, "C:a" gives start 2 with ':' before it, hence no folder; "C:\a" gives start 3
    // and the folder "C:\".
    if (start == 0 || !IsSeparator(path[start - 1], syntax)) {
        return {};
    }
    return path.substr(0, start);
}

std::string_view ExtensionOf(std::string_view path, const CPathSyntax& syntax) {
    const std::size_t nameStart = FileNameStart(path, syntax);
    std::size_t dot = std::string_view::npos;
    ForEachCharacter(path, nameStart, syntax, [&](std::size_t i) {
        if (path[i] == '.') {
            dot = i;
        }
    });
    // "a.tar.gz" gives ".gz", and ".profile" is extension as a whole.
    return dot == std::string_view::npos ? std::string_view{} : path.substr(dot);
}
