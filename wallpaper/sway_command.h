// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

// The swaymsg argument vector that sets an output's background: "output <output> bg <path>
// <mode>". swaymsg joins its arguments into one command text, which sway splits at spaces, ';'
// and ',', then replaces its variables in and hands the file name to the shell's word
// expansion. The output and the path are quoted for all of these steps, so that any path stays
// one file name and no part of it can become another command, a variable or a shell expansion.
// Nothing for a path or output name that cannot be passed that way (empty, or holding a line
// end or another control character).
std::optional<std::vector<std::string>> SwayBackgroundCommand(const std::string& output,
                                                              const std::string& path,
                                                              const std::string& mode);

// The same command as a line of sway's configuration file, whose commands sway reads with one
// step more (C escapes resolved before the shell's expansion), so that the line names the path
// exactly. Nothing where the command has none.
std::optional<std::string> SwayBackgroundConfigLine(const std::string& output,
                                                    const std::string& path,
                                                    const std::string& mode);
