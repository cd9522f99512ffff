// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "setup/decoded_picture.h"

// A format that the setup decodes itself, at the size that the copy needs, rather than whole
// through gdk-pixbuf: gdk-pixbuf's name of the format, which ReadPictureInfo gives, and its
// decoder.
struct CPictureDecoder {
    std::string_view format;
    CDecodeAtScale decode;
};

// The decoder of a format; none for one that gdk-pixbuf decodes whole.
const CPictureDecoder* DecoderForFormat(std::string_view format);
