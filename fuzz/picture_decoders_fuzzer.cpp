// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the setup's own decoders (JPEG and WebP at the size asked for, and the
// EXIF orientation read from a JPEG's APP1 block) and checks what they give: a picture at least
// of the asked size or of its stored size, never larger than stored, its bytes exactly its rows,
// an orientation from 1 to 8. The first byte chooses how far down the decoder is asked to scale.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "setup/exif_orientation.h"
#include "setup/picture_decoders.h"

namespace {

// A bound like the setup's own, small enough that the fuzzer's memory limit is never the finding.
constexpr std::int32_t kLargestSide = 2048;

void Expect(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void Decode(std::string_view format, std::span<const std::uint8_t> file, int eighths) {
    const CPictureDecoder* decoder = DecoderForFormat(format);
    Expect(decoder != nullptr);
    CSize stored{};
    CSize asked{};
    const CSizeForStored sizeFor = [&](const CStoredPicture& picture) -> CDecodeResult<CSize> {
        Expect(picture.orientation >= 1 && picture.orientation <= 8);
        if (picture.size.width <= 0 || picture.size.height <= 0 ||
            picture.size.width > kLargestSide || picture.size.height > kLargestSide) {
            return CDecodeFailure{"too large for the fuzzer", false};
        }
        stored = picture.size;
        asked = CSize{(stored.width * eighths + 7) / 8, (stored.height * eighths + 7) / 8};
        return asked;
    };
    const CDecodeResult<CDecodedPixels> decoded = decoder->decode(file, sizeFor);
    if (!decoded) {
        return;
    }
    const CDecodedPixels& pixels = *decoded;
    Expect(stored.width > 0);
    Expect(pixels.channels == 3 || pixels.channels == 4);
    Expect(pixels.orientation >= 1 && pixels.orientation <= 8);
    Expect(pixels.size.width >= asked.width && pixels.size.width <= stored.width);
    Expect(pixels.size.height >= asked.height && pixels.size.height <= stored.height);
    Expect(pixels.bytes.size() == std::size_t(pixels.size.width) * std::size_t(pixels.size.height) *
                                      std::size_t(pixels.channels));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int eighths = 1 + data[0] % 8;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    Decode("jpeg", file, eighths);
    Decode("webp", file, eighths);
    const int orientation = ExifOrientation(file);
    Expect(orientation >= 1 && orientation <= 8);
    return 0;
}
