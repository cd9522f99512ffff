// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dials/composition.h"
#include "files/result.h"
#include "raster/bitmap.h"

// The system's own picture loader (gdk-pixbuf, the desktop's, on Linux; the Windows Imaging
// Component on Windows) reads what the program does not: wallpapers in other formats and the
// dial sets' pictures with their transparency. On Linux JPEG and WebP pictures are decoded by
// their own libraries instead, at the size that the copy needs (picture_decoders.h); on Windows
// the Imaging Component decodes them too, and scales them to that size. These are decoders that
// we do not own, so a picture's size is checked before any of its pixels are decoded: past
// kMaxPictureSide on a side it is refused.
inline constexpr std::int32_t kMaxPictureSide = 16384;
// The largest file that a decoder of our own reads into memory whole.
inline constexpr std::size_t kMaxDecodedFileBytes = std::size_t{1} << 30;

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

// A decoded picture, or why there is none, in words that follow "cannot decode FILE: ".
using CPictureResult = CResult<CBitmap, std::string>;

// Decodes the picture, turned as the file's orientation asks and laid over black where it is
// transparent, into a 24-bit bitmap.
CPictureResult DecodePicture(const std::string& source);

// Decodes the picture as DecodePicture does, at the size that `sizeFor` gives for the size of
// the turned picture, scaled smoothly. On Linux a JPEG or WebP picture is decoded at a smaller
// size to begin with where that is still at least the size asked for. Refused where the picture or the
// size asked for is past the bound, `sizeFor` gives none, or the file ends before its picture.
CPictureResult DecodePictureAt(const std::string& source,
                               const std::function<std::optional<CSize>(CSize)>& sizeFor);
