// SPDX-License-Identifier: MIT
#include "setup/picture_decoders.h"

#include "setup/jpeg_at_scale.h"
#include "setup/webp_at_scale.h"

namespace {

// Every format with a decoder of its own; gdk-pixbuf reads the rest.
constexpr CPictureDecoder kDecoders[] = {
    {"jpeg", &DecodeJpegAtScale},
    {"webp", &DecodeWebpAtScale},
};

}  // namespace

const CPictureDecoder* DecoderForFormat(std::string_view format) {
    for (const CPictureDecoder& decoder : kDecoders) {
        if (decoder.format == format) {
            return &decoder;
        }
    }
    return nullptr;
}
