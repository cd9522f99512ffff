// SPDX-License-Identifier: MIT
#pragma once

// Plasma's configuration files as the shell and the activity manager write them, for the tests
// of the KDE backend and of its choice of wallpaper.

#include <string>

inline constexpr const char* kKdeAppletsFile = "plasma-org.kde.plasma.desktop-appletsrc";
inline constexpr const char* kKdeActivityA = "6d1a9f0e-5c8b-4a57-9d40-1f2e3a4b5c6d";
inline constexpr const char* kKdeActivityB = "0b7c4e21-93aa-4f0d-8e6b-a1b2c3d4e5f6";
inline constexpr const char* kKdeImagePlugin = "org.kde.image";

// A panel: it belongs to no activity, yet names a wallpaper plugin and here even an image,
// which must never be taken for the desktop's.
std::string KdePanel(int id);

// A desktop containment; `imageLine` is the raw line of its image group, or empty for none, and
// a null `plugin` leaves the wallpaper plugin unnamed.
std::string KdeDesktop(int id, const char* activity, int screen, const char* plugin,
                       const std::string& imageLine);

// The activity manager's state with the two activities and the given current one.
std::string KdeActivities(const char* current);
