// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <string_view>

// Text rules of file names, settings and commands that treat only ASCII letters as having a
// case: bytes beyond ASCII, parts of UTF-8 or of a code page's characters, stay as they are.

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

constexpr bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}
