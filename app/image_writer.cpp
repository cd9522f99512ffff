// SPDX-License-Identifier: MIT
#include "app/image_writer.h"

#include <vector>

#include "encoders/image_encoders.h"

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
