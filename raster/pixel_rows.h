// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "raster/bitmap.h"

// Rows of a bitmap in the forms that image libraries take. Encoders convert one row at a time
// into a buffer of their own, so that a picture of hundreds of megabytes is never held twice.

// Fills `rgb`, three bytes per pixel, with row y (counted from the top) as red, green and blue
// samples: the colours the bitmap shows, whatever its format.
void ReadRgbRow(const CBitmap& bitmap, std::int32_t y, std::span<std::uint8_t> rgb);

// Fills `indices`, one byte per pixel, with the stored colour indices of row y of an indexed
// bitmap.
void ReadIndexRow(const CBitmap& bitmap, std::int32_t y, std::span<std::uint8_t> indices);

// Whether the rows are stored as blue, green, red bytes with nothing between the pixels but
// perhaps an unused fourth byte: 24 bits, or 32 bits with the default masks. Libraries that
// can swap the channels themselves then take the rows straight from the bitmap.
bool HasBgrRows(const CBitmap& bitmap);
