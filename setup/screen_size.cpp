// SPDX-License-Identifier: MIT
#include "setup/screen_size.h"

#include <cstdlib>

#include "files/program_module.h"
#include "setup/mutter_outputs.h"
#include "wallpaper/x_screen.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<CSize> ReadScreenSize(const std::string& programFolder) {
    // Without an X server the compositor alone tells the screen; in a Wayland session the X
    // server, if there is one, is the compositor's Xwayland, which counts a scaled output's
    // logical pixels, not the ones that the screen lights.
    if (!IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) {
        if (std::optional<CSize> size = ReadMutterPrimarySize(programFolder)) {
            return size;
        }
    }
    auto* entry = reinterpret_cast<decltype(&CalendarDialsReadXScreenState)>(
        ProgramModuleEntry(programFolder, kXScreenModuleName, kXScreenModuleEntry));
    CXScreenState state;
    if (entry == nullptr || !entry(&state) || state.shownWidth <= 0 || state.shownHeight <= 0) {
        return std::nullopt;
    }
    return CSize{state.shownWidth, state.shownHeight};
}
