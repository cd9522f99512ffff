// SPDX-License-Identifier: MIT
// Composes pictures with our own raster layer, the same way the pass does: the picture drawn on
// in its file's own format, the pictures copied from as the system's loader holds them, whole
// pictures copied, lines in black. It reads the composition scripts of gdi_compose, whose
// results it must match:
//
//   wallpaper FILE        load the picture to draw on in its own format; it starts a new
//                         composition
//   copy X Y FILE         load a picture for drawing from and copy it whole with its top-left
//                         corner at (X, Y)
//   line X0 Y0 X1 Y1      draw a line from (X0, Y0) to (X1, Y1)
//   save FILE             write the composed picture in its own format
//
// Test-only: it never ships.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/span_file.h"
#include "raster/bitmap.h"
#include "raster/block_copy.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "raster/drawing_format.h"
#include "raster/line.h"

namespace {

class CStreamSink final : public IByteSink {
public:
    explicit CStreamSink(std::ofstream& stream) : m_stream(stream) {}
    bool Write(std::span<const std::uint8_t> bytes) override {
        m_stream.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(m_stream);
    }

private:
    std::ofstream& m_stream;
};

std::optional<CBitmap> LoadAsItIs(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                          std::istreambuf_iterator<char>());
    CSpanFile file(bytes);
    CBmpResult<CBitmap> picture = LoadBmp(file);
    if (!picture) {
        return std::nullopt;
    }
    return std::move(*picture);
}

std::optional<CBitmap> LoadForCopying(const std::string& path) {
    std::optional<CBitmap> picture = LoadAsItIs(path);
    if (!picture) {
        return std::nullopt;
    }
    return ToDrawingFormat(std::move(*picture));
}

bool Save(const CBitmap& bitmap, const std::string& path) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    CStreamSink sink(stream);
    const bool written = WriteBmp(bitmap, sink);
    stream.close();
    return written && !stream.fail();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: raster_compose SCRIPT\n";
        return 2;
    }
    std::ifstream script(argv[1]);
    if (!script) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    std::optional<CBitmap> wallpaper;
    std::string line;
    int lineNumber = 0;
    int failures = 0;
    while (std::getline(script, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#') {
            continue;
        }
        bool ok = false;
        if (command == "wallpaper") {
            std::string path;
            wallpaper.reset();
            if (words >> path) {
                wallpaper = LoadAsItIs(path);
                ok = wallpaper.has_value();
            }
        } else if (command == "copy" && wallpaper) {
            std::int64_t x = 0;
            std::int64_t y = 0;
            std::string path;
            if (words >> x >> y >> path) {
                if (const std::optional<CBitmap> dial = LoadForCopying(path)) {
                    BlockCopy(*wallpaper, x, y, *dial);
                    ok = true;
                }
            }
        } else if (command == "line" && wallpaper) {
            CPoint from;
            CPoint to;
            if (words >> from.x >> from.y >> to.x >> to.y) {
                DrawLine(*wallpaper, from, to, CRgb{0, 0, 0});
                ok = true;
            }
        } else if (command == "save" && wallpaper) {
            std::string path;
            ok = (words >> path) && Save(*wallpaper, path);
        }
        if (!ok) {
            std::cerr << argv[1] << ":" << lineNumber << ": failed: " << line << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
