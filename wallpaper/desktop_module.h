// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The parts of the wallpaper setting that need libraries of their own, which some desktops
// alone use, live in modules beside the executable: the backends that reach their desktop
// through GIO (GSettings, XFCE's and Plasma's), sway's backend with its JSON reader, and the
// reader of the X server's screen that XFCE and LXDE ask. A run loads a module only when it has
// found the desktop that needs it, so that every other run, and one that finds no desktop, never
// pays for loading those libraries.
//
// The entry point of that name in the module of that name in the program folder, which ends in
// a separator; null where the folder is not an absolute path or the module is missing, broken
// or lacks the entry. The module is loaded by its full path, so that no search path can put
// another library in its place, and stays loaded until the process ends: the objects it makes
// may live as long, and their code is its own.
void* DesktopModuleEntry(const std::string& programFolder, const char* moduleName,
                         const char* entryName);
