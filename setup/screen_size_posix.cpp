// SPDX-License-Identifier: MIT
#include "setup/screen_size.h"

#include <algorithm>
#include <cstdlib>

#include "files/program_module.h"
#include "setup/mutter_outputs.h"
#include "wallpaper/desktop_setting_sway.h"
#include "wallpaper/x_screen.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

std::vector<CScreenOutput> FromSession(const std::vector<CSessionOutput>& outputs) {
    std::vector<CScreenOutput> read;
    for (const CSessionOutput& output : outputs) {
        if (output.name.empty() || output.width <= 0 || output.height <= 0) {
            continue;
        }
        read.push_back(
            {output.name, {output.x, output.y}, {output.width, output.height}, output.primary});
    }
    return read;
}

std::optional<CXScreenState> ReadXState(const std::string& programFolder) {
    auto* entry = reinterpret_cast<decltype(&CalendarDialsReadXScreenState)>(
        ProgramModuleEntry(programFolder, kXScreenModuleName, kXScreenModuleEntry));
    CXScreenState state;
    if (entry == nullptr || !entry(&state)) {
        return std::nullopt;
    }
    return state;
}

// sway serves its own outputs; an X display beside it (Xwayland) tells only of its own view.
std::vector<CScreenOutput> ReadSwayOutputs(const std::string& programFolder) {
    const char* socket = std::getenv("SWAYSOCK");
    if (socket == nullptr || *socket == '\0') {
        return {};
    }
    auto* entry = reinterpret_cast<decltype(&CalendarDialsReadSwayOutputs)>(
        ProgramModuleEntry(programFolder, kSwayModuleName, kSwayOutputsEntry));
    std::vector<CSessionOutput> outputs;
    if (entry == nullptr || !entry(&outputs)) {
        return {};
    }
    return FromSession(outputs);
}

}  // namespace

std::vector<CScreenOutput> ReadScreenOutputs(const std::string& programFolder) {
    // The sources in their order; the first that tells of an output is the session's. The
    // compositors come before the X display: on Wayland there may be no X server to ask, and
    // Xwayland's outputs carry neither the connectors' names nor their scales.
    if (std::vector<CScreenOutput> sway = ReadSwayOutputs(programFolder); !sway.empty()) {
        return sway;
    }
    // Without an X server the compositor alone tells the screen; in a Wayland session the X
    // server, if there is one, is the compositor's Xwayland, which counts a scaled output's
    // logical pixels, not the ones that the screen lights.
    if (!IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) {
        if (std::optional<std::vector<CScreenOutput>> mutter = ReadMutterOutputs(programFolder);
            mutter && !mutter->empty()) {
            std::ranges::stable_partition(*mutter, &CScreenOutput::primary);
            return *mutter;
        }
    }
    if (const std::optional<CXScreenState> state = ReadXState(programFolder)) {
        return FromSession(state->outputs);
    }
    return {};
}

std::optional<CSize> ReadScreenSize(const std::string& programFolder) {
    const std::vector<CScreenOutput> outputs = ReadScreenOutputs(programFolder);
    if (!outputs.empty()) {
        const auto primary = std::ranges::find(outputs, true, &CScreenOutput::primary);
        return (primary != outputs.end() ? *primary : outputs.front()).size;
    }
    const std::optional<CXScreenState> state = ReadXState(programFolder);
    if (!state || state->shownWidth <= 0 || state->shownHeight <= 0) {
        return std::nullopt;
    }
    return CSize{state->shownWidth, state->shownHeight};
}
