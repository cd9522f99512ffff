// SPDX-License-Identifier: MIT
#include "wallpaper/output_choice.h"

#include "files/small_file.h"

namespace {

// Connector names are short; a longer first line is not one that the setup wrote.
constexpr std::size_t kMaxOutputName = 256;
// Bounds the whole file, while kMaxOutputName bounds only the name, so later lines and blanks do
// not count against the name.
constexpr std::size_t kMaxChoiceBytes = 4096;

}  // namespace

std::optional<std::string> OutputChoiceOfText(std::string_view text) {
    // Without a line end, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\n'));
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
    // Blanks at the ends are gone by now, so a tab that is left lies inside the name and refuses
    // it.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return std::nullopt;
        }
    }
    if (text.size() > kMaxOutputName) {
        return std::nullopt;
    }
    return std::string(text);
}

std::optional<std::string> ReadOutputChoice(const std::string& settingsFolder) {
    // An empty folder would make the name below a relative one, read from the working directory.
    if (settingsFolder.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> text =
        ReadSmallFile(settingsFolder + kOutputChoiceFileName, kMaxChoiceBytes);
    return text ? OutputChoiceOfText(*text) : std::nullopt;
}
