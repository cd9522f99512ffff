// SPDX-License-Identifier: MIT
#pragma once

// The composition scripts that gdi_compose and raster_compose both carry out, read in one place
// so that the two programs take every line the same way:
//
//   wallpaper FILE        load the picture to draw on; it starts a new composition
//   copy X Y FILE         load a picture and copy it whole with its top-left corner at (X, Y)
//   line X0 Y0 X1 Y1      draw a line from (X0, Y0) to (X1, Y1)
//   save FILE             write the composed picture in its own format
//
// Empty lines and lines that start with '#' are skipped. Copies, lines and saves need a
// wallpaper that loaded. Header-only: gdi_compose is built alone by the cross compiler.

#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

struct CCompositionActions {
    std::function<bool(const std::string& path)> wallpaper;
    std::function<bool(std::int64_t x, std::int64_t y, const std::string& path)> copy;
    std::function<bool(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)> line;
    std::function<bool(const std::string& path)> save;
};

// Carries out the script at `scriptPath`, telling each line that failed on the standard error:
// 0 when every line succeeded, 1 when one failed, 2 when the script cannot be read.
inline int RunCompositionScript(const char* scriptPath, const CCompositionActions& actions) {
    std::ifstream script(scriptPath);
    if (!script) {
        std::cerr << "cannot read " << scriptPath << "\n";
        return 2;
    }
    bool composing = false;
    std::string text;
    int lineNumber = 0;
    int failures = 0;
    while (std::getline(script, text)) {
        ++lineNumber;
        std::istringstream words(text);
        std::string command;
        if (!(words >> command) || command[0] == '#') {
            continue;
        }
        bool ok = false;
        std::string path;
        std::int64_t x0 = 0;
        std::int64_t y0 = 0;
        std::int64_t x1 = 0;
        std::int64_t y1 = 0;
        if (command == "wallpaper") {
            composing = (words >> path) && actions.wallpaper(path);
            ok = composing;
        } else if (command == "copy" && composing) {
            ok = (words >> x0 >> y0 >> path) && actions.copy(x0, y0, path);
        } else if (command == "line" && composing) {
            ok = (words >> x0 >> y0 >> x1 >> y1) && actions.line(x0, y0, x1, y1);
        } else if (command == "save" && composing) {
            ok = (words >> path) && actions.save(path);
        }
        if (!ok) {
            std::cerr << scriptPath << ":" << lineNumber << ": failed: " << text << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
