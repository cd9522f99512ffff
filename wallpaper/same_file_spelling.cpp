// SPDX-License-Identifier: MIT
#include "wallpaper/same_file_spelling.h"

// Puts "./" after the last slash, or in front where there is none: "/a/b.png" becomes
// "/a/./b.png".
std::string SameFileSpelledDifferently(std::string_view pathOrUri) {
    const std::size_t slash = pathOrUri.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string spelling(pathOrUri.substr(0, nameStart));
    spelling += "./";
    spelling += pathOrUri.substr(nameStart);
    return spelling;
}
