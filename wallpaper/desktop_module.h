// SPDX-License-Identifier: MIT
#pragma once

#include "files/program_module.h"

// The parts of the wallpaper setting that need libraries of their own, which some desktops
// alone use, live in modules beside the executable: the backends that reach their desktop
// through GIO (GSettings, XFCE's and Plasma's; GNOME's module also reads the outputs that GNOME's
// compositor tells, for the setup), sway's backend with its JSON reader, and the reader of the X
// server's screen that XFCE and LXDE ask. A run loads a module only when it has
// found the desktop that needs it, so that every other run, and one that finds no desktop, never
// pays for loading those libraries.
//
// They are loaded as every module of the program is (ProgramModuleEntry), from the program
// folder that the pass hands down.
