// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dials/composition.h"
#include "files/result.h"

// What the header of a picture says before any of its pixels are decoded: its size as it is
// stored, and how it is to be turned for showing, as an EXIF orientation (1 upright to 8).
struct CStoredPicture {
    CSize size;
    int orientation = 1;
};

// Why a decoder gave no picture. Where it leaves the file to gdk-pixbuf (a variant of the
// format that it does not decode itself), the file is decoded whole there, as before.
struct CDecodeFailure {
    std::string why;
    bool leftToPixbuf = false;
};

// A decoded picture in the stored orientation: 8-bit red, green, blue and, with 4 channels,
// cover, not premultiplied, rows from the top without padding.
struct CDecodedPixels {
    CSize size;
    int channels = 3;
    int orientation = 1;
    std::vector<std::uint8_t> bytes;
};

template <typename T>
using CDecodeResult = CResult<T, CDecodeFailure>;

// Called by a decoder once it has read the header and before it takes any memory for pixels:
// the size that it should decode at least, in the stored orientation, or why it is not to be
// decoded at all. The decoder gives a picture of at least that size where it can scale down
// while it decodes, and of the stored size otherwise.
using CSizeForStored = std::function<CDecodeResult<CSize>(const CStoredPicture&)>;

// A decoder of one format: reads the whole file from `file`, which it must not read past.
using CDecodeAtScale = CDecodeResult<CDecodedPixels> (*)(std::span<const std::uint8_t> file,
                                                         const CSizeForStored& sizeFor);
