#pragma once

#include <memory>
#include <span>

#include "wallpaper/desktop_detect.h"
#include "wallpaper/desktop_setting.h"

// The desktops of a Linux session whose wallpaper setting we know, with their backends.
std::span<const CDesktop> LinuxDesktops();

// The wallpaper setting of the desktop this session runs, or null for a desktop we do not know.
std::unique_ptr<IDesktopSetting> CreateDesktopSetting();

// Keeps the libraries that the backends use (GLib, GIO and what they load) from printing
// anything: the program runs unseen and has no one to tell. Called once, before any backend.
void DiscardLibraryMessages();
