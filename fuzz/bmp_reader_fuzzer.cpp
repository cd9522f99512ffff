// SPDX-License-Identifier: MIT
// Reads arbitrary bytes as a BMP file, held in memory as the program holds any file it reads.
// The read may not crash, leak or touch memory outside the bytes; a refusal must name one of
// the reader's reasons, and a bitmap it gives must show a colour at every pixel and come back
// the same when it is written and read again.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "files/span_file.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "tests/support/memory_sink.h"

namespace {

// A run-length file of a few bytes may describe up to 1 GiB of pixels, which stay untouched
// pages unless they are looked at; only smaller ones are looked at pixel by pixel.
constexpr std::size_t kCheckedPixelBytes = std::size_t{64} << 20;

bool SameStoredPicture(const CBitmap& a, const CBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format() != b.Format() ||
        !std::ranges::equal(a.Palette(), b.Palette())) {
        return false;
    }
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        for (std::int32_t x = 0; x < a.Width(); ++x) {
            if (a.RawPixel(x, y) != b.RawPixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact copy, so that the address sanitizer sees a read one byte past the end.
    const std::vector<std::uint8_t> bytes(data, data + size);
    CSpanFile file(bytes);
    const CBmpResult<CBitmap> bitmap = LoadBmp(file);
    if (!bitmap) {
        // Bytes in memory always read; every other reason names something found in them.
        if (bitmap.error() == CBmpError::ReadFailed ||
            std::strlen(BmpErrorName(bitmap.error())) == 0) {
            std::abort();
        }
        return 0;
    }
    if (bitmap->Pixels().size() <= kCheckedPixelBytes) {
        // Every stored value must name a colour that can be shown.
        for (std::int32_t y = 0; y < bitmap->Height(); ++y) {
            for (std::int32_t x = 0; x < bitmap->Width(); ++x) {
                static_cast<void>(bitmap->Pixel(x, y));
            }
        }
        CMemorySink written;
        if (!WriteBmp(*bitmap, written)) {
            std::abort();
        }
        CSpanFile writtenFile(written.m_bytes);
        const CBmpResult<CBitmap> reread = LoadBmp(writtenFile);
        if (!reread || !SameStoredPicture(*bitmap, *reread)) {
            std::abort();
        }
    }
    return 0;
}
