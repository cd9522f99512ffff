// SPDX-License-Identifier: MIT
// Reads arbitrary bytes as a placement file, whole and in pieces of a size that the first byte
// chooses, and compares both with a second reader built another way: the text-mode lines first,
// then C's strtoll on each, saturated to 32 bits. All three must give the same origin.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>

#include "app/placement_file.h"

namespace {

std::int32_t Saturated(long long value) {
    return static_cast<std::int32_t>(std::clamp<long long>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

CDialOrigin ReferenceOrigin(std::span<const std::uint8_t> content) {
    std::string text(content.begin(), content.end());
    text = text.substr(0, text.find('\x1A'));
    std::string lines[2];
    int line = 0;
    for (std::size_t i = 0; i < text.size() && line < 2; ++i) {
        if (text[i] == '\n') {
            ++line;
        } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++line;
            ++i;
        } else {
            lines[line] += text[i];
        }
    }
    // strtoll stops at a zero byte, as the reader stops at any byte that is not a digit.
    return {Saturated(std::strtoll(lines[0].c_str(), nullptr, 10)),
            Saturated(std::strtoll(lines[1].c_str(), nullptr, 10))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = data[0] % 32 + 1;
    const std::span<const std::uint8_t> content(data + 1, size - 1);

    const CDialOrigin whole = ParseDialOrigin(content);
    CDialOriginParser parser;
    for (std::size_t at = 0; at < content.size(); at += piece) {
        if (!parser.Feed(content.subspan(at, std::min(piece, content.size() - at)))) {
            break;
        }
    }
    if (!(parser.Finish() == whole) || !(ReferenceOrigin(content) == whole)) {
        std::abort();
    }
    return 0;
}
