// SPDX-License-Identifier: MIT
// Reads arbitrary bytes as a BMP file, held in memory as the program holds any file it reads.
// The read may not crash, leak or touch memory outside the bytes; a refusal must name one of
// the reader's reasons, and a bitmap it gives must show a colour at every pixel and come back
// the same when it is written and read again. The pass draws on such a bitmap in its own format,
// so a copy and a line drawn on it must leave only values of that format, in a colour table only
// its own entries.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "files/span_file.h"
#include "raster/block_copy.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "raster/line.h"
#include "tests/support/memory_sink.h"

namespace {

// A run-length file of a few bytes may describe up to 1 GiB of pixels, which stay untouched
// pages unless they are looked at; only smaller ones are looked at pixel by pixel. A 138-byte
// file of 5 x 11730947 pixels took longer than the harness's 10 s to look at on a busy core
// under the sanitizers, and a picture that large reaches no code that a small one does not.
constexpr std::size_t kCheckedPixelBytes = std::size_t{4} << 20;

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

// Whether every stored value of the top-left part is one that the bitmap's format can hold: an
// index of its colour table, or bits under its masks alone.
bool DrawnValuesFit(const CBitmap& bitmap, std::int32_t width, std::int32_t height) {
    const CPixelFormat& format = bitmap.Format();
    const std::uint32_t masks = format.redMask | format.greenMask | format.blueMask;
    for (std::int32_t y = 0; y < std::min(height, bitmap.Height()); ++y) {
        for (std::int32_t x = 0; x < std::min(width, bitmap.Width()); ++x) {
            const std::uint32_t raw = bitmap.RawPixel(x, y);
            if (format.IsIndexed() ? raw >= bitmap.Palette().size()
                                   : masks != 0 && (raw & ~masks) != 0) {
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
        CBmpResult<CBitmap> reread = LoadBmp(writtenFile);
        if (!reread || !SameStoredPicture(*bitmap, *reread)) {
            std::abort();
        }
        // A small picture of many colours over the top-left corner, then a black line across it
        // that ends outside it, so that every pixel looked at below was drawn.
        CBitmap& drawn = *reread;
        std::optional<CBitmap> dial = CBitmap::Create(4, 3, CPixelFormat::Rgb24(), {});
        for (std::int32_t y = 0; y < 3; ++y) {
            for (std::int32_t x = 0; x < 4; ++x) {
                dial->SetRawPixel(x, y, static_cast<std::uint32_t>(x * 0x5A3C17 + y * 0x21F0D3));
            }
        }
        BlockCopy(drawn, 0, 0, *dial);
        DrawLine(drawn, {0, 2}, {4, 0}, CRgb{0, 0, 0});
        if (!DrawnValuesFit(drawn, 4, 3)) {
            std::abort();
        }
    }
    return 0;
}
