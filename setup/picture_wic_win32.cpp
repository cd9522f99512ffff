// SPDX-License-Identifier: MIT
// Pictures read with the Windows Imaging Component, the system's own codecs: JPEG, PNG, GIF,
// TIFF and BMP everywhere, HEIF and WebP where the system has their codecs.
#include <windows.h>
// After windows.h, which the codecs' header builds on.
#include <propidl.h>
#include <wincodec.h>

#include <cstdint>
#include <string>
#include <utility>

#include "files/ansi_path_win32.h"
#include "setup/picture_pixbuf.h"
#include "setup/setup_messages.h"

namespace {

// A reference to a COM object, released when it goes.
template <class T>
class CComRef {
public:
    CComRef() = default;
    ~CComRef() { Reset(); }
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    CComRef(CComRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CComRef& operator=(CComRef&& other) noexcept {
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For the calls that hand out a new reference.
    T** Out() {
        Reset();
        return &m_p;
    }
    void Reset() {
        if (m_p != nullptr) {
            m_p->Release();
            m_p = nullptr;
        }
    }

private:
    T* m_p = nullptr;
};

// COM on this thread for as long as the object lives. A thread that runs COM already in
// another model keeps it, and the codecs work in either.
class CComScope {
public:
    CComScope() : m_bOwn(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CComScope() {
        if (m_bOwn) {
            CoUninitialize();
        }
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

private:
    bool m_bOwn;
};

// The first frame of the picture in the file, with the factory that made its decoder. Only a
// regular file on a disk is opened, so that no pipe or device is waited on.
struct CDecodedFile {
    CComRef<IWICImagingFactory> factory;
    CComRef<IWICBitmapDecoder> decoder;
    CComRef<IWICBitmapFrameDecode> frame;
    CSize size;
};

bool OpenPicture(const std::string& path, CDecodedFile& file) {
    const std::optional<std::wstring> wide = WideFromAnsi(path);
    if (!wide) {
        return false;
    }
    const HANDLE handle = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    UINT width = 0;
    UINT height = 0;
    if (!onDisk ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory,
                                reinterpret_cast<void**>(file.factory.Out()))) ||
        FAILED(file.factory->CreateDecoderFromFilename(wide->c_str(), nullptr, GENERIC_READ,
                                                       WICDecodeMetadataCacheOnDemand,
                                                       file.decoder.Out())) ||
        FAILED(file.decoder->GetFrame(0, file.frame.Out())) ||
        FAILED(file.frame->GetSize(&width, &height)) || width == 0 || height == 0 ||
        width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        return false;
    }
    file.size = {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    return true;
}

std::string SizeWords(CSize size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

std::string PastBound(CSize size) {
    return _("it is ") + SizeWords(size) + _(" pixels, and the setup decodes pictures of up to ") +
           std::to_string(kMaxPictureSide) + _(" pixels a side");
}

const char* FormatName(const GUID& container) {
    static const struct {
        const GUID* container;
        const char* name;
    } kNames[] = {
        {&GUID_ContainerFormatJpeg, "jpeg"}, {&GUID_ContainerFormatPng, "png"},
        {&GUID_ContainerFormatGif, "gif"},   {&GUID_ContainerFormatTiff, "tiff"},
        {&GUID_ContainerFormatBmp, "bmp"},   {&GUID_ContainerFormatHeif, "heif"},
        {&GUID_ContainerFormatWebp, "webp"}, {&GUID_ContainerFormatWmp, "jpeg-xr"},
        {&GUID_ContainerFormatIco, "ico"},
    };
    for (const auto& entry : kNames) {
        if (IsEqualGUID(*entry.container, container)) {
            return entry.name;
        }
    }
    return "picture";
}

// How the frame must be turned for showing, from the orientation tag of its Exif data where it
// has one (JPEG's and TIFF's), as the tag's eight values ask: rotations clockwise, a flip after
// the rotation.
WICBitmapTransformOptions Orientation(IWICBitmapFrameDecode& frame) {
    CComRef<IWICMetadataQueryReader> reader;
    if (FAILED(frame.GetMetadataQueryReader(reader.Out()))) {
        return WICBitmapTransformRotate0;
    }
    unsigned value = 1;
    for (const wchar_t* query : {L"/app1/ifd/{ushort=274}", L"/ifd/{ushort=274}"}) {
        PROPVARIANT found;
        PropVariantInit(&found);
        if (SUCCEEDED(reader->GetMetadataByName(query, &found)) && found.vt == VT_UI2) {
            value = found.uiVal;
        }
        PropVariantClear(&found);
        if (value != 1) {
            break;
        }
    }
    switch (value) {
        case 2:
            return WICBitmapTransformFlipHorizontal;
        case 3:
            return WICBitmapTransformRotate180;
        case 4:
            return WICBitmapTransformFlipVertical;
        case 5:
            return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate90 |
                                                          WICBitmapTransformFlipHorizontal);
        case 6:
            return WICBitmapTransformRotate90;
        case 7:
            return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate270 |
                                                          WICBitmapTransformFlipHorizontal);
        case 8:
            return WICBitmapTransformRotate270;
        default:
            return WICBitmapTransformRotate0;
    }
}

// The pixels of a source as 8-bit blue, green, red and cover, not premultiplied, rows from the
// top; its size must be within the bound.
std::optional<std::vector<std::uint8_t>> CopyBgra(IWICBitmapSource& source, CSize size) {
    const std::size_t stride = std::size_t(size.width) * 4;
    std::vector<std::uint8_t> pixels(stride * std::size_t(size.height));
    if (stride > 0xFFFFFFFF || pixels.size() > 0xFFFFFFFF ||
        FAILED(source.CopyPixels(nullptr, static_cast<UINT>(stride),
                                 static_cast<UINT>(pixels.size()), pixels.data()))) {
        return std::nullopt;
    }
    return pixels;
}

// The frame as 32-bit pixels with cover, whatever its own format.
bool ConvertToBgra(CDecodedFile& file, IWICBitmapSource& source,
                   CComRef<IWICFormatConverter>& converter) {
    return SUCCEEDED(file.factory->CreateFormatConverter(converter.Out())) &&
           SUCCEEDED(converter->Initialize(&source, GUID_WICPixelFormat32bppBGRA,
                                           WICBitmapDitherTypeNone, nullptr, 0,
                                           WICBitmapPaletteTypeCustom));
}

}  // namespace

std::optional<CPictureInfo> ReadPictureInfo(const std::string& path) {
    const CComScope com;
    CDecodedFile file;
    GUID container{};
    if (!OpenPicture(path, file) || FAILED(file.decoder->GetContainerFormat(&container))) {
        return std::nullopt;
    }
    return CPictureInfo{FormatName(container), file.size};
}

std::optional<CRgbaPicture> LoadRgbaPicture(const std::string& path) {
    const CComScope com;
    CDecodedFile file;
    // The size that the header tells is bounded before any pixel is decoded.
    if (!OpenPicture(path, file) || !IsWithinPictureBound(file.size)) {
        return std::nullopt;
    }
    CComRef<IWICFormatConverter> converter;
    if (!ConvertToBgra(file, *file.frame.Get(), converter)) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> pixels = CopyBgra(*converter.Get(), file.size);
    if (!pixels) {
        return std::nullopt;
    }
    for (std::size_t at = 0; at + 3 < pixels->size(); at += 4) {
        std::swap((*pixels)[at], (*pixels)[at + 2]);
    }
    return CRgbaPicture{file.size.width, file.size.height, std::move(*pixels)};
}

CPictureResult DecodePicture(const std::string& source) {
    return DecodePictureAt(source, [](CSize turned) { return turned; });
}

CPictureResult DecodePictureAt(const std::string& source,
                               const std::function<std::optional<CSize>(CSize)>& sizeFor) {
    const CComScope com;
    CDecodedFile file;
    if (!OpenPicture(source, file)) {
        return _("it cannot be read, or is in no format that the system's codecs know");
    }
    if (!IsWithinPictureBound(file.size)) {
        return PastBound(file.size);
    }
    CComRef<IWICFormatConverter> converter;
    CComRef<IWICBitmapFlipRotator> turner;
    const WICBitmapTransformOptions turn = Orientation(*file.frame.Get());
    if (!ConvertToBgra(file, *file.frame.Get(), converter) ||
        FAILED(file.factory->CreateBitmapFlipRotator(turner.Out())) ||
        FAILED(turner->Initialize(converter.Get(), turn))) {
        return _("the system's codecs cannot turn it into pixels of 8 bits a channel");
    }
    // Rotate90 (1) and Rotate270 (3) share their low bit; Rotate180 (2) has none.
    const bool quarterTurn = (turn & WICBitmapTransformRotate90) != 0;
    const CSize turned = quarterTurn ? CSize{file.size.height, file.size.width} : file.size;
    const std::optional<CSize> wanted = sizeFor(turned);
    if (!wanted) {
        return _("there is no size to show it at");
    }
    if (!IsWithinPictureBound(*wanted)) {
        return _("it would be shown at ") + SizeWords(*wanted) +
               _(" pixels, and the setup makes copies of up to ") +
               std::to_string(kMaxPictureSide) + _(" pixels a side");
    }
    IWICBitmapSource* shown = turner.Get();
    CComRef<IWICBitmapScaler> scaler;
    if (*wanted != turned) {
        if (FAILED(file.factory->CreateBitmapScaler(scaler.Out())) ||
            FAILED(scaler->Initialize(turner.Get(), static_cast<UINT>(wanted->width),
                                      static_cast<UINT>(wanted->height),
                                      WICBitmapInterpolationModeFant))) {
            return _("the system's codecs cannot scale it");
        }
        shown = scaler.Get();
    }
    const std::optional<std::vector<std::uint8_t>> pixels = CopyBgra(*shown, *wanted);
    if (!pixels) {
        return _("the system's codecs cannot decode its pixels");
    }
    std::optional<CBitmap> bitmap =
        CBitmap::Create(wanted->width, wanted->height, CPixelFormat::Rgb24(), {});
    if (!bitmap) {
        return _("there is not enough memory to decode it");
    }
    // Laid over black where the picture is transparent.
    const std::uint8_t* pixel = pixels->data();
    for (std::int32_t y = 0; y < wanted->height; ++y) {
        for (std::int32_t x = 0; x < wanted->width; ++x, pixel += 4) {
            auto over = [cover = unsigned{pixel[3]}](std::uint8_t value) {
                return static_cast<std::uint8_t>((value * cover + 127) / 255);
            };
            bitmap->SetPixel(x, y, CRgb{over(pixel[2]), over(pixel[1]), over(pixel[0])});
        }
    }
    return std::move(*bitmap);
}
