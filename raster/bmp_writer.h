// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "files/file_io.h"
#include "raster/bitmap.h"

// Writes a bitmap as a BMP file in its own pixel format: a plain info header, the masks where
// they are not the format's defaults, the colour table, and the rows bottom-up. The rows go to
// the sink straight from the bitmap, without a second copy of the picture.
bool WriteBmp(const CBitmap& bitmap, IByteSink& sink);

// What WriteBmp writes before the rows of a bitmap of this size, format and colour table: the
// headers, the masks where it writes them and the colour table. Its length is where the rows
// start.
std::vector<std::uint8_t> BmpHeadersFor(std::int32_t width, std::int32_t height,
                                        const CPixelFormat& format, std::span<const CRgb> palette);
