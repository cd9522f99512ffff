// SPDX-License-Identifier: MIT
#include "tests/kde_shell_standin.h"

// Turns bytes into two lower-case hex digits each, high half first, and back: byte 0xC3 gives
// "c3".
std::string Hex(const std::string& text) {
    std::string digits;
    // Unsigned, or bytes above 127 could give a negative index.
    for (const unsigned char byte : text) {
        constexpr const char* kDigits = "0123456789abcdef";
        digits += kDigits[byte >> 4];
        digits += kDigits[byte & 15];
    }
    return digits;
}

std::string Unhex(const std::string& digits) {
    std::string text;
    for (std::size_t index = 0; index + 1 < digits.size(); index += 2) {
        text += static_cast<char>(std::stoi(digits.substr(index, 2), nullptr, 16));
    }
    return text;
}
