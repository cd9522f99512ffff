// SPDX-License-Identifier: MIT
#include "settings/settings_choices.h"

#include <algorithm>

#include "setup/dial_set_record.h"
#include "setup/setup_options.h"

CChoices CurrentChoices(const CCheck& check, const CUserFolders& folders) {
    CChoices choices;
    choices.dialSet = CurrentSet(check, folders);
    // Pictures from the program folder were never laid onto anything; a record without a
    // blend tells the plain set.
    const bool userPictures = std::ranges::any_of(check.companions, [](const auto& companion) {
        return companion.name == kMonthDialName && companion.fromUser;
    });
    choices.blend = userPictures && IsBlendedSet(folders);
    if (check.output) {
        choices.output = check.output->name;
    }
    return choices;
}

std::vector<std::string> ApplyOptions(const CChoices& current, const CChoices& wanted) {
    std::vector<std::string> options;
    // The output goes first: it decides the part of the picture that a corner is of.
    if (wanted.output && wanted.output != current.output) {
        options.insert(options.end(), {"--output", *wanted.output});
    }
    if (wanted.corner) {
        options.insert(options.end(), {"--corner", kCornerNames[static_cast<int>(*wanted.corner)],
                                       "--margin", std::to_string(wanted.margin)});
    }
    // A set of the user's own stays as long as no set is chosen; turning the blend off or on
    // lays the chosen set's pictures again.
    const bool setChanges = wanted.dialSet && wanted.dialSet != current.dialSet;
    const bool blendChanges = wanted.blend != current.blend;
    if (wanted.dialSet && (setChanges || (blendChanges && !wanted.blend))) {
        options.insert(options.end(), {"--dial-set", *wanted.dialSet});
    }
    if (!options.empty() && !wanted.blend) {
        options.push_back("--no-blend");
    } else if (options.empty() && blendChanges && wanted.blend) {
        options.push_back("--blend");
    }
    return options;
}
