// SPDX-License-Identifier: MIT
#include "encoders/png_encoder.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <vector>

#include "raster/colour_table.h"
#include "raster/pixel_rows.h"

namespace {

// libpng reports errors by a long jump back to the set-up point. No C++ object with a
// destructor may live in the frames that such a jump leaves, so these callbacks and the
// function that sets the jump point hold none; the buffers belong to WritePng, which outlives
// the jump.
void WriteToSink(png_structp png, png_bytep data, std::size_t length) {
    auto* sink = static_cast<IByteSink*>(png_get_io_ptr(png));
    if (!sink->Write({data, length})) {
        png_error(png, "the sink refused the bytes");
    }
}

void FlushNothing(png_structp) {}

// The program reports nothing, so libpng's messages are dropped; an error still ends the write.
[[noreturn]] void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// How the rows reach libpng: straight from the bitmap (indexed rows share PNG's packing, and
// libpng swaps blue-green-red and strips the unused byte itself), or converted into m_rgbRow one at
// a time.
struct CPngPlan {
    bool m_bIndexed = false;
    bool m_bDirect = false;
    bool m_bStripFiller = false;
    std::vector<png_color> m_palette;
    std::vector<std::uint8_t> m_rgbRow;
};

bool WriteRows(png_structp png, png_infop info, const CBitmap& bitmap, CPngPlan& plan) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    const CPixelFormat& format = bitmap.Format();
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width()),
                 static_cast<png_uint_32>(bitmap.Height()), plan.m_bIndexed ? format.bitCount : 8,
                 plan.m_bIndexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (plan.m_bIndexed) {
        png_set_PLTE(png, info, plan.m_palette.data(), static_cast<int>(plan.m_palette.size()));
    } else if (format.bitCount == 16) {
        // A channel wider than the file's 8 bits keeps only its top 8.
        const auto bits = [](std::uint32_t mask) {
            return static_cast<png_byte>(std::min(std::popcount(mask), 8));
        };
        png_color_8 significant{};
        significant.red = bits(format.redMask);
        significant.green = bits(format.greenMask);
        significant.blue = bits(format.blueMask);
        png_set_sBIT(png, info, &significant);
    }
    png_write_info(png, info);
    if (plan.m_bDirect && !plan.m_bIndexed) {
        png_set_bgr(png);
        if (plan.m_bStripFiller) {
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        }
    }
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        if (plan.m_bDirect) {
            // libpng copies each row before it filters it, so the bitmap is only read.
            png_write_row(png, const_cast<png_bytep>(bitmap.Row(y)));
        } else {
            ReadRgbRow(bitmap, y, plan.m_rgbRow);
            png_write_row(png, plan.m_rgbRow.data());
        }
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool WritePng(const CBitmap& bitmap, IByteSink& sink) {
    CPngPlan plan;
    plan.m_bIndexed = bitmap.Format().IsIndexed();
    if (plan.m_bIndexed) {
        plan.m_bDirect = true;
        for (const CRgb& colour : ColourTableForFile(bitmap, 0)) {
            plan.m_palette.push_back({colour.r, colour.g, colour.b});
        }
    } else if (HasBgrRows(bitmap)) {
        plan.m_bDirect = true;
        plan.m_bStripFiller = bitmap.Format().bitCount == 32;
    } else {
        plan.m_rgbRow.resize(3 * static_cast<std::size_t>(bitmap.Width()));
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_set_write_fn(png, &sink, &WriteToSink, &FlushNothing);
    const bool written = WriteRows(png, info, bitmap, plan);
    png_destroy_write_struct(&png, &info);
    return written;
}
