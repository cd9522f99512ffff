// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/placement_file.h"
#include "app/platform.h"
#include "raster/bitmap.h"
#include "setup/check_findings.h"
#include "setup/picture_pixbuf.h"
#include "setup/setup_state.h"
#include "setup/stamp_detection.h"

// The pixel format that blended dials take for a wallpaper of this format: the wallpaper's
// own, so that the program copies the stored values as they are, except for colour tables of
// 16 colours or fewer, which cannot show a dial's shades, where it is 24 bits.
CPixelFormat BlendedFormat(const CPixelFormat& wallpaper);

// Lays the dial over `under`, the wallpaper's own pixels beneath it (at least as large as the
// dial). The result is in BlendedFormat of under's format, with under's colour table where it
// has one; where the dial is wholly transparent it keeps under's pixel, its stored value when
// the formats are the same.
std::optional<CBitmap> BlendOver(const CRgbaPicture& dial, const CBitmap& under);

// Makes the user's dial pictures for the wallpaper and the placement that the check found: each
// transparent picture of the set laid over the original wallpaper's pixels under its place,
// written into the user's folder; or the set's plain pictures, with the reason, when those
// pixels are not known. `set` names the set, or else it is the one the user's pictures came
// from. Returns the lines to tell the user; `wrote` says whether pictures were written, and
// `failed` that the blend could not do what it set out to, and left the pictures as they were.
struct CBlendOutcome {
    std::vector<std::string> lines;
    bool wrote = false;
    bool failed = false;
};
CBlendOutcome BlendDialSet(IPlatform& platform, const CCheck& check, const CUserFolders& folders,
                           const CLastStamp& last, const std::optional<std::string>& set);
