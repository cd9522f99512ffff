// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dials/composition.h"
#include "raster/bitmap.h"

// The system's own picture loader (gdk-pixbuf, the desktop's, on Linux; the Windows Imaging
// Component on Windows) reads what the program does not: wallpapers in other formats and the
// dial sets' pictures with their transparency. It is a decoder of many formats that we do not
// own, so a picture's size is checked before any of its pixels are decoded: past
// kMaxPictureSide on a side it is refused.
inline constexpr std::int32_t kMaxPictureSide = 16384;

// What the loader makes of a file without decoding it: the name of the format it reads the file
// as, such as "jpeg", "png" or "webp", and the picture's size.
struct CPictureInfo {
    std::string format;
    CSize size;
};
std::optional<CPictureInfo> ReadPictureInfo(const std::string& path);

// Whether the setup decodes a picture of this size.
bool IsWithinPictureBound(CSize size);

// A picture with its transparency: red, green, blue and cover, 8 bits each, not premultiplied,
// rows from the top.
struct CRgbaPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes a picture with its transparency; one without an alpha channel is opaque.
std::optional<CRgbaPicture> LoadRgbaPicture(const std::string& path);

// Decodes the picture, turned as the file's orientation asks and laid over black where it is
// transparent, into a 24-bit bitmap.
std::optional<CBitmap> DecodePicture(const std::string& source);

// Decodes the picture as DecodePicture does, at the size that `sizeFor` gives for the size of
// the turned picture, scaled smoothly. Empty where the picture or the size asked for is past
// the bound, or `sizeFor` gives none.
std::optional<CBitmap> DecodePictureAt(const std::string& source,
                                       const std::function<std::optional<CSize>(CSize)>& sizeFor);
