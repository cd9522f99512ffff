// SPDX-License-Identifier: MIT
#include "setup/setup_options.h"

#include <cstdlib>
#include <iterator>
#include <string_view>

#include "setup/dial_set_languages.h"
#include "setup/setup_messages.h"
#include "wallpaper/output_choice.h"

// Holds the usage and help texts and turns a command line into options or the first usage error
// met. One pass from left to right reads each option and checks its value by itself; the rules on
// which options go together follow after the pass, so the order of the options does not matter to
// them. Errors are translated as they are made, while the two long texts are only marked here and
// must go through `_` where they are printed.
const char* const kUsage =
    N_("Usage: calendar-dials-setup --fix\n"
    "       calendar-dials-setup [--output NAME] [--convert] [--corner CORNER [--margin N]]\n"
    "                            [--dial-set SET] [--language CODE] [--blend | --no-blend]\n"
    "       calendar-dials-setup --help | --version\n");

// The whole text is one key of the catalogues: a change to any character of it loses its
// translation until they are changed too. The margin of 40 is written out here, while Change takes
// kDefaultMargin, so the two have to be kept in step.
const char* const kHelp =
    N_("Without an option, checks what a run of calendar-dials would do now, writing nothing:\n"
    "the desktop and its setting, the wallpaper, the companion files, and where the dials fall\n"
    "on the picture and on the screen. Exit status 0 when a run now would stamp dials that the\n"
    "screen shows whole; 1, with one line per problem saying what to do, otherwise. A change\n"
    "that cannot be made is told with its reason, leaves what it would change as it was, and\n"
    "ends with exit status 1.\n"
    "\n"
    "  --fix              make every change that the check names, in their order (--output,\n"
    "                     --convert, --corner, --dial-set, --blend), run calendar-dials and\n"
    "                     check again; exit status 0 only when that check finds no problem\n"
    "  --output NAME      put the dials onto the picture of the output of this name (a\n"
    "                     connector such as HDMI-1, as the check names it) rather than the\n"
    "                     primary output's, for every run from now on\n"
    "  --convert          write a BMP copy of the wallpaper as the screen shows it, at the\n"
    "                     screen's size, into $XDG_DATA_HOME/calendar-dials/ and have the\n"
    "                     desktop show the copy\n"
    "  --corner CORNER    put the dials into a corner of the part of the picture that the\n"
    "                     screen shows: top-left, top-right, bottom-left or bottom-right\n"
    "  --margin N         their distance from that corner in the picture's pixels (40)\n"
    "  --dial-set SET     use the light or the dark dial pictures\n"
    "  --language CODE    use the dial pictures in that language, named by its code (listed\n"
    "                     below) or a locale (de_DE.UTF-8); without it the first set-up takes\n"
    "                     the language of LC_TIME, and a language without dial pictures\n"
    "                     takes English\n"
    "  --blend            lay the round dials onto the wallpaper's own picture, so that no\n"
    "                     tile shows around them; --convert, --corner and --dial-set do so\n"
    "                     unless --no-blend is given\n"
    "  --no-blend         with --dial-set, copy the set's pictures with their tiles; else\n"
    "                     leave the dial pictures as they are\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "\n"
    "The placement file and the dial pictures go into $XDG_CONFIG_HOME/calendar-dials/\n"
    "(~/.config/calendar-dials/), where calendar-dials takes them before the program folder's.\n"
    "After a change calendar-dials runs once, and the check tells the outcome.\n");

namespace {

// The place of a name in kCornerNames becomes the value of the CCorner, so both must keep the same
// order. The match is exact: "Top-Left" is no corner.
std::optional<CCorner> ParseCorner(std::string_view text) {
    for (std::size_t index = 0; index < std::size(kCornerNames); ++index) {
        if (text == kCornerNames[index]) {
            return static_cast<CCorner>(index);
        }
    }
    return std::nullopt;
}

// Takes digits alone, so a sign or a space is refused and only the upper bound is left to check.
std::optional<int> ParseMargin(const std::string& text) {
    // Six digits make 999999 at most, which keeps atoi within the range of int. The length counts
    // leading zeros too: "000040" gives 40, "0000040" is refused.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int value = std::atoi(text.c_str());
    return value <= kMaxMargin ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

// An option given twice keeps its later value, since each one overwrites the field.
std::variant<COptions, CUsageError> ParseOptions(int argc, const char* const* argv) {
    COptions options;
    // Starts past the program's name, which is why FixesOfCheck puts one in front of its
    // arguments.
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        // Takes the next argument as the option's value and moves `index` onto it, so that the
        // loop does not read it again as an option. It does not look at what it takes: in
        // "--corner --margin 5" the corner's text is "--margin", which ParseCorner refuses.
        auto value = [&]() -> std::optional<std::string> {
            if (index + 1 >= argc) {
                return std::nullopt;
            }
            return std::string(argv[++index]);
        };
        // Returns at once, so nothing after it is read and the rules below are not applied; an
        // error before it still wins.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        }
        if (argument == "--version") {
            options.version = true;
            return options;
        }
        if (argument == "--fix") {
            options.fix = true;
        } else if (argument == "--convert") {
            options.convert = true;
        } else if (argument == "--corner") {
            const std::optional<std::string> text = value();
            // A missing value and an unknown corner both leave the field empty and so share one
            // message.
            options.corner = text ? ParseCorner(*text) : std::nullopt;
            if (!options.corner) {
                return CUsageError{
                    _("--corner takes top-left, top-right, bottom-left or bottom-right")};
            }
        } else if (argument == "--margin") {
            const std::optional<std::string> text = value();
            options.margin = text ? ParseMargin(*text) : std::nullopt;
            if (!options.margin) {
                return CUsageError{_("--margin takes a whole number of pixels from 0 to ") +
                                   std::to_string(kMaxMargin)};
            }
        } else if (argument == "--output") {
            const std::optional<std::string> text = value();
            options.output = text ? OutputChoiceOfText(*text) : std::nullopt;
            // The name must come back from OutputChoiceOfText just as it was typed; a text that it
            // changes is refused. The empty case is tested first, so `text` is not read when no
            // value was given.
            if (!options.output || *options.output != *text) {
                return CUsageError{_("--output takes the name of an output, such as HDMI-1")};
            }
        } else if (argument == "--blend") {
            options.blend = true;
        } else if (argument == "--no-blend") {
            options.noBlend = true;
        } else if (argument == "--language") {
            options.language = value();
            if (!options.language || !IsLanguageName(*options.language)) {
                return CUsageError{_("--language takes a language's code or a locale's name")};
            }
        } else if (argument == "--dial-set") {
            options.dialSet = value();
            // An empty optional equals neither word, so a missing value ends here too.
            if (options.dialSet != "light" && options.dialSet != "dark") {
                return CUsageError{_("--dial-set takes light or dark")};
            }
        } else {
            return CUsageError{_("unknown argument ") + argument};
        }
    }
    // FixesOfCheck parses the advice without --fix, and Change sets the flag afterwards, so this
    // rule does not stop the fix's own changes.
    if (options.fix && (options.Changes() || options.blend || options.noBlend)) {
        return CUsageError{_("--fix makes the changes itself, and goes alone")};
    }
    // The margin stays empty unless it was typed, and Change fills in the default; setting the
    // default here would make every run without a corner fail.
    if (options.margin && !options.corner) {
        return CUsageError{_("--margin goes with --corner")};
    }
    if (options.blend && options.noBlend) {
        return CUsageError{_("--blend and --no-blend exclude each other")};
    }
    if (options.noBlend && !options.Changes()) {
        return CUsageError{_("--no-blend goes with --convert, --corner, --dial-set or --language")};
    }
    return options;
}
