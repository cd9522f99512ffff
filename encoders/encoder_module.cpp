// SPDX-License-Identifier: MIT
#include "encoders/encoder_module.h"

#include <cstring>

#include "encoders/gif_encoder.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/png_encoder.h"
#include "encoders/tiff_encoder.h"

// Compares the name, case included, with a fixed table and returns the matching writer: "PNG"
// gives WritePng, "png" gives null. formatName must point to a zero-terminated string, because
// strcmp reads it unchecked.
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
