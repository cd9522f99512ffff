// SPDX-License-Identifier: MIT
#include "encoders/gif_encoder.h"

#include <gif_lib.h>

#include <vector>

#include "encoders/gif_palette.h"
#include "raster/colour_table.h"
#include "raster/pixel_rows.h"

namespace {

constexpr std::int32_t kLargestSide = 65535;
constexpr int kColourResolution = 8;

// giflib does not look at the result of every write (that of the trailer, for one), so a
// failed write is also remembered here.
struct CGifTarget {
    IByteSink* m_pSink;
    bool m_bFailed;
};

int WriteToSink(GifFileType* gif, const GifByteType* data, int length) {
    auto* target = static_cast<CGifTarget*>(gif->UserData);
    if (target->m_bFailed || !target->m_pSink->Write({data, static_cast<std::size_t>(length)})) {
        target->m_bFailed = true;
        return 0;
    }
    return length;
}

// The colours of the file's table, a power of two of them and at least two, as the format
// needs.
std::vector<GifColorType> FileColours(const CBitmap& bitmap) {
    std::vector<GifColorType> colours;
    if (bitmap.Format().IsIndexed()) {
        std::vector<CRgb> table = ColourTableForFile(bitmap, 2);
        std::size_t size = 2;
        while (size < table.size()) {
            size *= 2;
        }
        table.resize(size, CRgb{});
        for (const CRgb& colour : table) {
            colours.push_back({colour.r, colour.g, colour.b});
        }
    } else {
        for (const CRgb& colour : FixedGifPalette()) {
            colours.push_back({colour.r, colour.g, colour.b});
        }
    }
    return colours;
}

class CGifFile {
public:
    explicit CGifFile(CGifTarget& target) : m_pGif(EGifOpen(&target, &WriteToSink, nullptr)) {}
    ~CGifFile() { Close(); }
    CGifFile(const CGifFile&) = delete;
    CGifFile& operator=(const CGifFile&) = delete;

    GifFileType* Get() const { return m_pGif; }

    // Writes the trailer and frees the library's state; false when the trailer or anything
    // still buffered could not be written.
    bool Close() {
        if (m_pGif == nullptr) {
            return true;
        }
        const int result = EGifCloseFile(m_pGif, nullptr);
        m_pGif = nullptr;
        return result == GIF_OK;
    }

private:
    GifFileType* m_pGif;
};

bool WriteImage(GifFileType* gif, const CBitmap& bitmap) {
    std::vector<GifColorType> colours = FileColours(bitmap);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    if (map == nullptr) {
        return false;
    }
    // The library keeps a copy of the table it is given.
    const bool started =
        EGifPutScreenDesc(gif, bitmap.Width(), bitmap.Height(), kColourResolution, 0, map) ==
            GIF_OK &&
        EGifPutImageDesc(gif, 0, 0, bitmap.Width(), bitmap.Height(), false, nullptr) == GIF_OK;
    GifFreeMapObject(map);
    if (!started) {
        return false;
    }
    const bool indexed = bitmap.Format().IsIndexed();
    const auto width = static_cast<std::size_t>(bitmap.Width());
    // The library masks each row in place, so it always gets a row of its own.
    std::vector<GifPixelType> indices(width);
    std::vector<std::uint8_t> rgb(indexed ? 0 : 3 * width);
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        if (indexed) {
            ReadIndexRow(bitmap, y, indices);
        } else {
            ReadRgbRow(bitmap, y, rgb);
            for (std::size_t x = 0; x < width; ++x) {
                indices[x] = NearestFixedGifIndex({rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]});
            }
        }
        if (EGifPutLine(gif, indices.data(), bitmap.Width()) != GIF_OK) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool WriteGif(const CBitmap& bitmap, IByteSink& sink) {
    if (bitmap.Width() > kLargestSide || bitmap.Height() > kLargestSide) {
        return false;
    }
    CGifTarget target{&sink, false};
    CGifFile file(target);
    if (file.Get() == nullptr) {
        return false;
    }
    const bool written = WriteImage(file.Get(), bitmap);
    return file.Close() && written && !target.m_bFailed;
}
