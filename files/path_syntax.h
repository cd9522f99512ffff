// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// How the system spells paths: which bytes separate folders, whether a path may begin with a
// drive ("C:"), and which bytes begin a double-byte character whose second byte must never be
// taken for a separator.
struct CPathSyntax {
    bool backslashSeparates = false;
    bool hasDrives = false;
    bool (*isLeadByte)(std::uint8_t byte) = nullptr;
};

// Where the file name starts: just past the last separator after any drive, or past the drive
// when there is no separator.
std::size_t FileNameStart(std::string_view path, const CPathSyntax& syntax);

// The folder of a path, ending in the separator that ends it; empty when the path names no
// folder.
std::string_view FolderOf(std::string_view path, const CPathSyntax& syntax);

// The file name's extension from its last dot on, the dot included; empty without a dot. A dot
// in a folder name does not count.
std::string_view ExtensionOf(std::string_view path, const CPathSyntax& syntax);
