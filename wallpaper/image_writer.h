#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/platform.h"
#include "raster/bitmap.h"

// An image format the composed wallpaper can be written in, and the file names it claims:
// patterns such as "*.BMP", separated by ";".
struct CImageEncoder {
    std::string formatName;
    std::string filenamePatterns;
    std::function<bool(const CBitmap& bitmap, IByteSink& sink)> encode;
};

// The encoders the system offers, in the order they are asked. Each platform has its own list.
std::span<const CImageEncoder> ImageEncoders();

// The first encoder with a pattern whose extension is the path's, without regard to case; null
// when none claims it.
const CImageEncoder* FindEncoderForPath(std::string_view path, const CPathSyntax& syntax,
                                        std::span<const CImageEncoder> encoders);

// Replaces the file at the path with the bitmap, in the format its name calls for. A name that
// no encoder claims writes nothing, and so does a path that no longer names the file `expected`
// identifies, the one the bitmap was read from.
bool WriteComposedImage(IPlatform& platform, const CBitmap& bitmap, const std::string& path,
                        const std::optional<CFileIdentity>& expected = std::nullopt);
