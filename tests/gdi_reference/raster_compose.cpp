// SPDX-License-Identifier: MIT
// Composes pictures with our own raster layer, the same way the pass does: every picture loaded
// in its file's own format, whole pictures copied, lines in black. It carries out the
// composition scripts of tests/gdi_reference/composition_script.h, as gdi_compose does, whose
// results it must match.
//
// Test-only: it never ships.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "files/span_file.h"
#include "raster/bitmap.h"
#include "raster/block_copy.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "raster/line.h"
#include "tests/gdi_reference/composition_script.h"
#include "tests/support/memory_sink.h"

namespace {

std::optional<CBitmap> Load(const std::string& path) {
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

bool Save(const CBitmap& bitmap, const std::string& path) {
    CMemorySink sink;
    if (!WriteBmp(bitmap, sink)) {
        return false;
    }
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(sink.m_bytes.data()),
                 static_cast<std::streamsize>(sink.m_bytes.size()));
    stream.close();
    return !stream.fail();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: raster_compose SCRIPT\n";
        return 2;
    }
    std::optional<CBitmap> wallpaper;
    CCompositionActions actions;
    actions.wallpaper = [&](const std::string& path) {
        wallpaper = Load(path);
        return wallpaper.has_value();
    };
    actions.copy = [&](std::int64_t x, std::int64_t y, const std::string& path) {
        const std::optional<CBitmap> dial = Load(path);
        if (!dial) {
            return false;
        }
        BlockCopy(*wallpaper, x, y, *dial);
        return true;
    };
    actions.line = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        DrawLine(*wallpaper, CPoint{x0, y0}, CPoint{x1, y1}, CRgb{0, 0, 0});
        return true;
    };
    actions.save = [&](const std::string& path) { return Save(*wallpaper, path); };
    return RunCompositionScript(argv[1], actions);
}
