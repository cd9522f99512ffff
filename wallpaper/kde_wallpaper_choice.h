// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wallpaper/kconfig_file.h"

// The image that the Plasma desktop shows, as the shell's containment configuration
// (plasma-org.kde.plasma.desktop-appletsrc) and the activity manager's state
// (kactivitymanagerdrc) record it.
struct CKdeWallpaperChoice {
    // The local file that the Image value names.
    std::string path;
    // The Image value as stored, which showing the file again writes back.
    std::string image;
    // The containments that show this image: the shown desktop first, then every other desktop
    // on any screen or activity whose Image value is the same.
    std::vector<int> containmentIds;
    // How the shown desktop fits the image, the FillMode value beside Image; the shell's
    // default where there is none.
    std::optional<int> fillMode;
};

// The image of the desktop that the user sees: that of the current activity on the primary
// screen, or on `screen` where it is given and that activity has a desktop there. Where
// `activities` is absent or names no activity that has a desktop, any activity's desktop will
// do. Nothing where that desktop shows no single local image file (another wallpaper plugin, a
// wallpaper package, a remote URL, no Image value).
std::optional<CKdeWallpaperChoice> ChooseKdeWallpaper(const CKConfigFile& applets,
                                                      const std::optional<CKConfigFile>& activities,
                                                      std::optional<int> screen = std::nullopt);

// The shell's number of the screen on that connector ("HDMI-1"), as its own settings
// (plasmashellrc) keep them under [ScreenConnectors]; nothing for a connector it has not seen.
std::optional<int> KdeScreenOfConnector(const CKConfigFile& shellSettings,
                                        std::string_view connector);

// The same where the settings keep no such list, as newer shells number the screens on X: in
// the order of the outputs that show a picture, the primary one first (CXScreenState's
// activeOutputs). Nothing for a connector that is not among them.
std::optional<int> KdeScreenInOutputOrder(const std::vector<std::string>& outputs,
                                          std::string_view connector);

// The local file that an Image value names. The shell writes URLs in their readable form, so
// a value may hold spaces and other characters as they are next to percent escapes; it may also
// be a plain path. A folder is a wallpaper package, whose picture the shell picks by screen
// size: no single file to stamp.
std::optional<std::string> LocalPathOfKdeImage(std::string_view value);
