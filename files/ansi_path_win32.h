// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

// Paths between the byte strings of the system's ANSI code page, which the program's own paths
// are, and the wide text that the file system keeps. Both give nothing rather than a path
// that could name another file: a byte sequence that is no text of the code page, and a
// character that the code page has no exact form for.
std::optional<std::wstring> WideFromAnsi(const std::string& text);
std::optional<std::string> AnsiFromWide(const std::wstring& text);
