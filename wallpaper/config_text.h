// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The rules that the desktops' settings files share: how their lines are trimmed and their
// numbers read, where the user's settings live, and how large a settings file may be.

// Settings files and scripts are a few kilobytes; one far larger than this is not one.
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

// The text without the given characters at its start, its end, or both.
std::string_view TrimStart(std::string_view text, std::string_view characters);
std::string_view TrimEnd(std::string_view text, std::string_view characters);
std::string_view Trim(std::string_view text, std::string_view characters);

// A decimal integer that makes up the whole text, with an optional leading '-'; nothing for an
// empty text, other characters, or a number out of the range of int.
std::optional<int> ParseWholeInteger(std::string_view text);

// A folder of the XDG base directories: the variable's value where it is an absolute path (a
// relative one is ignored, as the base directories ask), else `belowHome` in the home folder
// where that is an absolute path; nothing without either. The one rule for every such folder.
std::optional<std::string> XdgBaseFolder(std::string_view value, std::string_view home,
                                         std::string_view belowHome);
// The same from this process's environment variable of that name and HOME.
std::optional<std::string> XdgBaseFolder(const char* variable, std::string_view belowHome);

// The user's configuration folder as the XDG base directories define it: XDG_CONFIG_HOME where
// it is an absolute path, else ".config" in the home folder; nothing without either.
std::optional<std::string> UserConfigFolder(std::string_view configHome, std::string_view home);
// The same from this process's XDG_CONFIG_HOME and HOME.
std::optional<std::string> UserConfigFolder();
