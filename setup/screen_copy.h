// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "raster/bitmap.h"
#include "setup/picture_pixbuf.h"
#include "setup/screen_fit.h"

// The picture as a screen of `screen` shows it under the fitting, one pixel of the result for
// one pixel of the screen: scaled, cut and placed as the desktop does, repeated where it tiles,
// and black where the desktop leaves the screen to its own colour. The desktop then shows it
// unscaled under any fitting, so the dials on it show at their own size. Refused, with the
// reason, where the picture cannot be decoded, or shown at that size would be past the setup's
// bound.
CPictureResult DecodeAsShown(const std::string& source, CFitMode fit, CSize screen);

// The copy of a picture for the desktop to show: as a screen of `screen` shows it, where the
// size and the fitting are known, else the whole picture at its own size.
CPictureResult DecodeCopy(const std::string& source, CFitMode fit,
                          const std::optional<CSize>& screen);

// Whether the dials on a picture that the desktop shows this way are near enough their own size
// to read: within a tenth of it on both axes.
bool IsNearOwnSize(const CScreenView& view);
