// SPDX-License-Identifier: MIT
#include <memory>
#include <string>

#include "encoders/encoder_module.h"
#include "encoders/image_encoders.h"
#include "files/program_module.h"
#include "raster/bmp_writer.h"

namespace {

// The encoder module of one program folder, loaded as every module of the program is the first
// time one of its formats is written. A module that is missing or broken writes nothing in its
// formats, as a format the system lacks would.
class CEncoderModule {
public:
    explicit CEncoderModule(std::string programFolder) : m_strFolder(std::move(programFolder)) {}

    CEncodeFunction Encoder(const char* formatName) {
        if (!m_bTried) {
            m_bTried = true;
            m_pEntry = reinterpret_cast<decltype(&CalendarDialsModuleEncoder)>(
                ProgramModuleEntry(m_strFolder, kEncoderModuleName, kEncoderModuleEntry));
        }
        return m_pEntry != nullptr ? m_pEntry(formatName) : nullptr;
    }

private:
    std::string m_strFolder;
    bool m_bTried = false;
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
    const auto module = std::make_shared<CEncoderModule>(programFolder);
    return {
        {"BMP", "*.BMP;*.DIB;*.RLE", &WriteBmp},
        FromModule(module, "JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF"),
        FromModule(module, "GIF", "*.GIF"),
        FromModule(module, "TIFF", "*.TIFF;*.TIF"),
        FromModule(module, "PNG", "*.PNG"),
    };
}
