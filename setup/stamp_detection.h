// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

#include "app/placement_file.h"
#include "app/platform.h"
#include "dials/composition.h"
#include "raster/bitmap.h"
#include "setup/check_findings.h"

// What the program stamped last, as far as the setup can tell before it changes anything: the
// placement and the dial pictures that a run took.
struct CLastStamp {
    std::optional<CDialOrigin> origin;
    // For each dial, the pictures a run may have copied there: the four day dials for the day.
    std::vector<CBitmap> pictures[3];
    // The same of each other picture of the setting, in the check's order.
    std::vector<CLastStamp> others;
};
CLastStamp ReadLastStamp(IPlatform& platform, const CCheck& check);

// Whether the wallpaper shows, at the last stamp's place, one of the dial pictures that a run
// would have copied there, all but its hand.
bool LooksStamped(const CBitmap& wallpaper, const CLastStamp& last);

// The part of the picture that a stamp of the plain dials at the origin covers.
CPixelArea PlainStampArea(CDialOrigin origin);
