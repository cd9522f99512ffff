// SPDX-License-Identifier: MIT
#include "encoders/image_encoders.h"

#include "files/ascii_text.h"

// Matches the path's extension against each encoder's patterns in span order, so the earlier
// encoder wins a shared extension; the result points into the caller's span.
const CImageEncoder* FindEncoderForPath(std::string_view path, const CPathSyntax& syntax,
                                        std::span<const CImageEncoder> encoders) {
    const std::string_view extension = ExtensionOf(path, syntax);
    for (const CImageEncoder& encoder : encoders) {
        std::string_view patterns = encoder.filenamePatterns;
        for (;;) {
            const std::size_t end = patterns.find(';');
            if (EqualIgnoringAsciiCase(ExtensionOf(patterns.substr(0, end), syntax), extension)) {
                return &encoder;
            }
            // The last pattern has no ";" after it; without this exit, npos + 1 would wrap to 0
            // and the loop would never end.
            if (end == std::string_view::npos) {
                break;
            }
            patterns.remove_prefix(end + 1);
        }
    }
    return nullptr;
}
