// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "raster/bitmap.h"
#include "setup/screen_fit.h"

// What gdk-pixbuf, the desktop's own picture loader, makes of a file: the name of the format
// it reads the file as, such as "jpeg", "png" or "webp", and the picture's size.
struct CPictureInfo {
    std::string format;
    CSize size;
};
std::optional<CPictureInfo> ReadPictureInfo(const std::string& path);

// Decodes the picture as gdk-pixbuf does, turned as the file's orientation asks and laid over
// black where it is transparent, into a 24-bit bitmap.
std::optional<CBitmap> DecodePicture(const std::string& source);

// Decodes the picture as gdk-pixbuf does, turned as the file's orientation asks and laid over
// black where it is transparent, and writes it as a 24-bit BMP file at `target`, in one step:
// a file that was there stays whole unless the new one was written completely.
bool ConvertToBmp(const std::string& source, const std::string& target);
