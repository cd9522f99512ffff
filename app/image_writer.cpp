// SPDX-License-Identifier: MIT
#include "app/image_writer.h"

#include <algorithm>
#include <vector>

#include "encoders/image_encoders.h"
#include "raster/bmp_writer.h"

// Reads a wallpaper for drawing and writes it back, by one of two routes that the canvas itself
// records. Where the platform, the encoder and the file's layout allow it, ReadWallpaperCanvas
// loads only the rectangle around the dials and fills inPlace with its position in the file, and
// WriteWallpaperCanvas then changes just those rows and, if they differ, the headers. Otherwise
// inPlace stays empty, the whole picture is loaded, and the chosen encoder writes all of it. Both
// routes pass on the expected file identity.
CWallpaperEncoder::CWallpaperEncoder(IPlatform& platform, const std::string& programFolder,
                                     const std::string& path)
    : m_encoders(ImageEncoders(programFolder)), m_nChosen(m_encoders.size()) {
    if (const CImageEncoder* chosen = FindEncoderForPath(path, platform.PathSyntax(), m_encoders)) {
        // An index stays valid when the object is moved or copied along with its vector, where a
        // pointer might not. The starting value, one past the end, means that no encoder claims
        // the path.
        m_nChosen = static_cast<std::size_t>(chosen - m_encoders.data());
    }
}

const CImageEncoder* CWallpaperEncoder::Encoder() const {
    // The pointer leads into this object's own vector, so it must not outlive the object.
    return m_nChosen < m_encoders.size() ? &m_encoders[m_nChosen] : nullptr;
}

bool CWallpaperEncoder::WritesBmp() const {
    return Encoder() != nullptr && Encoder()->formatName == "BMP";
}

namespace {

// The headers that the BMP writer writes for the picture, where it would write the picture
// back with its rows where the file has them.
std::optional<std::vector<std::uint8_t>> HeadersKeptInPlace(const CBmpLayout& layout) {
    // BmpHeadersFor is told neither the compression nor the row order, so the size check below
    // could not notice either.
    if (layout.compression != CBmpCompression::None || !layout.bottomUp) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> headers =
        BmpHeadersFor(layout.width, layout.height, layout.format, layout.palette);
    // With 54 bytes of headers, rows that start at byte 70 fail here: the writer's rows would
    // start elsewhere than the file's.
    if (headers.size() != layout.pixelOffset) {
        return std::nullopt;
    }
    return headers;
}

CBmpResult<CWallpaperCanvas> ReadAreaInPlace(IReadableFile& file, const CBmpLayout& layout,
                                             std::vector<std::uint8_t> headers, CPixelArea area) {
    // At least one pixel, so that a picture whose dials lie outside it still has a canvas; the
    // dials leave that pixel as it is. A left edge on a multiple of 32 pixels starts on a
    // whole byte at every depth.
    const std::int64_t width = layout.width;
    const std::int64_t height = layout.height;
    const std::int64_t left = std::clamp<std::int64_t>(area.left, 0, width - 1) / 32 * 32;
    // In a picture 100 wide, an area from 70 to 90 becomes 64 to 96; a right edge of 98 rounds up
    // to 128 and is cut to 100. Since left is at most width - 1, the clamp's bounds stay in order.
    const std::int64_t right = std::clamp<std::int64_t>(
        (std::max<std::int64_t>(area.right, 0) + 31) / 32 * 32, left + 1, width);
    const std::int64_t top = std::clamp<std::int64_t>(area.top, 0, height - 1);
    const std::int64_t bottom = std::clamp<std::int64_t>(area.bottom, top + 1, height);
    CBmpResult<CBitmap> bitmap = LoadBmpArea(
        file, layout, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
        static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top));
    if (!bitmap) {
        return bitmap.error();
    }
    std::vector<std::uint8_t> fileHeaders(headers.size());
    if (!file.ReadAt(0, fileHeaders)) {
        return CBmpError::ReadFailed;
    }
    CWallpaperCanvas::CInPlace inPlace;
    // Ends with the last pixel row, so bytes that follow it in the file are not carried over.
    inPlace.fileLength = layout.pixelOffset + layout.pixelBytes;
    inPlace.layout = layout;
    inPlace.leftByte = static_cast<std::uint64_t>(left) * layout.format.bitCount / 8;
    // Rounded up, since a right edge cut at the picture's width can end inside a byte: 36 pixels
    // of 1 bit take 5 bytes.
    inPlace.rowBytes = static_cast<std::size_t>(((right - left) * layout.format.bitCount + 7) / 8);
    // Must come before the move below, which empties the headers compared here.
    inPlace.headersDiffer = fileHeaders != headers;
    inPlace.headers = std::move(headers);
    return CWallpaperCanvas{std::move(*bitmap), CPoint{left, top}, std::move(inPlace)};
}

}  // namespace

bool WriteComposedImage(IPlatform& platform, const CWallpaperEncoder& encoder,
                        const CBitmap& bitmap, const std::string& path,
                        const std::optional<CFileIdentity>& expected) {
    const CImageEncoder* chosen = encoder.Encoder();
    if (chosen == nullptr) {
        return false;
    }
    return platform.ReplaceWholeFile(
        path, [&](IByteSink& sink) { return chosen->encode(bitmap, sink); }, expected);
}

CBmpResult<CWallpaperCanvas> ReadWallpaperCanvas(IPlatform& platform,
                                                 const CWallpaperEncoder& encoder,
                                                 IReadableFile& file, const CBmpLayout& layout,
                                                 CPixelArea area) {
    if (platform.StampsBmpFilesInPlace() && encoder.WritesBmp()) {
        if (std::optional<std::vector<std::uint8_t>> headers = HeadersKeptInPlace(layout)) {
            return ReadAreaInPlace(file, layout, std::move(*headers), area);
        }
    }
    // Drawn on in the file's own format, so that every pixel the dials leave alone is written
    // back as it was read.
    CBmpResult<CBitmap> picture = LoadBmp(file);
    if (!picture) {
        return picture.error();
    }
    return CWallpaperCanvas{std::move(*picture), CPoint{}, std::nullopt};
}

bool WriteWallpaperCanvas(IPlatform& platform, const CWallpaperEncoder& encoder,
                          const CWallpaperCanvas& canvas, const std::string& path,
                          const std::optional<CFileIdentity>& expected) {
    if (!canvas.inPlace) {
        return WriteComposedImage(platform, encoder, canvas.bitmap, path, expected);
    }
    const CWallpaperCanvas::CInPlace& inPlace = *canvas.inPlace;
    return platform.ReplaceWithChangedCopy(
        path, inPlace.fileLength,
        [&](IPositionedSink& sink) {
            if (inPlace.headersDiffer && !sink.WriteAt(0, inPlace.headers)) {
                return false;
            }
            const CBitmap& part = canvas.bitmap;
            for (std::int32_t y = 0; y < part.Height(); ++y) {
                // The bitmap counts rows from its own top: with the corner at y 40, its row 3 is
                // row 43 of the picture.
                const auto row = static_cast<std::int32_t>(canvas.corner.y + y);
                if (!sink.WriteAt(BmpRowOffset(inPlace.layout, row) + inPlace.leftByte,
                                  {part.Row(y), inPlace.rowBytes})) {
                    return false;
                }
            }
            return true;
        },
        expected);
}
