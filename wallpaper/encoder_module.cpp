/*
 * Maps a format name to the function that writes it, through one exported C entry point that a
 * loader can find by name; names must match exactly, case included, and any other name gives null.
 */
#include "wallpaper/encoder_module.h"

#include <cstring>

#include "wallpaper/gif_encoder.h"
#include "wallpaper/jpeg_encoder.h"
#include "wallpaper/png_encoder.h"
#include "wallpaper/tiff_encoder.h"

extern "C" __attribute__((visibility("default"))) CEncodeFunction CalendarDialsModuleEncoder(
    const char* formatName) {
    static constexpr struct {
        const char* name;
        CEncodeFunction encode;
    } kEncoders[] = {
        {"JPEG", &WriteJpeg},
        {"GIF", &WriteGif},
        {"TIFF", &WriteTiff},
        {"PNG", &WritePng},
    };
    for (const auto& encoder : kEncoders) {
        if (std::strcmp(encoder.name, formatName) == 0) {
            return encoder.encode;
        }
    }
    return nullptr;
}
