// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/screen_fit.h"
#include "setup/screen_size.h"

// The output that the dials go onto, of the session's outputs: the one of that name where a
// name is given (nothing where no output has it), else the primary one, else the first.
std::optional<CScreenOutput> PickScreenOutput(const std::vector<CScreenOutput>& outputs,
                                              const std::optional<std::string>& name);

// How that output shows the picture. Where one picture spans every output, the output shows
// the part of it that falls on its own place on the desktop; otherwise (a picture per output,
// or one repeated on each) the picture fitted to the output's own size. Empty where the
// fitting is not known or the output is not among the outputs.
std::optional<CScreenView> ViewOnOutput(CFitMode fit, CSize picture,
                                        const std::vector<CScreenOutput>& outputs,
                                        const CScreenOutput& output);

// "HDMI-1, 1920 x 1080, primary", as the check names it.
std::string OutputText(const CScreenOutput& output);
