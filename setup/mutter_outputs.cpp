// SPDX-License-Identifier: MIT
#include "setup/mutter_outputs.h"

#include <utility>

#include "files/program_module.h"
#include "wallpaper/mutter_display_config.h"

// Gets the outputs through a function looked up in a module of the program folder, and gives
// nullopt when the lookup or the call fails.
std::optional<std::vector<CScreenOutput>> ReadMutterOutputs(const std::string& programFolder) {
    // decltype takes only the declared type, so the program need not link against the function
    // itself.
    auto* entry = reinterpret_cast<decltype(&CalendarDialsReadMutterOutputs)>(
        ProgramModuleEntry(programFolder, kMutterOutputsModuleName, kMutterOutputsModuleEntry));
    std::vector<CMutterOutput> read;
    if (entry == nullptr || !entry(&read)) {
        return std::nullopt;
    }
    std::vector<CScreenOutput> outputs;
    for (CMutterOutput& output : read) {
        outputs.push_back(CScreenOutput{std::move(output.connector), CPoint{output.x, output.y},
                                        CSize{output.width, output.height}, output.primary});
    }
    return outputs;
}
