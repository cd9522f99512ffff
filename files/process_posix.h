// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Starting the desktop's own programs. The program is found on PATH and gets exactly the given
// argument vector, never a shell, with no input and with its messages kept from the user. One
// that cannot be started, fails or outlives the time limit (it is then killed) counts as failed;
// nothing is reported.

// Whether the program ran and exited with status 0.
bool RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds timeLimit);

// The standard output of a program that ran and exited with status 0, at most `maxBytes` of it;
// nothing when it failed or wrote more.
std::optional<std::string> RunProgramForOutput(const std::vector<std::string>& arguments,
                                               std::chrono::milliseconds timeLimit,
                                               std::size_t maxBytes = 4 << 20);
