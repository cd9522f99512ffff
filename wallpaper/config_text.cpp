// SPDX-License-Identifier: MIT
#include "wallpaper/config_text.h"

#include <charconv>
#include <cstdlib>

// The result is a view into the caller's text, so it lives no longer than that text. A text made
// only of the given characters gives an empty view.
std::string_view TrimStart(std::string_view text, std::string_view characters) {
    const std::size_t start = text.find_first_not_of(characters);
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view TrimEnd(std::string_view text, std::string_view characters) {
    const std::size_t last = text.find_last_not_of(characters);
    // The position becomes a length by adding one: trimming spaces from "ab  " finds the last
    // character at 1 and keeps 2.
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text, std::string_view characters) {
    return TrimEnd(TrimStart(text, characters), characters);
}

std::optional<int> ParseWholeInteger(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The conversion stops at the first character that is no digit, so "12px" succeeds with 12 and
    // only the end position gives it away. A leading space or '+' is an error already.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::string> XdgBaseFolder(std::string_view value, std::string_view home,
                                         std::string_view belowHome) {
    // An empty value fails this test just as a relative one does, so both go on to the home
    // folder.
    if (value.starts_with('/')) {
        return std::string(value);
    }
    // A relative home would name another folder in every working folder.
    if (home.starts_with('/')) {
        return std::string(home) + "/" + std::string(belowHome);
    }
    return std::nullopt;
}

std::optional<std::string> XdgBaseFolder(const char* variable, std::string_view belowHome) {
    const char* value = std::getenv(variable);
    const char* home = std::getenv("HOME");
    // A string_view must not be made from a null pointer, so an unset variable is passed on as an
    // empty text.
    return XdgBaseFolder(value != nullptr ? value : "", home != nullptr ? home : "", belowHome);
}

std::optional<std::string> UserConfigFolder(std::string_view configHome, std::string_view home) {
    return XdgBaseFolder(configHome, home, ".config");
}

std::optional<std::string> UserConfigFolder() {
    return XdgBaseFolder("XDG_CONFIG_HOME", ".config");
}
