// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One "output ... bg" command of a sway configuration, in the order sway runs them.
struct CSwayBackground {
    // The output it is for: a connector name, a "make model serial" identifier or "*".
    std::string output;
    // The image as sway opens it; empty where the command paints a colour, or names its image
    // in a way this reading cannot follow.
    std::string path;
    // The scaling mode as written: stretch, fill, fit, center or tile.
    std::string mode;
};

// Whether a word is one of sway's scaling modes, in any case: the word that ends the file name
// of a background command.
bool IsSwayScalingMode(std::string_view word);

// What the reading of a configuration needs from outside.
struct CSwayConfigContext {
    // The environment that the path expansion reads ($HOME, $XDG_...). A HOME entry also stands
    // for "~".
    std::map<std::string, std::string> environment;
    // The files that an include pattern names (an absolute pattern after expansion), with their
    // text, in the order sway reads them.
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& pattern)>
        readIncluded;
    // Whether a file exists: sway drops a background whose image it cannot find.
    std::function<bool(const std::string& path)> fileExists;
};

// The background commands of a configuration and of the files it includes. `configPath` is the
// file the text came from: relative image paths and include patterns are taken from its folder.
std::vector<CSwayBackground> ReadSwayBackgrounds(std::string_view configText,
                                                 const std::string& configPath,
                                                 const CSwayConfigContext& context);

// Expands a path as sway's own expansion does (the shell's rules for quotes, backslashes,
// ~ and $NAME or ${NAME}), without running anything: nothing for a text that would need a
// command run, a pattern matched, another user's home looked up, or that the expansion refuses.
std::optional<std::string> ExpandSwayPath(std::string_view text,
                                          const std::map<std::string, std::string>& environment);
