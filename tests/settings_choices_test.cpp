// SPDX-License-Identifier: MIT
// The options that the settings window hands calendar-dials-setup for what the user chose: each
// a set that the setup's own parser takes and that asks for exactly that change.

#include <gtest/gtest.h>

#include <variant>

#include "settings/settings_choices.h"
#include "setup/setup_options.h"

namespace {

using COptionList = std::vector<std::string>;

// Checks the options that ApplyOptions derives from a current and a wanted set of choices, and
// that the setup's parser understands them as the same change. Each table row is compared with its
// exact option list first; a list that is not empty then goes through Parse, which puts a program
// name in front as a command line has it, and the parsed fields are held against the wanted
// choices. A last test makes the same round trip for each corner.
std::variant<COptions, CUsageError> Parse(const COptionList& options) {
    std::vector<const char*> argv = {"calendar-dials-setup"};
    for (const std::string& option : options) {
        argv.push_back(option.c_str());
    }
    return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

struct CCase {
    const char* what;
    CChoices current;
    CChoices wanted;
    // Compared as a whole list, so the order of the options counts as well as their text.
    COptionList options;
};

// Names no output, so rows built on it leave the output unchanged. Having no corner means that the
// dials are not asked to move.
const CChoices kLightBlended{std::nullopt, 40, "light", true};

TEST(SettingsChoicesTest, EachChangeBecomesTheOptionsThatMakeIt) {
    // A margin counts only together with a corner: going from 40 to 99 without one gives no
    // options. Blending that stays on needs no option of its own, whereas a corner for plain
    // pictures carries --no-blend. Turning the blend off alone has to name the set again.
    const CCase cases[] = {
        {"nothing changed", kLightBlended, kLightBlended, {}},
        {"a corner, blended as the set is",
         kLightBlended,
         {CCorner::BottomRight, 40, "light", true},
         {"--corner", "bottom-right", "--margin", "40"}},
        {"a corner with its margin",
         kLightBlended,
         {CCorner::TopLeft, 12, "light", true},
         {"--corner", "top-left", "--margin", "12"}},
        {"another set",
         kLightBlended,
         {std::nullopt, 40, "dark", true},
         {"--dial-set", "dark"}},
        {"a corner and another set",
         kLightBlended,
         {CCorner::BottomRight, 40, "dark", true},
         {"--corner", "bottom-right", "--margin", "40", "--dial-set", "dark"}},
        // The plain pictures are the set's own, copied again.
        {"the blend turned off alone",
         kLightBlended,
         {std::nullopt, 40, "light", false},
         {"--dial-set", "light", "--no-blend"}},
        {"the blend turned on alone",
         {std::nullopt, 40, "dark", false},
         {std::nullopt, 40, "dark", true},
         {"--blend"}},
        {"a corner for plain pictures that stay plain",
         {std::nullopt, 40, "dark", false},
         {CCorner::TopRight, 40, "dark", false},
         {"--corner", "top-right", "--margin", "40", "--no-blend"}},
        // Pictures of the user's own stay until a set is chosen.
        {"the user's own pictures moved",
         {std::nullopt, 40, std::nullopt, false},
         {CCorner::BottomLeft, 0, std::nullopt, false},
         {"--corner", "bottom-left", "--margin", "0", "--no-blend"}},
        // The output goes first, and blends as the other changes do.
        {"another output",
         {std::nullopt, 40, "light", true, "HDMI-1"},
         {std::nullopt, 40, "light", true, "DP-2"},
         {"--output", "DP-2"}},
        {"another output and a corner there, plain",
         {std::nullopt, 40, "dark", false, "HDMI-1"},
         {CCorner::BottomRight, 40, "dark", false, "DP-2"},
         {"--output", "DP-2", "--corner", "bottom-right", "--margin", "40", "--no-blend"}},
        {"the same output",
         {std::nullopt, 40, "light", true, "HDMI-1"},
         {std::nullopt, 40, "light", true, "HDMI-1"},
         {}},
        {"the margin alone, with no corner to measure it from",
         kLightBlended,
         {std::nullopt, 99, "light", true},
         {}},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.what);
        const COptionList options = ApplyOptions(test.current, test.wanted);
        EXPECT_EQ(options, test.options);
        // No options means there is nothing for the setup to do, so there is no command line to
        // parse.
        if (options.empty()) {
            continue;
        }
        // The setup takes them as they are, and makes the change that was chosen.
        const auto parsed = Parse(options);
        // The assertion has to stop the test here, as std::get below throws when the parser
        // returned an error. The message is read only on failure, when the error is the
        // alternative held.
        ASSERT_TRUE(std::holds_alternative<COptions>(parsed))
            << std::get<CUsageError>(parsed).message;
        const COptions& setup = std::get<COptions>(parsed);
        EXPECT_EQ(setup.corner, test.wanted.corner);
        // The output is expected only when it changes: HDMI-1 to DP-2 must parse as DP-2, but a
        // row that keeps its output must leave the field without a value.
        EXPECT_EQ(setup.output,
                  test.wanted.output != test.current.output ? test.wanted.output : std::nullopt);
        // Without a corner the options carry no --margin, so the parsed margin says nothing about
        // the choice.
        if (test.wanted.corner) {
            EXPECT_EQ(setup.margin, test.wanted.margin);
        }
        // This holds for rows without --blend too: --dial-set dark alone must still come out as
        // blending.
        EXPECT_EQ(setup.Blends(), test.wanted.blend && test.wanted != test.current);
        EXPECT_FALSE(setup.fix);
        EXPECT_FALSE(setup.convert);
    }
}

TEST(SettingsChoicesTest, EveryCornerIsOneThatTheSetupTakes) {
    for (const CCorner corner :
         {CCorner::TopLeft, CCorner::TopRight, CCorner::BottomLeft, CCorner::BottomRight}) {
        // Starting from no corner makes each one a change, so the list is never empty. Comparing
        // the parsed value catches a corner name that the two sides spell differently.
        const auto parsed = Parse(ApplyOptions(kLightBlended, {corner, 40, "light", true}));
        ASSERT_TRUE(std::holds_alternative<COptions>(parsed));
        EXPECT_EQ(std::get<COptions>(parsed).corner, corner);
    }
}

}  // namespace
