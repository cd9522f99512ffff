// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "dials/composition.h"
#include "raster/bitmap.h"
#include "setup/check_findings.h"
#include "setup/setup_state.h"
#include "setup/stamp_detection.h"

// A place on the wallpaper that the program has stamped, with the original pixels under it
// where the setup kept them; a place without them is one that the program had stamped before
// the setup saw the wallpaper.
struct CPlace {
    CPixelArea area;
    std::optional<CBitmap> original;
};

// The original pixels of a wallpaper: the wallpaper as it is now, except at the places that
// the program stamped.
class COriginal {
public:
    COriginal(CBitmap wallpaper, std::vector<CPlace> places);

    const CBitmap& Wallpaper() const { return m_wallpaper; }
    const std::vector<CPlace>& Places() const { return m_places; }

    // The original pixels of an area, in the wallpaper's format; black where the area leaves
    // the picture. Empty when a place without its original meets the area.
    std::optional<CBitmap> Under(const CPixelArea& area) const;
    // What identifies the picture while the program stamps it: everything but its places.
    std::string Fingerprint() const;
    void AddPlace(CPlace place);
    // Whether a kept original holds the whole area.
    bool Covers(const CPixelArea& area) const;

private:
    std::optional<std::uint32_t> RawAt(std::int64_t x, std::int64_t y) const;

    CBitmap m_wallpaper;
    std::vector<CPlace> m_places;
};

// The original pixels of the wallpaper that the check found, or why they are not known.
struct COriginalOrWhy {
    std::optional<COriginal> original;
    // A BMP wallpaper that the program stamps in place, whose places the setup keeps.
    bool stampedInPlace = false;
    std::string why;
};

// Where the original pixels come from: a converted copy's original decoded again; a BMP
// wallpaper's record in `under-dials/` while it fits the picture (the same size and format,
// the same pixels outside its places, each kept original whole, and the current place holding
// either its original or what the last run stamped there); else the wallpaper itself, with the
// last run's place unknown where it looks stamped.
COriginalOrWhy FindOriginal(IPlatform& platform, const CCheck& check, const CUserFolders& folders,
                            const CLastStamp& last);

// Writes the record of the wallpaper's places, each original once under the name of its
// fingerprint, and then lets go of originals that no record names.
bool WritePlaces(const CUserFolders& folders, const std::string& path, const COriginal& original);

// Whether the wallpaper is a copy that the setup converted, with its record of the original.
bool IsOurConvertedCopy(const CCheck& check, const CUserFolders& folders);
