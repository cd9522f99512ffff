// SPDX-License-Identifier: MIT
#include "setup/webp_at_scale.h"

#include <webp/decode.h>

#include <cstddef>
#include <optional>
#include <string>

#include "setup/setup_messages.h"

namespace {

constexpr std::size_t kRiffHeaderBytes = 12;

// The size that the RIFF header gives the file: its first 8 bytes and the size they name.
std::optional<std::uint64_t> RiffFileSize(std::span<const std::uint8_t> file) {
    if (file.size() < kRiffHeaderBytes) {
        return std::nullopt;
    }
    const std::uint64_t named = std::uint64_t{file[4]} | std::uint64_t{file[5]} << 8 |
                                std::uint64_t{file[6]} << 16 | std::uint64_t{file[7]} << 24;
    return named + 8;
}

std::string WhyRefused(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return _("the WebP file ends before its picture does");
        case VP8_STATUS_OUT_OF_MEMORY:
            return _("there is not enough memory to decode it");
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return _("libwebp does not decode this kind of WebP file");
        case VP8_STATUS_BITSTREAM_ERROR:
            return _("the WebP data is damaged");
        default:
            return _("libwebp cannot decode it (status ") + std::to_string(int{status}) + ")";
    }
}

}  // namespace

CDecodeResult<CDecodedPixels> DecodeWebpAtScale(std::span<const std::uint8_t> file,
                                                const CSizeForStored& sizeFor) {
    // libwebp takes a file that stops inside a chunk for one that stops early, but a file cut
    // between two chunks would still decode: the header names the whole file's size.
    const std::optional<std::uint64_t> riffSize = RiffFileSize(file);
    if (riffSize && *riffSize > file.size()) {
        return CDecodeFailure{_("the WebP file ends before its picture does")};
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return CDecodeFailure{_("libwebp does not match the version that the setup was built with")};
    }
    const VP8StatusCode read = WebPGetFeatures(file.data(), file.size(), &config.input);
    if (read != VP8_STATUS_OK) {
        return CDecodeFailure{WhyRefused(read)};
    }
    if (config.input.has_animation) {
        return CDecodeFailure{"an animated WebP picture", true};
    }
    const CStoredPicture stored{{config.input.width, config.input.height}, 1};
    // The bound, before any memory is taken for the picture.
    const CDecodeResult<CSize> atLeast = sizeFor(stored);
    if (!atLeast) {
        return atLeast.error();
    }
    // The loop filter runs on a thread of its own beside the decoding, to the same result.
    config.options.use_threads = 1;
    CDecodedPixels decoded;
    decoded.size = stored.size;
    if (atLeast->width <= stored.size.width && atLeast->height <= stored.size.height &&
        *atLeast != stored.size) {
        config.options.use_scaling = 1;
        config.options.scaled_width = atLeast->width;
        config.options.scaled_height = atLeast->height;
        decoded.size = *atLeast;
    }
    decoded.channels = config.input.has_alpha ? 4 : 3;
    const std::size_t stride = std::size_t(decoded.size.width) * decoded.channels;
    decoded.bytes.resize(stride * std::size_t(decoded.size.height));
    config.output.colorspace = config.input.has_alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.bytes.data();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = decoded.bytes.size();
    const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        return CDecodeFailure{WhyRefused(status)};
    }
    return decoded;
}
