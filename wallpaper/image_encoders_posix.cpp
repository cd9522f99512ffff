#include <dlfcn.h>

#include <string>

#include "app/path_syntax.h"
#include "app/platform_posix.h"
#include "raster/bmp_writer.h"
#include "wallpaper/encoder_module.h"
#include "wallpaper/image_writer.h"

namespace {

// Loads the encoder module once, from the program folder like every companion file: by its full
// path, so that no search path can put another library in its place. A module that is missing
// or broken writes nothing in its formats, as a format the system lacks would.
void* LoadModule() {
    const std::optional<std::string> executable = PosixExecutablePath();
    if (!executable) {
        return nullptr;
    }
    const std::string path = std::string(FolderOf(*executable, CPathSyntax{})) + kEncoderModuleName;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

CEncodeFunction ModuleEncoder(const char* formatName) {
    static void* const module = LoadModule();
    if (module == nullptr) {
        return nullptr;
    }
    static const auto entry =
        reinterpret_cast<decltype(&CalendarDialsModuleEncoder)>(dlsym(module, kEncoderModuleEntry));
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
