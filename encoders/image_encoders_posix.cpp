// SPDX-License-Identifier: MIT
#include <dlfcn.h>

#include <memory>
#include <string>

#include "encoders/encoder_module.h"
#include "encoders/image_encoders.h"
#include "raster/bmp_writer.h"

namespace {

// The encoder module of one program folder, loaded by its full path the first time one of its
// formats is written, so that no search path can put another library in its place. A module
// that is missing or broken writes nothing in its formats, as a format the system lacks would.
class CEncoderModule {
public:
    explicit CEncoderModule(std::string path) : m_strPath(std::move(path)) {}
    ~CEncoderModule() {
        if (m_pHandle != nullptr) {
            dlclose(m_pHandle);
        }
    }
    CEncoderModule(const CEncoderModule&) = delete;
    CEncoderModule& operator=(const CEncoderModule&) = delete;

    CEncodeFunction Encoder(const char* formatName) {
        if (!m_bTried) {
            m_bTried = true;
            m_pHandle = dlopen(m_strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (m_pHandle != nullptr) {
                m_pEntry = reinterpret_cast<decltype(&CalendarDialsModuleEncoder)>(
                    dlsym(m_pHandle, kEncoderModuleEntry));
            }
        }
        return m_pEntry != nullptr ? m_pEntry(formatName) : nullptr;
    }

private:
    std::string m_strPath;
    bool m_bTried = false;
    void* m_pHandle = nullptr;
    decltype(&CalendarDialsModuleEncoder) m_pEntry = nullptr;
};

CImageEncoder FromModule(const std::shared_ptr<CEncoderModule>& module, const char* formatName,
                         const char* filenamePatterns) {
    return {formatName, filenamePatterns,
            [module, formatName](const CBitmap& bitmap, IByteSink& sink) {
                const CEncodeFunction encode = module->Encoder(formatName);
                return encode != nullptr && encode(bitmap, sink);
            }};
}

}  // namespace

// The same formats, in the same order and with the same names, as the encoders that the
// Windows build finds on the system, so that a wallpaper's name picks the same format on both.
std::vector<CImageEncoder> ImageEncoders(const std::string& programFolder) {
    const auto module = std::make_shared<CEncoderModule>(programFolder + kEncoderModuleName);
    return {
        {"BMP", "*.BMP;*.DIB;*.RLE", &WriteBmp},
        FromModule(module, "JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF"),
        FromModule(module, "GIF", "*.GIF"),
        FromModule(module, "TIFF", "*.TIFF;*.TIF"),
        FromModule(module, "PNG", "*.PNG"),
    };
}
