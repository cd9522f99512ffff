// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The background that feh restores from the script it writes (~/.fehbg): how it places the
// images and which images, one per screen. The script is read as text, never run.
struct CFehBackground {
    // The placement option: --bg-center, --bg-fill, --bg-max, --bg-scale or --bg-tile.
    std::string mode;
    // The other options of the command that shape the picture, each followed by its value
    // where it takes one (--image-bg black, --xinerama-index 0, --no-xinerama).
    std::vector<std::string> options;
    // The image paths in the order feh gives them to the screens.
    std::vector<std::string> images;
};

// The feh command of the script: the first command after comments and empty lines, in the
// quoting that feh writes and a POSIX shell reads, with ~ before a slash standing for `home`.
// Nothing for a script whose command is not feh, or that would need the shell to expand or run
// anything (variables, command substitution, patterns, pipes, several commands on a line), or
// that names an option feh does not write there.
std::optional<CFehBackground> ParseFehbgScript(std::string_view script, std::string_view home);

// The argument vector that shows the background again with `firstImage` on the first screen:
// the same placement and options, without rewriting the script.
std::vector<std::string> FehArguments(const CFehBackground& background,
                                      const std::string& firstImage);
