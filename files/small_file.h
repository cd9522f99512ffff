// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The whole text of a small regular file, such as a settings file or a script: nothing when the
// path names no regular file (a FIFO, a device or a folder is refused without waiting on it),
// when it cannot be read, or when it holds more than `maxBytes`.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes);
