#include "app/image_writer.h"

#include <algorithm>
#include <vector>

#include "encoders/image_encoders.h"
#include "raster/bmp_writer.h"
#include "raster/drawing_format.h"

namespace {

bool IsWrittenAsBmp(IPlatform& platform, const std::string& programFolder,
                    const std::string& path) {
    const std::vector<CImageEncoder> encoders = ImageEncoders(programFolder);
    const CImageEncoder* encoder = FindEncoderForPath(path, platform.PathSyntax(), encoders);
    return encoder != nullptr && encoder->formatName == "BMP";
}

// The headers that the BMP writer writes for the picture, where it would write the picture
// back with its rows where the file has them.
std::optional<std::vector<std::uint8_t>> HeadersKeptInPlace(const CBmpLayout& layout) {
    if (layout.compression != CBmpCompression::None || !layout.bottomUp ||
        !IsHeldForDrawingAsItIs(layout.format, layout.palette.size())) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> headers =
        BmpHeadersFor(layout.width, layout.height, layout.format, layout.palette);
    if (headers.size() != layout.pixelOffset) {
        return std::nullopt;
    }
    return headers;
}

std::optional<CWallpaperCanvas> ReadRowsInPlace(IReadableFile& file, const CBmpLayout& layout,
                                                std::vector<std::uint8_t> headers, CRowSpan rows) {
    // At least one row, so that a picture whose dials lie outside it still has a canvas; the
    // dials leave that row as it is.
    const std::int64_t height = layout.height;
    const std::int64_t first = std::clamp<std::int64_t>(rows.first, 0, height - 1);
    const std::int64_t end = std::clamp<std::int64_t>(rows.end, first + 1, height);
    CBmpResult<CBitmap> bitmap = LoadBmpRows(file, layout, static_cast<std::int32_t>(first),
                                             static_cast<std::int32_t>(end - first));
    std::vector<std::uint8_t> fileHeaders(headers.size());
    if (!bitmap || !file.ReadAt(0, fileHeaders)) {
        return std::nullopt;
    }
    CWallpaperCanvas::CInPlace inPlace;
    inPlace.fileLength = layout.pixelOffset + layout.pixelBytes;
    inPlace.rowsOffset =
        layout.pixelOffset + static_cast<std::uint64_t>(height - end) * bitmap->Stride();
    inPlace.headersDiffer = fileHeaders != headers;
    inPlace.headers = std::move(headers);
    return CWallpaperCanvas{std::move(*bitmap), static_cast<std::int32_t>(first),
                            std::move(inPlace)};
}

}  // namespace

bool WriteComposedImage(IPlatform& platform, const std::string& programFolder,
                        const CBitmap& bitmap, const std::string& path,
                        const std::optional<CFileIdentity>& expected) {
    const std::vector<CImageEncoder> encoders = ImageEncoders(programFolder);
    const CImageEncoder* encoder = FindEncoderForPath(path, platform.PathSyntax(), encoders);
    if (encoder == nullptr) {
        return false;
    }
    return platform.ReplaceWholeFile(
        path, [&](IByteSink& sink) { return encoder->encode(bitmap, sink); }, expected);
}

std::optional<CWallpaperCanvas> ReadWallpaperCanvas(IPlatform& platform,
                                                    const std::string& programFolder,
                                                    IReadableFile& file, const CBmpLayout& layout,
                                                    const std::string& path, CRowSpan rows) {
    if (platform.StampsBmpFilesInPlace() && IsWrittenAsBmp(platform, programFolder, path)) {
        if (std::optional<std::vector<std::uint8_t>> headers = HeadersKeptInPlace(layout)) {
            return ReadRowsInPlace(file, layout, std::move(*headers), rows);
        }
    }
    // Drawn on as the system's own loader would hold it, so that the dials come out the same.
    CBmpResult<CBitmap> picture = LoadBmp(file);
    if (!picture) {
        return std::nullopt;
    }
    std::optional<CBitmap> held = ToDrawingFormat(std::move(*picture));
    if (!held) {
        return std::nullopt;
    }
    return CWallpaperCanvas{std::move(*held), 0, std::nullopt};
}

bool WriteWallpaperCanvas(IPlatform& platform, const std::string& programFolder,
                          const CWallpaperCanvas& canvas, const std::string& path,
                          const std::optional<CFileIdentity>& expected) {
    if (!canvas.inPlace) {
        return WriteComposedImage(platform, programFolder, canvas.bitmap, path, expected);
    }
    const CWallpaperCanvas::CInPlace& inPlace = *canvas.inPlace;
    return platform.ReplaceWithChangedCopy(
        path, inPlace.fileLength,
        [&](IPositionedSink& sink) {
            return (!inPlace.headersDiffer || sink.WriteAt(0, inPlace.headers)) &&
                   sink.WriteAt(inPlace.rowsOffset, canvas.bitmap.Pixels());
        },
        expected);
}
