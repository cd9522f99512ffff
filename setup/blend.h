// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/placement_file.h"
#include "app/platform.h"
#include "raster/bitmap.h"
#include "setup/setup_check.h"

// A picture with its transparency: red, green, blue and cover, 8 bits each, not premultiplied,
// rows from the top.
struct CRgbaPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes a picture with its transparency through gdk-pixbuf; one without an alpha channel is
// opaque.
std::optional<CRgbaPicture> LoadRgbaPicture(const std::string& path);

// The pixel format that blended dials take for a wallpaper of this format: the wallpaper's
// own, so that the program copies the stored values as they are, except for colour tables of
// 16 colours or fewer, which cannot show a dial's shades, where it is 24 bits.
CPixelFormat BlendedFormat(const CPixelFormat& wallpaper);

// Lays the dial over `under`, the wallpaper's own pixels beneath it (at least as large as the
// dial). The result is in BlendedFormat of under's format, with under's colour table where it
// has one; where the dial is wholly transparent it keeps under's pixel, its stored value when
// the formats are the same.
std::optional<CBitmap> BlendOver(const CRgbaPicture& dial, const CBitmap& under);

// What the program stamped last, as far as the setup can tell before it changes anything: the
// placement and the dial pictures that a run took.
struct CLastStamp {
    std::optional<CDialOrigin> origin;
    // For each dial, the pictures a run may have copied there: the four day dials for the day.
    std::vector<CBitmap> pictures[3];
};
CLastStamp ReadLastStamp(IPlatform& platform, const CCheck& check);

// Whether the wallpaper shows, at the last stamp's place, one of the dial pictures that a run
// would have copied there, all but its hand.
bool LooksStamped(const CBitmap& wallpaper, const CLastStamp& last);

// Makes the user's dial pictures for the wallpaper and the placement that the check found: each
// transparent picture of the set laid over the original wallpaper's pixels under its place,
// written into the user's folder; or the set's plain pictures, with the reason, when those
// pixels are not known. `set` names the set, or else it is the one the user's pictures came
// from. Returns the lines to tell the user; `wrote` says whether pictures were written.
struct CBlendOutcome {
    std::vector<std::string> lines;
    bool wrote = false;
};
CBlendOutcome BlendDialSet(const CCheck& check, const CUserFolders& folders, const CLastStamp& last,
                           const std::optional<std::string>& set);

// Records that the user's pictures are the plain pictures of a set, chosen so.
bool RecordPlainSet(const CUserFolders& folders, const std::string& set, const std::string& why);

// For the check: whether the user's dial pictures were blended for the wallpaper and the place
// of now, and a problem when they were blended for others.
void CheckBlend(CCheck& check, const CUserFolders& folders);
