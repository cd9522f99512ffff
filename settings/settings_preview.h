// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "dials/date_fields.h"
#include "raster/bitmap.h"
#include "settings/settings_choices.h"
#include "setup/check_findings.h"
#include "setup/screen_fit.h"
#include "setup/screen_size.h"
#include "setup/setup_state.h"

// The screen as the desktop would show the wallpaper, before any dials are drawn on it: the
// picture under the desktop's fitting at the screen's size, where both are known, and the
// picture itself where they are not. `view` tells where a pixel of the picture lands on it.
struct CPreviewBase {
    CBitmap canvas;
    std::optional<CScreenView> view;
};

// Decodes the wallpaper for the preview. A copy that the setup made is decoded from its
// original, so that dials that a run stamped on it do not show under the new ones. Empty, with
// nothing else to show, where the picture cannot be decoded.
std::optional<CPreviewBase> MakePreviewBase(const CCheck& check, const CUserFolders& folders);
// The same for another of the session's outputs than the one that the check went by: the
// screen as that output shows the picture.
std::optional<CPreviewBase> MakePreviewBase(const CCheck& check, const CUserFolders& folders,
                                            const CScreenOutput& output);

// The preview of the choices: the dials at their own size on the base, drawn by the program's
// own composition for the date, where the placement or the chosen corner puts them, from the
// chosen set's pictures (laid onto the picture under them for a blend) or the user's own.
// `dialsShown` is false, with `why` telling it, where the dials cannot be drawn.
struct CPreview {
    CBitmap canvas;
    bool dialsShown = false;
    std::string why;
};
std::optional<CPreview> ComposePreview(IPlatform& platform, const CCheck& check,
                                       const CPreviewBase& base, const CChoices& choices,
                                       const CDateFields& date);

// The pixels as rows of red, green and blue bytes from the top, packed, for a texture.
std::vector<std::uint8_t> PackedRgb(const CBitmap& bitmap);
