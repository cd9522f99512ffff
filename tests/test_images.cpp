// SPDX-License-Identifier: MIT
#include "tests/test_images.h"

#include <png.h>

#include <fstream>
#include <iterator>

namespace {

// Decodes reference PNG files and builds BMP files in memory for tests to feed to a loader.
// BuildBmp appends the headers, palette and pixels in file order, through helpers that write
// little-endian whatever the host's byte order, then goes back to patch the two fields that depend
// on lengths. PackPixelRows makes pixel bytes that a fixture can carry; its caller must keep size,
// bit count and row order in step with the fixture's fields.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFFu);
    PutU16(out, value >> 16);
}

// Overwrites four bytes that must already be in the buffer; the offset is not checked.
void PatchU32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

std::optional<CRgbImage> ReadPngRgb(const std::string& path) {
    // The simplified interface reports errors through its return values, so no longjmp crosses
    // this C++ frame. The references carry no gamma other than sRGB, so asking for 8-bit sRGB
    // output hands their samples over unchanged.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::nullopt;
    }
    // Must be set after the read has begun, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> samples(PNG_IMAGE_SIZE(image));
    // Row stride 0 means tightly packed rows. Without a background colour, transparent pixels are
    // blended onto the zeroed buffer, that is, onto black.
    if (png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    CRgbImage result;
    result.width = static_cast<std::int32_t>(image.width);
    result.height = static_cast<std::int32_t>(image.height);
    result.pixels.reserve(samples.size() / 3);
    for (std::size_t i = 0; i + 2 < samples.size(); i += 3) {
        result.pixels.push_back({samples[i], samples[i + 1], samples[i + 2]});
    }
    return result;
}

std::vector<std::uint8_t> BuildBmp(const CBmpFixture& fixture) {
    std::vector<std::uint8_t> out;
    out.push_back(static_cast<std::uint8_t>(fixture.magic[0]));
    out.push_back(static_cast<std::uint8_t>(fixture.magic[1]));
    PutU32(out, 0);  // bfSize, patched below
    PutU32(out, 0);  // reserved
    PutU32(out, 0);  // bfOffBits, patched below

    PutU32(out, fixture.headerSize);
    if (fixture.headerSize == 12) {
        PutU16(out, static_cast<std::uint32_t>(fixture.width) & 0xFFFFu);
        PutU16(out, static_cast<std::uint32_t>(fixture.height) & 0xFFFFu);
        PutU16(out, fixture.planes);
        PutU16(out, fixture.bitCount);
    } else {
        // The cast keeps a negative height's bits: -2 is written as 0xFFFFFFFE, the BMP mark of
        // rows stored from the top.
        PutU32(out, static_cast<std::uint32_t>(fixture.width));
        PutU32(out, static_cast<std::uint32_t>(fixture.height));
        PutU16(out, fixture.planes);
        PutU16(out, fixture.bitCount);
        PutU32(out, fixture.compression);
        PutU32(out, fixture.imageSize);
        PutU32(out, 2835);  // 72 dots per inch, both ways
        PutU32(out, 2835);
        PutU32(out,
               fixture.colorsUsed.value_or(static_cast<std::uint32_t>(fixture.palette.size())));
        PutU32(out, 0);  // biClrImportant
        if (fixture.headerSize >= 52) {
            // The fields so far fill 40 bytes; three masks bring the header to 52 and a fourth to
            // 56.
            const std::size_t maskCount = fixture.headerSize >= 56 ? 4 : 3;
            for (std::size_t i = 0; i < maskCount; ++i) {
                PutU32(out, fixture.masks[i]);
            }
        }
        // The rest of the larger headers (colour space, end points, gamma, intent, profile)
        // stays zero: a loader that keeps only the pixels reads none of it.
        while (out.size() < 14 + static_cast<std::size_t>(fixture.headerSize)) {
            // The 14 bytes are the file header, so a 108-byte header is filled up to offset 122,
            // while a 40-byte one already ends at 54 and gets nothing.
            out.push_back(0);
        }
        // These masks lie outside the 40 bytes that the header declares, and push the palette and
        // the default pixel offset 12 bytes further.
        if (fixture.headerSize == 40 && fixture.compression == kBiBitFields) {
            for (std::size_t i = 0; i < 3; ++i) {
                PutU32(out, fixture.masks[i]);
            }
        }
    }

    for (const CRgb& colour : fixture.palette) {
        out.push_back(colour.b);
        out.push_back(colour.g);
        out.push_back(colour.r);
        if (fixture.headerSize != 12) {
            out.push_back(0);
        }
    }

    // Taken before the pixels are added, when the buffer ends with the palette: a 40-byte header
    // and two colours give 14 + 40 + 8 = 62.
    const std::uint32_t pixelOffset =
        fixture.pixelOffset.value_or(static_cast<std::uint32_t>(out.size()));
    // An offset inside what was written already only sets the field; the pixels still follow.
    while (out.size() < pixelOffset) {
        out.push_back(0);
    }
    out.insert(out.end(), fixture.pixels.begin(), fixture.pixels.end());

    // Only now is the length final, so the size field is patched last.
    PatchU32(out, 2, fixture.fileSizeField.value_or(static_cast<std::uint32_t>(out.size())));
    PatchU32(out, 10, pixelOffset);
    return out;
}

std::vector<std::uint8_t> PackPixelRows(
    std::int32_t width, std::int32_t height, std::uint16_t bitCount, bool bottomUp,
    const std::function<std::uint32_t(std::int32_t x, std::int32_t y)>& rawAt) {
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words
    // or 16 bytes, the last one padding.
    const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(height), 0);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int32_t storedRow = bottomUp ? height - 1 - y : y;
        std::uint8_t* row = out.data() + static_cast<std::size_t>(storedRow) * stride;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t raw = rawAt(x, y);
            const auto ux = static_cast<std::size_t>(x);
            if (bitCount < 8) {
                const std::size_t bit = ux * bitCount;
                // With 4 bits, pixel 2 starts at bit 8 and is shifted by 4 into the high half of
                // byte 1; pixel 3 gets shift 0. Depths of 1, 2 and 4 divide 8, so no pixel crosses
                // a byte.
                const auto shift = static_cast<unsigned>(8 - bitCount - bit % 8);
                const std::uint32_t valueMask = (1u << bitCount) - 1;
                // OR keeps the neighbours already packed into this byte, and relies on the buffer
                // starting as zeros.
                row[bit / 8] =
                    static_cast<std::uint8_t>(row[bit / 8] | ((raw & valueMask) << shift));
            } else {
                const std::size_t bytes = bitCount / 8u;
                for (std::size_t i = 0; i < bytes; ++i) {
                    row[ux * bytes + i] = static_cast<std::uint8_t>(raw >> (8 * i));
                }
            }
        }
    }
    return out;
}
