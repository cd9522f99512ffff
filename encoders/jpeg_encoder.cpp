// SPDX-License-Identifier: MIT
#include "encoders/jpeg_encoder.h"

// jpeglib.h needs the definitions of size_t and FILE before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <array>
#include <csetjmp>
#include <memory>
#include <vector>

#include "raster/pixel_rows.h"

namespace {

constexpr std::size_t kOutputBlockSize = 64 * 1024;

// The library's error manager with the jump point of the write. The library's own struct comes
// first, so that the pointer the library holds leads back to the whole.
struct CJpegErrors {
    jpeg_error_mgr m_manager;
    std::jmp_buf m_jump;
};

// libjpeg reports errors through error_exit, which must not return: it jumps back to the set-up
// point. No C++ object with a destructor lives in the frames that the jump leaves.
[[noreturn]] void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<CJpegErrors*>(info->err)->m_jump, 1);
}

// The program reports nothing; warnings are dropped and the write goes on.
void OnMessage(j_common_ptr) {}

struct CSinkDestination {
    jpeg_destination_mgr m_manager;
    IByteSink* m_pSink;
    std::array<std::uint8_t, kOutputBlockSize> m_block;
};

CSinkDestination& DestinationOf(j_compress_ptr info) {
    return *reinterpret_cast<CSinkDestination*>(info->dest);
}

void StartBlock(j_compress_ptr info) {
    CSinkDestination& destination = DestinationOf(info);
    destination.m_manager.next_output_byte = destination.m_block.data();
    destination.m_manager.free_in_buffer = destination.m_block.size();
}

// The library calls this when the block is full, whatever free_in_buffer says by then.
boolean EmptyBlock(j_compress_ptr info) {
    CSinkDestination& destination = DestinationOf(info);
    if (!destination.m_pSink->Write(destination.m_block)) {
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    StartBlock(info);
    return TRUE;
}

void FinishBlocks(j_compress_ptr info) {
    CSinkDestination& destination = DestinationOf(info);
    const std::size_t used = destination.m_block.size() - destination.m_manager.free_in_buffer;
    if (!destination.m_pSink->Write({destination.m_block.data(), used})) {
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
}

bool Compress(jpeg_compress_struct& info, CJpegErrors& errors, CSinkDestination& destination,
              const CBitmap& bitmap, std::vector<std::uint8_t>& rgbRow) {
    if (setjmp(errors.m_jump) != 0) {
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &destination.m_manager;
    info.image_width = static_cast<JDIMENSION>(bitmap.Width());
    info.image_height = static_cast<JDIMENSION>(bitmap.Height());
    // libjpeg-turbo reads blue-green-red rows itself, with or without an unused fourth byte.
    const bool direct = HasBgrRows(bitmap);
    const bool padded = bitmap.Format().bitCount == 32;
    info.input_components = direct && padded ? 4 : 3;
    info.in_color_space = !direct ? JCS_RGB : padded ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        JSAMPROW row;
        if (direct) {
            // The library only reads the rows it is given.
            row = const_cast<JSAMPROW>(bitmap.Row(y));
        } else {
            ReadRgbRow(bitmap, y, rgbRow);
            row = rgbRow.data();
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

bool WriteJpeg(const CBitmap& bitmap, IByteSink& sink) {
    std::vector<std::uint8_t> rgbRow;
    if (!HasBgrRows(bitmap)) {
        rgbRow.resize(3 * static_cast<std::size_t>(bitmap.Width()));
    }
    CJpegErrors errors{};
    jpeg_std_error(&errors.m_manager);
    errors.m_manager.error_exit = &OnError;
    errors.m_manager.output_message = &OnMessage;

    auto destination = std::make_unique<CSinkDestination>();
    destination->m_manager.init_destination = &StartBlock;
    destination->m_manager.empty_output_buffer = &EmptyBlock;
    destination->m_manager.term_destination = &FinishBlocks;
    destination->m_pSink = &sink;

    jpeg_compress_struct info{};
    info.err = &errors.m_manager;
    const bool written = Compress(info, errors, *destination, bitmap, rgbRow);
    // Safe after a failure at any point, even inside jpeg_create_compress.
    jpeg_destroy_compress(&info);
    return written;
}
