// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "setup/screen_fit.h"

// What the command line asks of calendar-dials-setup.
struct COptions {
    bool help = false;
    bool version = false;
    bool convert = false;
    std::optional<CCorner> corner;
    std::optional<int> margin;
    std::optional<std::string> dialSet;
    // The language of the dial set, a code or a locale name.
    std::optional<std::string> language;
    // The output, by its connector name, whose picture carries the dials.
    std::optional<std::string> output;
    bool blend = false;
    bool noBlend = false;
    // Every change that the check names, in their order, and the check again.
    bool fix = false;

    // Whether any option changes the user's files or setting.
    bool Changes() const { return convert || corner || dialSet || language || output; }
    // Whether the dial pictures are blended onto the wallpaper afterwards.
    bool Blends() const { return blend || (Changes() && !noBlend); }
};

// The corners that --corner names, in the order of CCorner, the --margin without the option,
// and the largest.
inline constexpr const char* kCornerNames[] = {"top-left", "top-right", "bottom-left",
                                               "bottom-right"};
inline constexpr int kDefaultMargin = 40;
inline constexpr int kMaxMargin = 100000;

// The help texts.
extern const char* const kUsage;
extern const char* const kHelp;

// The options, or the message of a usage error.
struct CUsageError {
    std::string message;
};
std::variant<COptions, CUsageError> ParseOptions(int argc, const char* const* argv);
