// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_io.h"
#include "files/path_syntax.h"
#include "raster/bitmap.h"

// An image format the composed wallpaper can be written in, and the file names it claims:
// patterns such as "*.BMP", separated by ";".
struct CImageEncoder {
    std::string formatName;
    std::string filenamePatterns;
    std::function<bool(const CBitmap& bitmap, IByteSink& sink)> encode;
};

// The encoders the system offers, in the order they are asked. Each platform has its own list.
// Encoders that live in a module of their own load it from the program folder, which ends in
// a separator, the first time they are used.
std::vector<CImageEncoder> ImageEncoders(const std::string& programFolder);

// The first encoder with a pattern whose extension is the path's, without regard to case; null
// when none claims it.
const CImageEncoder* FindEncoderForPath(std::string_view path, const CPathSyntax& syntax,
                                        std::span<const CImageEncoder> encoders);
