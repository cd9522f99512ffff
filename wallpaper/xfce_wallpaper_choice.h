// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wallpaper/x_screen.h"

// The properties of xfdesktop's channel under /backdrop, by their types, as the xfconf daemon
// hands them out.
struct CXfceBackdropProperties {
    std::map<std::string, std::string> strings;
    std::map<std::string, int> integers;
    std::map<std::string, bool> booleans;
};

// The backdrop image on screen, and where showing it again writes it.
struct CXfceWallpaperChoice {
    // Its "/backdrop/screen0/monitor<connector>/workspace<N>/last-image" property.
    std::string property;
    std::string path;
    // Every image property, on any monitor or workspace, that holds the same path, this one
    // among them, in order of their names.
    std::vector<std::string> sameFileProperties;
};

// The image of the shown workspace on the monitor that the user looks at first. In
// single-workspace mode, xfdesktop's default, every workspace shows the backdrop of one chosen
// workspace; otherwise it is the workspace that the window manager announces, or where none does,
// the lowest workspace that has an image. The monitor is the primary output, else another active
// one, in the server's order; where the X server cannot tell (no display, or only monitors that
// are no longer connected have images), the monitor whose name sorts first. Nothing where that
// workspace has no image or its image style shows none.
std::optional<CXfceWallpaperChoice> ChooseXfceWallpaper(const CXfceBackdropProperties& properties,
                                                        const std::optional<CXScreenState>& screen);
