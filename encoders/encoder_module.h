// SPDX-License-Identifier: MIT
#pragma once

#include "files/file_io.h"
#include "raster/bitmap.h"

// The encoders beyond BMP live in a module of their own, beside the executable, that the
// program loads only when a wallpaper's name asks for one of them. The usual run writes BMP and
// so never pays for loading the half-dozen libraries behind them.
inline constexpr const char* kEncoderModuleName = "calendar-dials-encoders.so";
inline constexpr const char* kEncoderModuleEntry = "CalendarDialsModuleEncoder";

using CEncodeFunction = bool (*)(const CBitmap& bitmap, IByteSink& sink);

// The module's one entry point: the encoder of a format by its name in the encoder list, or
// null for a format the module does not write.
extern "C" CEncodeFunction CalendarDialsModuleEncoder(const char* formatName);
