// SPDX-License-Identifier: MIT
#include "setup/screen_size.h"

#include "files/program_module.h"
#include "wallpaper/x_screen.h"

std::optional<CSize> ReadScreenSize(const std::string& programFolder) {
    auto* entry = reinterpret_cast<decltype(&CalendarDialsReadXScreenState)>(
        ProgramModuleEntry(programFolder, kXScreenModuleName, kXScreenModuleEntry));
    CXScreenState state;
    if (entry == nullptr || !entry(&state) || state.shownWidth <= 0 || state.shownHeight <= 0) {
        return std::nullopt;
    }
    return CSize{state.shownWidth, state.shownHeight};
}
