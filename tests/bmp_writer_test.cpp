// SPDX-License-Identifier: MIT
#include "raster/bmp_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "files/span_file.h"
#include "raster/bmp_reader.h"
#include "tests/support/memory_sink.h"

namespace {

// A 5 x 3 picture with a different colour in each corner, so that flips, mirrors and swapped
// channels all show.
CBitmap Corners(const CPixelFormat& format, bool bottomUp) {
    const std::vector<CRgb> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 0, 0}};
    std::vector<CRgb> palette;
    if (format.IsIndexed()) {
        // One bit can index only two colours. The deeper indexed formats get five, fewer than
        // their 16 or 256 possible entries, so the later palette comparison also checks that a
        // short table keeps its length.
        palette.assign(colours.begin(), colours.begin() + (format.bitCount == 1 ? 2 : 5));
    }
    std::optional<CBitmap> bitmap = CBitmap::Create(5, 3, format, palette, bottomUp);
    const std::size_t used = format.bitCount == 1 ? 2 : 4;
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) {
            bitmap->SetPixel(x, y, colours[4 % used]);
        }
    }
    // The remainder keeps each index inside a two-colour table: the corners take colours 0, 1, 0,
    // 1 at one bit and 0, 1, 2, 3 otherwise.
    bitmap->SetPixel(0, 0, colours[0]);
    bitmap->SetPixel(4, 0, colours[1 % used]);
    bitmap->SetPixel(0, 2, colours[2 % used]);
    bitmap->SetPixel(4, 2, colours[3 % used]);
    // The local is the optional, not the bitmap, so a plain return of its content would copy.
    return std::move(*bitmap);
}

TEST(BmpWriterTest, EveryFormatReadsBackAsWritten) {
    // The braced formats give the bit count, then the red, green and blue masks. They cover a red
    // mask in the top byte, 4-bit channels and 10-bit channels.
    const CPixelFormat formats[] = {
        CPixelFormat::Indexed(1),     CPixelFormat::Indexed(4),
        CPixelFormat::Indexed(8),     CPixelFormat::Rgb555(),
        CPixelFormat::Rgb565(),       CPixelFormat::Rgb24(),
        CPixelFormat::Rgb32(),        {32, 0xFF000000, 0xFF0000, 0xFF00},
        {16, 0x0F00, 0x00F0, 0x000F}, {32, 0x3FF00000, 0x000FFC00, 0x000003FF},
    };
    for (const CPixelFormat& format : formats) {
        for (const bool bottomUp : {true, false}) {
            const CBitmap original = Corners(format, bottomUp);
            CMemorySink sink;
            ASSERT_TRUE(WriteBmp(original, sink));
            CSpanFile written(sink.m_bytes);
            CBmpResult<CBitmap> decoded = LoadBmp(written);
            // The checks below dereference the result, so a failed load has to end the test here.
            ASSERT_TRUE(decoded) << format.bitCount;
            EXPECT_EQ(decoded->Format(), format);
            EXPECT_TRUE(std::ranges::equal(decoded->Palette(), original.Palette()));
            // Always written bottom-up, the way every reader takes it.
            EXPECT_TRUE(decoded->IsBottomUp());
            for (std::int32_t y = 0; y < 3; ++y) {
                for (std::int32_t x = 0; x < 5; ++x) {
                    // Stored values are compared rather than colours, so a changed palette index
                    // or a lost low bit of a 10-bit channel fails even where the colour would look
                    // the same.
                    EXPECT_EQ(decoded->RawPixel(x, y), original.RawPixel(x, y))
                        << format.bitCount << " bits, bottom-up " << bottomUp << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(BmpWriterTest, WritesThePlainHeaderAndMasksOnlyWhereNeeded) {
    CMemorySink plain;
    ASSERT_TRUE(WriteBmp(Corners(CPixelFormat::Rgb555(), true), plain));
    CMemorySink masked;
    ASSERT_TRUE(WriteBmp(Corners(CPixelFormat::Rgb565(), true), masked));
    auto u32At = [](const std::vector<std::uint8_t>& bytes, std::size_t at) {
        // The last byte is widened to unsigned first, because the others promote to int, where a
        // set top bit shifted by 24 would not fit.
        return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
    };
    // Five 16-bit pixels take 10 bytes, padded to 12, so three rows after the 54 header bytes make
    // 90.
    EXPECT_EQ(u32At(plain.m_bytes, 2), plain.m_bytes.size());
    EXPECT_EQ(u32At(plain.m_bytes, 10), 54u);
    EXPECT_EQ(u32At(plain.m_bytes, 14), 40u);
    EXPECT_EQ(u32At(plain.m_bytes, 30), 0u);
    // Three 4-byte masks follow the 54 header bytes, red first, and compression 3 announces them.
    EXPECT_EQ(u32At(masked.m_bytes, 10), 66u);
    EXPECT_EQ(u32At(masked.m_bytes, 30), 3u);
    EXPECT_EQ(u32At(masked.m_bytes, 54), 0xF800u);
}

TEST(BmpWriterTest, AFailedWriteIsReported) {
    for (const bool bottomUp : {true, false}) {
        const CBitmap bitmap = Corners(CPixelFormat::Rgb24(), bottomUp);
        CMemorySink counting;
        ASSERT_TRUE(WriteBmp(bitmap, counting));
        // A successful run gives the number of writes, so the loop can fail each one in turn, from
        // the first (0) to the last (writes - 1).
        const int writes = counting.m_nWrites;
        ASSERT_GE(writes, 2);
        for (int failAfter = 0; failAfter < writes; ++failAfter) {
            CMemorySink sink;
            sink.m_nWritesLeft = failAfter;
            EXPECT_FALSE(WriteBmp(bitmap, sink)) << failAfter;
        }
    }
}

}  // namespace
