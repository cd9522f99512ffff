// SPDX-License-Identifier: MIT
#pragma once

#include "setup/decoded_picture.h"

// Decodes a still WebP file with libwebp, scaled while it decodes to the size asked for where
// that is smaller than the stored size on both sides, else at the stored size. A file that
// ends before its picture does is refused; an animation is left to gdk-pixbuf's loader, which
// shows its first frame.
CDecodeResult<CDecodedPixels> DecodeWebpAtScale(std::span<const std::uint8_t> file,
                                                const CSizeForStored& sizeFor);
