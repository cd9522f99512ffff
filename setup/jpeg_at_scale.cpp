// SPDX-License-Identifier: MIT
#include "setup/jpeg_at_scale.h"

// jpeglib.h needs the definitions of size_t and FILE before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>

#include "setup/exif_orientation.h"
#include "setup/setup_messages.h"

namespace {

constexpr unsigned kEighths = 8;

// The library's error manager with the jump point of the decode. The library's own struct comes
// first, so that the pointer the library holds leads back to the whole.
struct CJpegErrors {
    jpeg_error_mgr m_manager;
    std::jmp_buf m_jump;
    bool m_bEndedEarly;
    char m_message[JMSG_LENGTH_MAX];
};

CJpegErrors& ErrorsOf(j_common_ptr info) {
    return *reinterpret_cast<CJpegErrors*>(info->err);
}

// libjpeg reports errors through error_exit, which must not return: it jumps back to the set-up
// point. No C++ object with a destructor lives in the frames that the jump leaves.
[[noreturn]] void OnError(j_common_ptr info) {
    CJpegErrors& errors = ErrorsOf(info);
    if (!errors.m_bEndedEarly) {
        info->err->format_message(info, errors.m_message);
    }
    std::longjmp(errors.m_jump, 1);
}

[[noreturn]] void StopEndedEarly(j_common_ptr info) {
    ErrorsOf(info).m_bEndedEarly = true;
    OnError(info);
}

// Warnings are dropped, but for the two that say the picture's data stopped before the picture
// did, after which the library would fill the rest in with grey.
void OnMessage(j_common_ptr info, int level) {
    if (level < 0 &&
        (info->err->msg_code == JWRN_HIT_MARKER || info->err->msg_code == JWRN_JPEG_EOF)) {
        StopEndedEarly(info);
    }
}

// The file is in memory whole, handed to the library at the start: when it asks for more, the
// file has ended. A picture in one scan whose data is all there but for the end marker still
// decodes: the source gives the library that marker, as libjpeg's own sources do, and a
// picture whose data stops before its last rows meets it early, which the library warns of
// (JWRN_HIT_MARKER, an error here). A picture in several scans gets no such marker, since one
// that stops between two scans would decode without a warning, less sharp or without colour.
struct CMemorySource {
    jpeg_source_mgr m_manager;
    bool m_bOneScan;
    bool m_bEndGiven;
};

CMemorySource& SourceOf(j_decompress_ptr info) {
    return *reinterpret_cast<CMemorySource*>(info->src);
}

void StartSource(j_decompress_ptr) {}
void EndSource(j_decompress_ptr) {}

boolean FillSource(j_decompress_ptr info) {
    static const JOCTET kEnd[] = {0xFF, JPEG_EOI};
    CMemorySource& source = SourceOf(info);
    if (!source.m_bOneScan || source.m_bEndGiven) {
        StopEndedEarly(reinterpret_cast<j_common_ptr>(info));
    }
    source.m_bEndGiven = true;
    source.m_manager.next_input_byte = kEnd;
    source.m_manager.bytes_in_buffer = sizeof kEnd;
    return TRUE;
}

void SkipSource(j_decompress_ptr info, long count) {
    if (count <= 0) {
        return;
    }
    jpeg_source_mgr& source = *info->src;
    if (static_cast<unsigned long>(count) > source.bytes_in_buffer) {
        StopEndedEarly(reinterpret_cast<j_common_ptr>(info));
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

bool ReadHeader(jpeg_decompress_struct& info, CJpegErrors& errors, CMemorySource& source) {
    if (setjmp(errors.m_jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&info);
    info.src = &source.m_manager;
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    source.m_bOneScan = !jpeg_has_multiple_scans(&info);
    return true;
}

bool WorkOutSize(jpeg_decompress_struct& info, CJpegErrors& errors) {
    if (setjmp(errors.m_jump) != 0) {
        return false;
    }
    jpeg_calc_output_dimensions(&info);
    return true;
}

// Decodes the rows into `pixels`, RGB rows of `stride` bytes; a CMYK picture goes through
// `cmykRow` first.
bool DecodeRows(jpeg_decompress_struct& info, CJpegErrors& errors, std::uint8_t* pixels,
                std::size_t stride, std::uint8_t* cmykRow) {
    if (setjmp(errors.m_jump) != 0) {
        return false;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* const out = pixels + stride * info.output_scanline;
        JSAMPROW row = cmykRow != nullptr ? cmykRow : out;
        jpeg_read_scanlines(&info, &row, 1);
        if (cmykRow != nullptr) {
            // Inverted, as Adobe's programs write it: a channel of 255 puts no ink.
            for (JDIMENSION x = 0; x < info.output_width; ++x) {
                const std::uint8_t* ink = cmykRow + std::size_t{x} * 4;
                for (int channel = 0; channel < 3; ++channel) {
                    out[std::size_t{x} * 3 + channel] =
                        static_cast<std::uint8_t>(unsigned{ink[channel]} * ink[3] / 255);
                }
            }
        }
    }
    // The rest of the file, past the last row, is not read: a picture whose rows are all there
    // is whole.
    return true;
}

int OrientationOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            const int orientation = ExifOrientation({marker->data, marker->data_length});
            if (orientation != 1) {
                return orientation;
            }
        }
    }
    return 1;
}

// The smallest scale in eighths at which the picture is still at least `atLeast`, as the
// library rounds the scaled size up.
unsigned EighthsFor(CSize stored, CSize atLeast) {
    auto scaled = [](std::int32_t side, unsigned eighths) {
        return (std::int64_t{side} * eighths + kEighths - 1) / kEighths;
    };
    for (unsigned eighths = 1; eighths < kEighths; ++eighths) {
        if (scaled(stored.width, eighths) >= atLeast.width &&
            scaled(stored.height, eighths) >= atLeast.height) {
            return eighths;
        }
    }
    return kEighths;
}

std::string WhyStopped(const CJpegErrors& errors) {
    if (errors.m_bEndedEarly) {
        return _("the JPEG file ends before its picture does");
    }
    return std::string(_("libjpeg cannot decode it: ")) + errors.m_message;
}

CDecodeResult<CDecodedPixels> Decode(jpeg_decompress_struct& info, CJpegErrors& errors,
                                     CMemorySource& source, const CSizeForStored& sizeFor) {
    if (!ReadHeader(info, errors, source)) {
        return CDecodeFailure{WhyStopped(errors)};
    }
    const CStoredPicture stored{
        {static_cast<std::int32_t>(info.image_width), static_cast<std::int32_t>(info.image_height)},
        OrientationOf(info)};
    // The bound, before the library takes any memory for the picture.
    const CDecodeResult<CSize> atLeast = sizeFor(stored);
    if (!atLeast) {
        return atLeast.error();
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    info.scale_num = EighthsFor(stored.size, *atLeast);
    info.scale_denom = kEighths;
    if (!WorkOutSize(info, errors)) {
        return CDecodeFailure{WhyStopped(errors)};
    }
    CDecodedPixels decoded;
    decoded.size = {static_cast<std::int32_t>(info.output_width),
                    static_cast<std::int32_t>(info.output_height)};
    decoded.orientation = stored.orientation;
    const std::size_t stride = std::size_t(decoded.size.width) * 3;
    decoded.bytes.resize(stride * std::size_t(decoded.size.height));
    std::vector<std::uint8_t> cmykRow(cmyk ? std::size_t(decoded.size.width) * 4 : 0);
    if (!DecodeRows(info, errors, decoded.bytes.data(), stride, cmyk ? cmykRow.data() : nullptr)) {
        return CDecodeFailure{WhyStopped(errors)};
    }
    return decoded;
}

}  // namespace

CDecodeResult<CDecodedPixels> DecodeJpegAtScale(std::span<const std::uint8_t> file,
                                                const CSizeForStored& sizeFor) {
    CJpegErrors errors{};
    jpeg_std_error(&errors.m_manager);
    errors.m_manager.error_exit = &OnError;
    errors.m_manager.emit_message = &OnMessage;

    CMemorySource source{};
    source.m_manager.next_input_byte = file.data();
    source.m_manager.bytes_in_buffer = file.size();
    source.m_manager.init_source = &StartSource;
    source.m_manager.fill_input_buffer = &FillSource;
    source.m_manager.skip_input_data = &SkipSource;
    source.m_manager.resync_to_restart = &jpeg_resync_to_restart;
    source.m_manager.term_source = &EndSource;

    jpeg_decompress_struct info{};
    info.err = &errors.m_manager;
    CDecodeResult<CDecodedPixels> decoded = Decode(info, errors, source, sizeFor);
    // Safe after a failure at any point, even inside jpeg_create_decompress.
    jpeg_destroy_decompress(&info);
    return decoded;
}
