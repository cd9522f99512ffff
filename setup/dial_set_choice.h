// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/check_findings.h"
#include "setup/setup_state.h"

// The dial set that a change of the setup lays out: the style that --dial-set names, else the
// style of the set in use; the language that --language names, else the language of the set
// that the user had, else, the first time the setup sets the dials up, the language of the
// user's dates (LC_TIME). A language without a set is English, and the user is told so.
struct CDialSetChoice {
    // Empty where the user's own pictures stay as they are: no set is in use and none asked.
    std::optional<std::string> set;
    // What the user is told of the choice.
    std::vector<std::string> lines;
};
CDialSetChoice ChooseDialSet(const CCheck& check, const CUserFolders& folders,
                             const std::optional<std::string>& style,
                             const std::optional<std::string>& language,
                             const std::string& timeLocale);

// For the check: where the dial pictures are still the install's and the user's dates ask for
// the set of another language, the line that tells how to have it; empty otherwise.
std::optional<std::string> LanguageHint(const CCheck& check, const CUserFolders& folders,
                                        const std::string& timeLocale);
