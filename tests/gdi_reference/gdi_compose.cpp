// SPDX-License-Identifier: MIT
// Composes pictures with the system's own GDI, as the reference that our raster layer must
// match pixel for pixel: bitmaps loaded as DIB sections in their files' own formats, memory
// surfaces, block copies and lines in the default pen. It reads a script of composition
// commands, the same that raster_compose reads:
//
//   wallpaper FILE        load the picture to draw on; it starts a new composition
//   copy X Y FILE         load a picture and copy it whole with its top-left corner at (X, Y)
//   line X0 Y0 X1 Y1      move to (X0, Y0) and draw a line to (X1, Y1)
//   save FILE             write the composed picture as it is stored, format and colour table
//                         unchanged
//
// Paths are taken as they are written, relative to the working folder. Test-only: it never
// ships.

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

HBITMAP LoadDib(const std::string& path) {
    return static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), path.c_str(), IMAGE_BITMAP, 0,
                                           0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

// A picture selected into a memory surface of its own, as long as the composition lasts.
struct CSurface {
    HBITMAP hBitmap = nullptr;
    HDC hDc = nullptr;
    HGDIOBJ hPrevious = nullptr;
};

void Release(std::vector<CSurface>& surfaces) {
    for (CSurface& surface : surfaces) {
        SelectObject(surface.hDc, surface.hPrevious);
        DeleteObject(surface.hBitmap);
        DeleteDC(surface.hDc);
    }
    surfaces.clear();
}

std::optional<CSurface> MakeSurface(const std::string& path) {
    CSurface surface;
    surface.hBitmap = LoadDib(path);
    if (surface.hBitmap == nullptr) {
        return std::nullopt;
    }
    surface.hDc = CreateCompatibleDC(nullptr);
    surface.hPrevious = SelectObject(surface.hDc, surface.hBitmap);
    return surface;
}

// Writes the DIB section's own header, masks, colour table and pixel rows, so that the file
// holds exactly the stored values that GDI left.
bool SaveDib(const CSurface& surface, const std::string& path) {
    GdiFlush();
    DIBSECTION section{};
    if (GetObjectA(surface.hBitmap, sizeof section, &section) != sizeof section ||
        section.dsBm.bmBits == nullptr) {
        return false;
    }
    BITMAPINFOHEADER header = section.dsBmih;
    header.biSize = sizeof header;
    RGBQUAD colours[256] = {};
    UINT colourCount = 0;
    if (header.biBitCount <= 8) {
        colourCount = GetDIBColorTable(surface.hDc, 0, 256, colours);
    }
    header.biClrUsed = colourCount;
    const bool bitfields = header.biCompression == BI_BITFIELDS;
    const DWORD rowBytes = static_cast<DWORD>(section.dsBm.bmWidthBytes);
    const DWORD pixelBytes = rowBytes * static_cast<DWORD>(section.dsBm.bmHeight);
    header.biSizeImage = pixelBytes;
    const auto offset = static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof header +
                                           (bitfields ? 12 : 0) + colourCount * sizeof(RGBQUAD));
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfSize = offset + pixelBytes;
    file.bfOffBits = offset;

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    if (bitfields) {
        out.write(reinterpret_cast<const char*>(section.dsBitfields), 12);
    }
    out.write(reinterpret_cast<const char*>(colours),
              static_cast<std::streamsize>(colourCount * sizeof(RGBQUAD)));
    out.write(static_cast<const char*>(section.dsBm.bmBits), pixelBytes);
    out.close();
    return !out.fail();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gdi_compose SCRIPT\n";
        return 2;
    }
    std::ifstream script(argv[1]);
    if (!script) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    // The wallpaper first, then the dial pictures in the order they were copied.
    std::vector<CSurface> surfaces;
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
            Release(surfaces);
            if (words >> path) {
                if (std::optional<CSurface> surface = MakeSurface(path)) {
                    surfaces.push_back(*surface);
                    ok = true;
                }
            }
        } else if (command == "copy" && !surfaces.empty()) {
            int x = 0;
            int y = 0;
            std::string path;
            if (words >> x >> y >> path) {
                if (std::optional<CSurface> dial = MakeSurface(path)) {
                    surfaces.push_back(*dial);
                    DIBSECTION section{};
                    ok = GetObjectA(dial->hBitmap, sizeof section, &section) != 0 &&
                         BitBlt(surfaces.front().hDc, x, y, section.dsBm.bmWidth,
                                section.dsBm.bmHeight, dial->hDc, 0, 0, SRCCOPY) != FALSE;
                }
            }
        } else if (command == "line" && !surfaces.empty()) {
            int x0 = 0;
            int y0 = 0;
            int x1 = 0;
            int y1 = 0;
            if (words >> x0 >> y0 >> x1 >> y1) {
                ok = MoveToEx(surfaces.front().hDc, x0, y0, nullptr) != FALSE &&
                     LineTo(surfaces.front().hDc, x1, y1) != FALSE;
            }
        } else if (command == "save" && !surfaces.empty()) {
            std::string path;
            ok = (words >> path) && SaveDib(surfaces.front(), path);
        }
        if (!ok) {
            std::cerr << argv[1] << ":" << lineNumber << ": failed: " << line << "\n";
            ++failures;
        }
    }
    Release(surfaces);
    return failures == 0 ? 0 : 1;
}
