// SPDX-License-Identifier: MIT
#include "wallpaper/sway_command.h"

#include <algorithm>
#include <string_view>

#include "wallpaper/sway_config.h"

namespace {

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool IsPlain(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+").find(c) != std::string_view::npos ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Every character that any step could read as syntax carries a backslash: sway's splitting
// keeps an escaped character inside the argument, its variable replacement skips an escaped
// '$', and the shell's expansion turns "\c" into c. A backslash itself goes in double quotes,
// where the shell reads "\\" as one backslash and a preceding backslash cannot pair with the
// next character. Spaces are escaped rather than quoted, so the text never holds two spaces in
// a row, which sway would rewrite.
//
// A configuration file's commands pass one more step before the shell's expansion, which
// resolves C escapes (\\, \', \", \? and the letters of control characters) and leaves other
// backslashes: there each backslash that this step would take carries another one, and one
// more so that the splitting still sees the quote or backslash after it as escaped.
std::optional<std::string> QuotePath(const std::string& path, bool forConfigFile) {
    if (path.empty() || std::ranges::any_of(path, IsControl)) {
        return std::nullopt;
    }
    std::string quoted;
    for (const char c : path) {
        if (c == '\\') {
            quoted += forConfigFile ? "\"\\\\\\\\\"" : "\"\\\\\"";
        } else if (IsPlain(c)) {
            quoted += c;
        } else {
            const bool resolved = c == '\'' || c == '"' || c == '?';
            quoted += forConfigFile && resolved ? "\\\\\\" : "\\";
            quoted += c;
        }
    }
    // A path that is only a mode's name would be taken for the mode. The modes' first letters
    // that a configuration file's step resolves (f and t) need the backslash kept for the shell.
    if (quoted.front() != '\\' && quoted.front() != '"' && IsSwayScalingMode(quoted)) {
        quoted.insert(0, forConfigFile ? "\\\\" : "\\");
    }
    return quoted;
}

// Output names and identifiers are not expanded by the shell, but sway removes the quotes of
// an argument that starts with one: double quotes keep an identifier's spaces together.
std::optional<std::string> QuoteOutput(const std::string& output) {
    if (output.empty() || std::ranges::any_of(output, IsControl)) {
        return std::nullopt;
    }
    if (std::ranges::all_of(output, [](char c) { return IsPlain(c) || c == '*'; })) {
        return output;
    }
    if (std::ranges::any_of(output, [](char c) { return c == '"' || c == '\\' || c == '$'; })) {
        return std::nullopt;
    }
    return "\"" + output + "\"";
}

bool IsModeWord(const std::string& mode) {
    return !mode.empty() && std::ranges::all_of(mode, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

}  // namespace

std::optional<std::vector<std::string>> SwayBackgroundCommand(const std::string& output,
                                                              const std::string& path,
                                                              const std::string& mode) {
    const std::optional<std::string> quotedOutput = QuoteOutput(output);
    const std::optional<std::string> quotedPath = QuotePath(path, false);
    if (!quotedOutput || !quotedPath || !IsModeWord(mode)) {
        return std::nullopt;
    }
    // "--" ends swaymsg's own options, so that nothing here is taken for one.
    return std::vector<std::string>{"swaymsg", "--",        "output", *quotedOutput,
                                    "bg",      *quotedPath, mode};
}

std::optional<std::string> SwayBackgroundConfigLine(const std::string& output,
                                                    const std::string& path,
                                                    const std::string& mode) {
    const std::optional<std::string> quotedOutput = QuoteOutput(output);
    const std::optional<std::string> quotedPath = QuotePath(path, true);
    if (!quotedOutput || !quotedPath || !IsModeWord(mode)) {
        return std::nullopt;
    }
    return "output " + *quotedOutput + " bg " + *quotedPath + " " + mode;
}
