// SPDX-License-Identifier: MIT
#pragma once

#include "setup/decoded_picture.h"

// Decodes a JPEG file with libjpeg at the smallest of its scales, 1/8 to 8/8 of the stored
// size, that still gives at least the size asked for, turning CMYK into RGB as Adobe's
// inverted files have it. A file that ends before its picture does is refused, never filled
// in with grey.
CDecodeResult<CDecodedPixels> DecodeJpegAtScale(std::span<const std::uint8_t> file,
                                                const CSizeForStored& sizeFor);
