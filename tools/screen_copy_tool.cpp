// SPDX-License-Identifier: MIT
// Makes the copy of a picture that `calendar-dials-setup --convert` makes for a screen, through
// the setup's own decoding and writing, without a desktop around it, so that the benchmark
// times the conversion itself against other programs that convert:
//
//   calendar-dials-screen-copy --screen WIDTHxHEIGHT --fit zoom|fit|stretch|centre|tile IN OUT
//
// OUT is a 24-bit BMP file of the screen's size. Built in the build tree for the benchmark
// only; never installed.

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "setup/screen_copy.h"
#include "setup/setup_state.h"

namespace {

int Usage(const std::string& why) {
    std::cerr << "calendar-dials-screen-copy: " << why
              << "\nusage: calendar-dials-screen-copy --screen WIDTHxHEIGHT "
                 "--fit zoom|fit|stretch|centre|tile IN OUT\n";
    return 2;
}

std::optional<CSize> ParseSize(std::string_view text) {
    const std::size_t cross = text.find('x');
    if (cross == std::string_view::npos) {
        return std::nullopt;
    }
    CSize size;
    const std::string_view width = text.substr(0, cross);
    const std::string_view height = text.substr(cross + 1);
    const auto [widthEnd, widthError] =
        std::from_chars(width.data(), width.data() + width.size(), size.width);
    const auto [heightEnd, heightError] =
        std::from_chars(height.data(), height.data() + height.size(), size.height);
    if (widthError != std::errc() || heightError != std::errc() ||
        widthEnd != width.data() + width.size() || heightEnd != height.data() + height.size()) {
        return std::nullopt;
    }
    return size;
}

std::optional<CFitMode> ParseFit(std::string_view text) {
    constexpr struct {
        std::string_view name;
        CFitMode fit;
    } kFits[] = {{"zoom", CFitMode::Zoom},
                 {"fit", CFitMode::Fit},
                 {"stretch", CFitMode::Stretch},
                 {"centre", CFitMode::Centre},
                 {"tile", CFitMode::Tile}};
    for (const auto& known : kFits) {
        if (known.name == text) {
            return known.fit;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<CSize> screen;
    std::optional<CFitMode> fit;
    std::string paths[2];
    int pathCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--screen" && hasValue) {
            screen = ParseSize(argv[++i]);
            if (!screen) {
                return Usage("--screen takes WIDTHxHEIGHT");
            }
        } else if (argument == "--fit" && hasValue) {
            fit = ParseFit(argv[++i]);
            if (!fit) {
                return Usage("--fit takes zoom, fit, stretch, centre or tile");
            }
        } else if (!argument.starts_with("--") && pathCount < 2) {
            paths[pathCount++] = argv[i];
        } else {
            return Usage("unknown argument");
        }
    }
    if (!screen || !fit || pathCount != 2) {
        return Usage("a screen, a fitting, a picture and a copy are needed");
    }
    const CPictureResult copy = DecodeCopy(paths[0], *fit, *screen);
    if (!copy) {
        std::cerr << "calendar-dials-screen-copy: cannot decode " << paths[0] << ": "
                  << copy.error() << "\n";
        return 1;
    }
    if (!WriteBmpStateFile(paths[1], *copy)) {
        std::cerr << "calendar-dials-screen-copy: cannot write " << paths[1] << "\n";
        return 1;
    }
    return 0;
}
