// SPDX-License-Identifier: MIT
#include "encoders/tiff_encoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <vector>

#include "raster/colour_table.h"
#include "raster/pixel_rows.h"

namespace {

constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint64_t kDirectoryPointerOffset = 4;
// Uncompressed bytes per strip: large enough that the table of strips stays small, small
// enough that libtiff's strip buffer stays small too.
constexpr std::uint64_t kStripBytes = 256 * 1024;
constexpr float kDotsPerInch = 96.0f;

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

// What libtiff writes to, as it writes: everything goes straight on to the sink, in order,
// except the header, whose directory pointer is already known (or, on the first pass, not
// needed), and the directory at the end, which libtiff writes out of order and which is held
// here, a few kilobytes, until the file is finished.
//
// libtiff writes the header first, then appends the strips at the end of the file, then patches
// the header's directory pointer, then writes the directory's out-of-line values after the
// place it keeps for the directory and, last, the directory itself. Anything else, a write
// into bytes already sent on, fails the write instead of corrupting the file.
class CTiffStream {
public:
    CTiffStream(IByteSink& sink, std::optional<std::uint32_t> directoryOffset)
        : m_sink(sink), m_nKnownDirectoryOffset(directoryOffset) {}

    tmsize_t Write(const std::uint8_t* data, std::size_t length) {
        if (m_bFailed || !Accept(data, length)) {
            m_bFailed = true;
            return -1;
        }
        m_nPosition += length;
        return static_cast<tmsize_t>(length);
    }

    std::uint64_t Seek(std::uint64_t offset, int whence) {
        const std::uint64_t base = whence == SEEK_CUR   ? m_nPosition
                                   : whence == SEEK_END ? End()
                                                        : 0;
        m_nPosition = base + offset;
        return m_nPosition;
    }

    std::uint64_t End() const { return m_nSent + m_held.size(); }

    // Sends what is held; false when any write failed or the header's pointer was not the one
    // announced.
    bool Finish() {
        if (m_bFailed || !m_nDirectoryOffset ||
            (m_nKnownDirectoryOffset && *m_nKnownDirectoryOffset != *m_nDirectoryOffset)) {
            return false;
        }
        return Send(m_held) && !m_bFailed;
    }

    // The directory pointer that libtiff wrote into the header.
    std::optional<std::uint32_t> DirectoryOffset() const { return m_nDirectoryOffset; }

private:
    bool Accept(const std::uint8_t* data, std::size_t length) {
        if (m_nPosition == 0 && m_nSent == 0 && length == kHeaderSize) {
            std::memcpy(m_header, data, kHeaderSize);
            const std::uint32_t pointer = m_nKnownDirectoryOffset.value_or(0);
            for (std::uint64_t i = 0; i < 4; ++i) {
                m_header[kDirectoryPointerOffset + i] =
                    static_cast<std::uint8_t>(pointer >> (8 * i));
            }
            return Send({m_header, kHeaderSize});
        }
        if (m_nPosition == kDirectoryPointerOffset && length == 4 && m_nSent >= kHeaderSize) {
            m_nDirectoryOffset = LittleEndian32(data);
            return true;
        }
        if (m_nPosition < m_nSent) {
            return false;
        }
        // Strip data is final once written, so it goes on at once. A write anywhere else
        // begins the directory, which is held until the file is finished.
        if (!m_bHolding && m_nPosition == m_nSent) {
            return Send({data, length});
        }
        m_bHolding = true;
        const std::uint64_t at = m_nPosition - m_nSent;
        if (m_held.size() < at + length) {
            m_held.resize(at + length, 0);
        }
        std::memcpy(m_held.data() + at, data, length);
        return true;
    }

    bool Send(std::span<const std::uint8_t> bytes) {
        if (!m_sink.Write(bytes)) {
            return false;
        }
        m_nSent += bytes.size();
        return true;
    }

    IByteSink& m_sink;
    std::optional<std::uint32_t> m_nKnownDirectoryOffset;
    std::optional<std::uint32_t> m_nDirectoryOffset;
    std::uint8_t m_header[kHeaderSize] = {};
    std::vector<std::uint8_t> m_held;
    std::uint64_t m_nSent = 0;
    std::uint64_t m_nPosition = 0;
    bool m_bHolding = false;
    bool m_bFailed = false;
};

CTiffStream& StreamOf(thandle_t handle) {
    return *static_cast<CTiffStream*>(handle);
}

tmsize_t ReadNothing(thandle_t, void*, tmsize_t) {
    return 0;
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t length) {
    return StreamOf(handle).Write(static_cast<const std::uint8_t*>(data),
                                  static_cast<std::size_t>(length));
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    return StreamOf(handle).Seek(offset, whence);
}

int CloseNothing(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return StreamOf(handle).End();
}

int MapNothing(thandle_t, void**, toff_t*) {
    return 0;
}

void UnmapNothing(thandle_t, void*, toff_t) {}

// The program reports nothing, so libtiff's messages are dropped; an error still fails the
// call that met it.
int DropMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

class CTiffHandle {
public:
    explicit CTiffHandle(CTiffStream& stream) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options == nullptr) {
            return;
        }
        TIFFOpenOptionsSetErrorHandlerExtR(options, &DropMessage, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, &DropMessage, nullptr);
        // "l": Intel byte order whatever the machine's, so that the header reads the same way.
        m_pTiff = TIFFClientOpenExt("wallpaper", "wl", &stream, &ReadNothing, &WriteProc, &SeekProc,
                                    &CloseNothing, &SizeProc, &MapNothing, &UnmapNothing, options);
        TIFFOpenOptionsFree(options);
    }
    ~CTiffHandle() {
        if (m_pTiff != nullptr) {
            TIFFCleanup(m_pTiff);
        }
    }
    CTiffHandle(const CTiffHandle&) = delete;
    CTiffHandle& operator=(const CTiffHandle&) = delete;

    TIFF* Get() const { return m_pTiff; }

    // Writes what libtiff still holds and its directory; false when that failed.
    bool Flush() { return TIFFFlush(m_pTiff) == 1; }

private:
    TIFF* m_pTiff = nullptr;
};

bool SetFields(TIFF* tiff, const CBitmap& bitmap, std::vector<std::uint16_t>& colourMap) {
    const bool indexed = bitmap.Format().IsIndexed();
    const std::uint16_t bits = indexed ? bitmap.Format().bitCount : 8;
    const std::uint16_t samples = indexed ? 1 : 3;
    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(bitmap.Width()) * bits * samples + 7) / 8;
    const auto rowsPerStrip = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
        kStripBytes / rowBytes, 1, static_cast<std::uint64_t>(bitmap.Height())));
    bool set =
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(bitmap.Width())) &&
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(bitmap.Height())) &&
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits) &&
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples) &&
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, kDotsPerInch) &&
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, kDotsPerInch);
    if (indexed) {
        // A TIFF colour map has every entry the bit depth allows, in 16 bits per channel.
        const std::vector<CRgb> table = ColourTableForFile(bitmap, std::size_t{1} << bits);
        colourMap.resize(3 * table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            colourMap[i] = static_cast<std::uint16_t>(table[i].r * 257);
            colourMap[table.size() + i] = static_cast<std::uint16_t>(table[i].g * 257);
            colourMap[2 * table.size() + i] = static_cast<std::uint16_t>(table[i].b * 257);
        }
        set = set && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) &&
              TIFFSetField(tiff, TIFFTAG_COLORMAP, colourMap.data(),
                           colourMap.data() + table.size(), colourMap.data() + 2 * table.size());
    } else {
        set = set && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    return set;
}

// One pass of the write; gives the header's directory pointer when the file was finished.
std::optional<std::uint32_t> Encode(const CBitmap& bitmap, IByteSink& sink,
                                    std::optional<std::uint32_t> directoryOffset) {
    CTiffStream stream(sink, directoryOffset);
    CTiffHandle tiff(stream);
    std::vector<std::uint16_t> colourMap;
    if (tiff.Get() == nullptr || !SetFields(tiff.Get(), bitmap, colourMap)) {
        return std::nullopt;
    }
    const bool indexed = bitmap.Format().IsIndexed();
    const std::size_t rowBytes =
        indexed ? (static_cast<std::size_t>(bitmap.Width()) * bitmap.Format().bitCount + 7) / 8
                : 3 * static_cast<std::size_t>(bitmap.Width());
    // libtiff's differencing may work on the row it is given, so it always gets a copy.
    std::vector<std::uint8_t> row(rowBytes);
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        if (indexed) {
            // Indexed rows are packed from the high bits down in both formats.
            std::memcpy(row.data(), bitmap.Row(y), rowBytes);
        } else {
            ReadRgbRow(bitmap, y, row);
        }
        if (TIFFWriteScanline(tiff.Get(), row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
            return std::nullopt;
        }
    }
    if (!tiff.Flush() || !stream.Finish()) {
        return std::nullopt;
    }
    return stream.DirectoryOffset();
}

class CDiscardingSink final : public IByteSink {
public:
    bool Write(std::span<const std::uint8_t>) override { return true; }
};

}  // namespace

bool WriteTiff(const CBitmap& bitmap, IByteSink& sink) {
    CDiscardingSink discard;
    const std::optional<std::uint32_t> directoryOffset = Encode(bitmap, discard, std::nullopt);
    return directoryOffset && Encode(bitmap, sink, directoryOffset).has_value();
}
