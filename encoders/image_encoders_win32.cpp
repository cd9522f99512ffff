// SPDX-License-Identifier: MIT
#include <objidl.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "encoders/image_encoders.h"

// The few calls of GDI+'s flat interface that the write needs, with the records they fill in.
extern "C" {

struct CGdiplusStartupInput {
    UINT32 GdiplusVersion;
    void* DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
};

struct CImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

using GpStatus = int;
struct GpBitmap;

GpStatus WINAPI GdiplusStartup(ULONG_PTR* token, const CGdiplusStartupInput* input, void* output);
void WINAPI GdiplusShutdown(ULONG_PTR token);
GpStatus WINAPI GdipGetImageEncodersSize(UINT* count, UINT* size);
GpStatus WINAPI GdipGetImageEncoders(UINT count, UINT size, CImageCodecInfo* encoders);
GpStatus WINAPI GdipCreateBitmapFromHBITMAP(HBITMAP bitmap, HPALETTE palette, GpBitmap** result);
GpStatus WINAPI GdipSaveImageToStream(GpBitmap* image, IStream* stream, const CLSID* encoder,
                                      const void* parameters);
GpStatus WINAPI GdipDisposeImage(GpBitmap* image);

}  // extern "C"

namespace {

constexpr GpStatus kOk = 0;

std::string AnsiFromWide(const WCHAR* text) {
    if (text == nullptr) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string ansi(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), length, nullptr, nullptr);
    ansi.resize(static_cast<std::size_t>(length - 1));
    return ansi;
}

// Whether GDI+ reads a bitmap of this format with its colours: it knows 16-bit pixels as 5-5-5
// and 5-6-5 and 32-bit pixels as 8-8-8, and takes the bytes of other masks as one of those.
bool IsReadByGdiplus(const CPixelFormat& format) {
    return (format.bitCount != 16 && format.bitCount != 32) || format == CPixelFormat::Rgb555() ||
           format == CPixelFormat::Rgb565() || format == CPixelFormat::Rgb32();
}

// The pixels of a bitmap whose masks GDI+ does not know, as 8-8-8 in 32 bits: channels of up to
// 8 bits keep their colours exactly.
void CopyAsRgb32(const CBitmap& bitmap, std::uint8_t* bits) {
    const std::size_t stride = static_cast<std::size_t>(bitmap.Width()) * 4;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        const std::size_t stored =
            static_cast<std::size_t>(bitmap.IsBottomUp() ? bitmap.Height() - 1 - y : y);
        std::uint8_t* row = bits + stored * stride;
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            const CRgb colour = bitmap.Pixel(x, y);
            std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
            pixel[0] = colour.b;
            pixel[1] = colour.g;
            pixel[2] = colour.r;
            pixel[3] = 0;
        }
    }
}

// A device-independent bitmap of the same format, size and colour table, holding a copy of
// the pixels: what GDI+ takes over is a plain bitmap handle, and with no alpha channel in it
// a 32-bit picture is written as colours only. Masks that GDI+ does not know are handed over
// as 8-8-8.
HBITMAP CreateDibSectionOf(const CBitmap& bitmap) {
    const bool asItIs = IsReadByGdiplus(bitmap.Format());
    const CPixelFormat& format = asItIs ? bitmap.Format() : CPixelFormat::Rgb32();
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = bitmap.Width();
    info.header.biHeight = bitmap.IsBottomUp() ? bitmap.Height() : -bitmap.Height();
    info.header.biPlanes = 1;
    info.header.biBitCount = format.bitCount;
    if (format.bitCount == 16 || format.bitCount == 32) {
        // The masks take the place of the colour table.
        info.header.biCompression = BI_BITFIELDS;
        const DWORD masks[3] = {format.redMask, format.greenMask, format.blueMask};
        std::memcpy(info.colours, masks, sizeof masks);
    } else {
        info.header.biCompression = BI_RGB;
        const std::span<const CRgb> palette = bitmap.Palette();
        info.header.biClrUsed = static_cast<DWORD>(palette.size());
        for (std::size_t i = 0; i < palette.size(); ++i) {
            info.colours[i] = {palette[i].b, palette[i].g, palette[i].r, 0};
        }
    }
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info),
                                       DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr || bits == nullptr) {
        if (section != nullptr) {
            DeleteObject(section);
        }
        return nullptr;
    }
    if (asItIs) {
        // Both keep their rows in the same order and padded to the same whole words.
        std::memcpy(bits, bitmap.Pixels().data(), bitmap.Pixels().size());
    } else {
        CopyAsRgb32(bitmap, static_cast<std::uint8_t*>(bits));
    }
    GdiFlush();
    return section;
}

// Saves the bitmap with one encoder into memory, then hands the bytes on: an encoder may go
// back to fill in a header, which a sink that only takes bytes in order cannot do.
bool EncodeWith(const CLSID& encoder, const CBitmap& bitmap, IByteSink& sink) {
    const HBITMAP section = CreateDibSectionOf(bitmap);
    if (section == nullptr) {
        return false;
    }
    GpBitmap* image = nullptr;
    const bool made = GdipCreateBitmapFromHBITMAP(section, nullptr, &image) == kOk;
    IStream* stream = nullptr;
    bool saved = made && CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK &&
                 GdipSaveImageToStream(image, stream, &encoder, nullptr) == kOk;
    if (image != nullptr) {
        GdipDisposeImage(image);
    }
    DeleteObject(section);
    if (saved) {
        STATSTG status{};
        HGLOBAL memory = nullptr;
        saved = stream->Stat(&status, STATFLAG_NONAME) == S_OK &&
                GetHGlobalFromStream(stream, &memory) == S_OK;
        const void* bytes = saved ? GlobalLock(memory) : nullptr;
        saved = bytes != nullptr && sink.Write({static_cast<const std::uint8_t*>(bytes),
                                                static_cast<std::size_t>(status.cbSize.QuadPart)});
        if (bytes != nullptr) {
            GlobalUnlock(memory);
        }
    }
    if (stream != nullptr) {
        stream->Release();
    }
    return saved;
}

// GDI+ runs from the first write that needs it to the end of the process; its list of
// encoders is read once, in the order that GDI+ gives.
class CGdiplusEncoders {
public:
    CGdiplusEncoders() {
        const CGdiplusStartupInput input{1, nullptr, FALSE, FALSE};
        if (GdiplusStartup(&m_nToken, &input, nullptr) != kOk) {
            m_nToken = 0;
            return;
        }
        UINT count = 0;
        UINT size = 0;
        if (GdipGetImageEncodersSize(&count, &size) != kOk || count == 0 ||
            size < count * sizeof(CImageCodecInfo)) {
            return;
        }
        // The records and the texts they point to come in one block; words keep it aligned.
        std::vector<ULONG_PTR> block((size + sizeof(ULONG_PTR) - 1) / sizeof(ULONG_PTR));
        auto* codecs = reinterpret_cast<CImageCodecInfo*>(block.data());
        if (GdipGetImageEncoders(count, size, codecs) != kOk) {
            return;
        }
        for (UINT i = 0; i < count; ++i) {
            const CLSID clsid = codecs[i].Clsid;
            m_encoders.push_back({AnsiFromWide(codecs[i].FormatDescription),
                                  AnsiFromWide(codecs[i].FilenameExtension),
                                  [clsid](const CBitmap& bitmap, IByteSink& sink) {
                                      return EncodeWith(clsid, bitmap, sink);
                                  }});
        }
    }

    ~CGdiplusEncoders() {
        m_encoders.clear();
        if (m_nToken != 0) {
            GdiplusShutdown(m_nToken);
        }
    }

    CGdiplusEncoders(const CGdiplusEncoders&) = delete;
    CGdiplusEncoders& operator=(const CGdiplusEncoders&) = delete;

    std::span<const CImageEncoder> List() const { return m_encoders; }

private:
    ULONG_PTR m_nToken = 0;
    std::vector<CImageEncoder> m_encoders;
};

}  // namespace

// The system's encoders need no program folder.
std::vector<CImageEncoder> ImageEncoders(const std::string&) {
    static const CGdiplusEncoders encoders;
    return {encoders.List().begin(), encoders.List().end()};
}
