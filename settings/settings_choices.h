// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/check_findings.h"
#include "setup/screen_fit.h"
#include "setup/setup_options.h"
#include "setup/setup_state.h"

// What the settings window lets the user choose, before anything is written.
struct CChoices {
    // A corner of the part of the picture that the screen shows; none keeps the dials where the
    // placement puts them now.
    std::optional<CCorner> corner;
    int margin = kDefaultMargin;
    // A set of the program folder; none for pictures of the user's own, which no set is.
    std::optional<std::string> dialSet;
    bool blend = true;
    // The output, by its connector name, whose part of the picture carries the dials; none
    // where the session tells of no output.
    std::optional<std::string> output{};

    friend bool operator==(const CChoices&, const CChoices&) = default;
};

// The choices that the user's files hold now, as far as they tell: the set that the pictures
// are, whether they were laid onto the wallpaper and the output that they go onto.
CChoices CurrentChoices(const CCheck& check, const CUserFolders& folders);

// The options of calendar-dials-setup that turn `current` into `wanted`: an output that
// differs, a corner with its margin, a set that differs, and the blend where it differs or
// where another change would otherwise blend. Empty where nothing would change. They are
// options that the setup's own parser takes.
std::vector<std::string> ApplyOptions(const CChoices& current, const CChoices& wanted);
