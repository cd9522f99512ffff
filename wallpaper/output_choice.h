// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The output whose picture the user chose to carry the dials, kept in the user's settings
// folder beside the placement file: calendar-dials-setup --output writes it, and every run of
// the program and of the check reads it. One line, the output's connector name. Without the
// file the dials go onto the primary output's picture.
inline constexpr const char* kOutputChoiceFileName = "output.txt";

// The name on the file's first line, without the line's end and surrounding blanks; nothing
// for a line that holds no name or one too long to be an output's.
std::optional<std::string> OutputChoiceOfText(std::string_view text);

// The choice kept in that folder, which ends in a separator; nothing without one.
std::optional<std::string> ReadOutputChoice(const std::string& settingsFolder);
