// SPDX-License-Identifier: MIT
// Composes pictures with the system's own GDI, as the reference that our raster layer must
// match pixel for pixel: bitmaps loaded as DIB sections in their files' own formats, memory
// surfaces, block copies and lines in the default pen. It carries out the composition scripts
// of tests/gdi_reference/composition_script.h, as raster_compose does, and saves a picture as
// it is stored, format and colour table unchanged.
//
// Paths are taken as they are written, relative to the working folder. Test-only: it never
// ships.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/gdi_reference/composition_script.h"

namespace {

// GDI takes coordinates as int; a script's value beyond that range fails its line.
bool FitsInt(std::int64_t value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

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
    // The wallpaper first, then the dial pictures in the order they were copied.
    std::vector<CSurface> surfaces;
    CCompositionActions actions;
    actions.wallpaper = [&](const std::string& path) {
        Release(surfaces);
        if (std::optional<CSurface> surface = MakeSurface(path)) {
            surfaces.push_back(*surface);
            return true;
        }
        return false;
    };
    actions.copy = [&](std::int64_t x, std::int64_t y, const std::string& path) {
        if (!FitsInt(x) || !FitsInt(y)) {
            return false;
        }
        std::optional<CSurface> dial = MakeSurface(path);
        if (!dial) {
            return false;
        }
        surfaces.push_back(*dial);
        DIBSECTION section{};
        return GetObjectA(dial->hBitmap, sizeof section, &section) != 0 &&
               BitBlt(surfaces.front().hDc, static_cast<int>(x), static_cast<int>(y),
                      section.dsBm.bmWidth, section.dsBm.bmHeight, dial->hDc, 0, 0,
                      SRCCOPY) != FALSE;
    };
    actions.line = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        // Move to the start, then draw to the end in the default pen.
        return FitsInt(x0) && FitsInt(y0) && FitsInt(x1) && FitsInt(y1) &&
               MoveToEx(surfaces.front().hDc, static_cast<int>(x0), static_cast<int>(y0),
                        nullptr) != FALSE &&
               LineTo(surfaces.front().hDc, static_cast<int>(x1), static_cast<int>(y1)) != FALSE;
    };
    actions.save = [&](const std::string& path) { return SaveDib(surfaces.front(), path); };
    const int status = RunCompositionScript(argv[1], actions);
    Release(surfaces);
    return status;
}
