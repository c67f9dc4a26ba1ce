/*
 * Compresses RGB rows to a JPEG in a memory buffer that libjpeg allocates. libjpeg's standard
 * error handler ends the process, so onError instead jumps back into EncodeJpegPreview, which
 * turns the message into an exception.
 */
#include "app/dng/dng_jpeg_preview.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace quorvex::app::dng {
namespace {

// base must stay the first member: onError receives only the jpeg_error_mgr pointer and casts it
// back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    // libjpeg does not expect error_exit to return, so control goes back to the setjmp.
    std::longjmp(manager->jump, 1);
}

}  // namespace

int JpegQualityForPreviewQuality(int previewQuality) {
    // Integer division truncates: quality 6 gives 20 + 375 / 11 = 54.
    const int q = std::clamp(previewQuality, 1, 12);
    // 1 -> 20 .. 12 -> 95, evenly spaced.
    return 20 + (q - 1) * 75 / 11;
}

std::vector<uint8_t> EncodeJpegPreview(const uint8_t* rgb, uint32_t width, uint32_t height,
                                       size_t rowStride, int previewQuality) {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Armed before jpeg_create_compress, because that call can already fail.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw std::runtime_error(std::string("JPEG preview encoding failed: ") + errors.message);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, JpegQualityForPreviewQuality(previewQuality), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t{info.next_scanline} * rowStride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // jpeg_finish_compress sets the final size, so the copy must follow it.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

}  // namespace quorvex::app::dng
