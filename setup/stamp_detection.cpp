// SPDX-License-Identifier: MIT
#include "setup/stamp_detection.h"

#include <algorithm>

#include "app/pass_plan.h"
#include "raster/block_copy.h"

namespace {

// A stamp shows its picture in all pixels but the hand's, at most 26 of 86 x 86.
constexpr double kStampedShare = 0.9;

// Cuts the area down to the pixels that the picture has. An area wholly outside comes back with
// its left at or past its right, or its top at or past its bottom, which a loop over it takes as
// empty.
CPixelArea Clip(const CPixelArea& area, const CBitmap& picture) {
    return {std::max<std::int64_t>(area.left, 0), std::max<std::int64_t>(area.top, 0),
            std::min<std::int64_t>(area.right, picture.Width()),
            std::min<std::int64_t>(area.bottom, picture.Height())};
}

}  // namespace

// Gathers the pictures by dial and calls itself for each of the check's other pictures, so
// `others` keeps their nesting and order. A picture that cannot be loaded is left out without an
// error.
CLastStamp ReadLastStamp(IPlatform& platform, const CCheck& check) {
    CLastStamp last;
    last.origin = check.origin;
    for (const CCompanionState& companion : check.companions) {
        if (companion.name == kPlacementFileName) {
            continue;
        }
        // Loaded as the pass loads it, so that a copy of it is what the program's copy was.
        CPlanResult<CDialPicture> picture = LoadDialPicture(platform, companion.path);
        if (picture) {
            // The dial is used as an index into three lists, so it must be 0 to 2. Companions of
            // the same dial are appended to one list.
            last.pictures[static_cast<std::size_t>(DialOfPicture(companion.name))].push_back(
                std::move(picture->bitmap));
        }
    }
    for (const CCheck& other : check.otherPictures) {
        last.others.push_back(ReadLastStamp(platform, other));
    }
    return last;
}

// Tries each dial's pictures at that dial's place, and the first match settles the answer: one
// dial still showing is enough, even where the others were painted over or lie off the edge.
bool LooksStamped(const CBitmap& wallpaper, const CLastStamp& last) {
    if (!last.origin) {
        return false;
    }
    for (int dial = 0; dial < 3; ++dial) {
        // Summed in 64 bits, so that a far-off origin cannot overflow before the area is clipped.
        const std::int64_t left = std::int64_t{last.origin->x} + std::int64_t{dial} * kDialPitch;
        const std::int64_t top = last.origin->y;
        for (const CBitmap& picture : last.pictures[dial]) {
            // The picture as the program's copy turns it into the wallpaper's format.
            std::optional<CBitmap> copied =
                CBitmap::Create(picture.Width(), picture.Height(), wallpaper.Format(),
                                {wallpaper.Palette().begin(), wallpaper.Palette().end()});
            if (!copied) {
                continue;
            }
            BlockCopy(*copied, 0, 0, picture);
            const CPixelArea area =
                Clip({left, top, left + picture.Width(), top + picture.Height()}, wallpaper);
            std::int64_t same = 0;
            std::int64_t all = 0;
            for (std::int64_t y = area.top; y < area.bottom; ++y) {
                for (std::int64_t x = area.left; x < area.right; ++x) {
                    ++all;
                    // Raw values can be compared because the copy has the wallpaper's format and
                    // palette. Taking off the unclipped left and top keeps the pixels paired where
                    // the dial is cut by an edge.
                    same += wallpaper.RawPixel(static_cast<std::int32_t>(x),
                                               static_cast<std::int32_t>(y)) ==
                            copied->RawPixel(static_cast<std::int32_t>(x - left),
                                             static_cast<std::int32_t>(y - top));
                }
            }
            // Only pixels in view count: of 86 x 86, which is 7396, at least 6657 must agree. With
            // none in view 0 >= 0 would hold, so that case is ruled out first.
            if (all > 0 && static_cast<double>(same) >= kStampedShare * static_cast<double>(all)) {
                return true;
            }
        }
    }
    return false;
}

CPixelArea PlainStampArea(CDialOrigin origin) {
    // Each plain dial is a square as wide as the pitch, so the three adjoin without a gap.
    const CSize plain[3] = {
        {kDialPitch, kDialPitch}, {kDialPitch, kDialPitch}, {kDialPitch, kDialPitch}};
    return AreaOfDials(origin.x, origin.y, plain);
}
