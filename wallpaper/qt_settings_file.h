// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A text value of a settings file in the INI format of Qt's settings class, decoded as that
// class reads it: quotes, backslash escapes (\xhhhh names a UTF-16 code unit), a leading "@@"
// for a text that starts with "@". The result is UTF-8. Nothing when the group or key is absent
// or the value is not a single text (a list, an invalid or typed value).
std::optional<std::string> ReadQtSettingsText(std::string_view fileText, std::string_view group,
                                              std::string_view key);
