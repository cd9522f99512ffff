// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "app/platform.h"
#include "raster/bitmap.h"

// Replaces the file at the path with the bitmap, in the format its name calls for, with the
// encoders of the program folder. A name that no encoder claims writes nothing, and so does a
// path that no longer names the file `expected` identifies, the one the bitmap was read from.
bool WriteComposedImage(IPlatform& platform, const std::string& programFolder,
                        const CBitmap& bitmap, const std::string& path,
                        const std::optional<CFileIdentity>& expected = std::nullopt);
