// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "dials/composition.h"
#include "raster/bitmap.h"
#include "raster/bmp_reader.h"

// Replaces the file at the path with the bitmap, in the format its name calls for, with the
// encoders of the program folder. A name that no encoder claims writes nothing, and so does a
// path that no longer names the file `expected` identifies, the one the bitmap was read from.
bool WriteComposedImage(IPlatform& platform, const std::string& programFolder,
                        const CBitmap& bitmap, const std::string& path,
                        const std::optional<CFileIdentity>& expected = std::nullopt);

// The wallpaper as the pass draws on it, in its file's own format: the whole picture, or only
// the part that the dials can change, where its file can take that part back in place.
struct CWallpaperCanvas {
    CBitmap bitmap;
    // The picture's pixel that the bitmap's top-left pixel is.
    CPoint corner;

    // How a part alone goes back: into a copy of the file's first `fileLength` bytes, each row
    // of the part `rowBytes` long from `leftByte` on in its row of the file, and, where the
    // file's own differ, the headers that the BMP writer writes.
    struct CInPlace {
        std::uint64_t fileLength = 0;
        CBmpLayout layout;
        std::uint64_t leftByte = 0;
        std::size_t rowBytes = 0;
        std::vector<std::uint8_t> headers;
        bool headersDiffer = false;
    };
    std::optional<CInPlace> inPlace;
};

// Reads the wallpaper from its open file, whose headers are `layout`, for dials that change
// the part `area` of the picture. That part alone, widened to whole 32-pixel columns, is read
// where the platform stamps BMP files in place, the path's name calls for BMP, and the BMP
// writer would write the picture back in the file's own layout: an uncompressed, bottom-up file
// with nothing between its headers and its rows. Every other file is read whole. Empty when the
// file cannot be read.
std::optional<CWallpaperCanvas> ReadWallpaperCanvas(IPlatform& platform,
                                                    const std::string& programFolder,
                                                    IReadableFile& file, const CBmpLayout& layout,
                                                    const std::string& path, CPixelArea area);

// Writes the drawn canvas back to the wallpaper's file: the same bytes whichever way it was
// read.
bool WriteWallpaperCanvas(IPlatform& platform, const std::string& programFolder,
                          const CWallpaperCanvas& canvas, const std::string& path,
                          const std::optional<CFileIdentity>& expected);
