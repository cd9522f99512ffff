// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/screen_size.h"

// The outputs of the session as GNOME's compositor lays them out, which it tells on the session
// bus whether or not an X server runs beside it: each by its connector, with its place and size
// in device pixels (a scaled HiDPI output counts the pixels it lights, a turned one stands on
// its side) and whether it is the primary one, in the compositor's order. Read by the GNOME
// module of the program folder; empty without that module or a compositor that answers.
std::optional<std::vector<CScreenOutput>> ReadMutterOutputs(const std::string& programFolder);

