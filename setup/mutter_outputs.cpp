// SPDX-License-Identifier: MIT
#include "setup/mutter_outputs.h"

#include <utility>

#include "files/program_module.h"
#include "wallpaper/mutter_display_config.h"

std::optional<std::vector<CScreenOutput>> ReadMutterOutputs(const std::string& programFolder) {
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

std::optional<CSize> ReadMutterPrimarySize(const std::string& programFolder) {
    const std::optional<std::vector<CScreenOutput>> outputs = ReadMutterOutputs(programFolder);
    if (!outputs || outputs->empty()) {
        return std::nullopt;
    }
    const CScreenOutput* shown = &outputs->front();
    for (const CScreenOutput& output : *outputs) {
        if (output.primary) {
            shown = &output;
            break;
        }
    }
    if (shown->size.width <= 0 || shown->size.height <= 0) {
        return std::nullopt;
    }
    return shown->size;
}
