// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "dials/composition.h"
#include "encoders/image_encoders.h"
#include "raster/bitmap.h"
#include "raster/bmp_reader.h"

// The encoders of the program folder, asked once a pass, and the one that the wallpaper's name
// calls for, if any claims it.
class CWallpaperEncoder {
public:
    CWallpaperEncoder(IPlatform& platform, const std::string& programFolder,
                      const std::string& path);
    // Null when no encoder claims the name.
    const CImageEncoder* Encoder() const;
    bool WritesBmp() const;

private:
    std::vector<CImageEncoder> m_encoders;
    std::size_t m_nChosen;
};

// Replaces the file at the path with the bitmap, with the encoder chosen for its name. No
// encoder writes nothing, and so does a path that no longer names the file `expected`
// identifies, the one the bitmap was read from.
bool WriteComposedImage(IPlatform& platform, const CWallpaperEncoder& encoder,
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
// where the platform stamps BMP files in place, the encoder for the path's name writes BMP,
// and the BMP writer would write the picture back in the file's own layout: an uncompressed,
// bottom-up file with nothing between its headers and its rows. Every other file is read whole.
// The reader's reason when the file cannot be read.
CBmpResult<CWallpaperCanvas> ReadWallpaperCanvas(IPlatform& platform,
                                                 const CWallpaperEncoder& encoder,
                                                 IReadableFile& file, const CBmpLayout& layout,
                                                 CPixelArea area);

// Writes the drawn canvas back to the wallpaper's file: the same bytes whichever way it was
// read.
bool WriteWallpaperCanvas(IPlatform& platform, const CWallpaperEncoder& encoder,
                          const CWallpaperCanvas& canvas, const std::string& path,
                          const std::optional<CFileIdentity>& expected);
