#include <dlfcn.h>

#include "raster/bmp_writer.h"
#include "wallpaper/encoder_module.h"
#include "wallpaper/image_writer.h"

namespace {

// Loads the encoder module once, found beside the executable through its run path. A module
// that is missing or broken writes nothing in its formats, as a format the system lacks would.
CEncodeFunction ModuleEncoder(const char* formatName) {
    static void* const module = dlopen(kEncoderModuleName, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return nullptr;
    }
    static const auto entry = reinterpret_cast<decltype(&CalendarDialsModuleEncoder)>(
        dlsym(module, kEncoderModuleEntry));
    return entry != nullptr ? entry(formatName) : nullptr;
}

CImageEncoder FromModule(const char* formatName, const char* filenamePatterns) {
    return {formatName, filenamePatterns, [formatName](const CBitmap& bitmap, IByteSink& sink) {
                const CEncodeFunction encode = ModuleEncoder(formatName);
                return encode != nullptr && encode(bitmap, sink);
            }};
}

}  // namespace

// The same formats, in the same order and with the same names, as the encoders that the
// Windows build finds on the system, so that a wallpaper's name picks the same format on both.
std::span<const CImageEncoder> ImageEncoders() {
    static const CImageEncoder encoders[] = {
        {"BMP", "*.BMP;*.DIB;*.RLE", &WriteBmp},
        FromModule("JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF"),
        FromModule("GIF", "*.GIF"),
        FromModule("TIFF", "*.TIFF;*.TIF"),
        FromModule("PNG", "*.PNG"),
    };
    return encoders;
}
