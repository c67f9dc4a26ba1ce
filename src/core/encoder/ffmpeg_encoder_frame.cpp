// FFmpegEncoder: turning an RGBFrame into the encoder's picture (direct copy or converter, with
// letterbox and pillarbox bars) and encoding it.
#include <cstring>
#include <memory>
#include <string>

#include "core/encoder/ffmpeg_encoder.h"
#include "core/encoder/frame_layout.h"
#include "core/encoder/frame_placement.h"
#include "core/utils/logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace quorvex::core {
namespace {

void fillBytes(uint8_t* row, int count, uint8_t value) { std::memset(row, value, count); }

// Writes the low byte first by hand, which gives the little-endian order the LE pixel formats
// need: 4096 (0x1000) is stored as 00, then 10. `count` is in samples, so the row receives twice
// as many bytes.
void fillWords(uint8_t* row, int count, uint16_t value) {
    for (int i = 0; i < count; ++i) {
        row[2 * i] = static_cast<uint8_t>(value & 0xff);
        row[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
}

// Fills `rows` rows of plane `plane` with `count` samples of `value` (bytes or words).
void fillPlane(AVFrame* picture, int plane, int rows, int count, uint16_t value, bool words) {
    // Rows are reached through linesize because padding may follow the samples; only the first
    // `count` samples of a row are written.
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = picture->data[plane] + static_cast<ptrdiff_t>(y) * picture->linesize[plane];
        if (words) {
            fillWords(row, count, value);
        } else {
            fillBytes(row, count, static_cast<uint8_t>(value));
        }
    }
}

// Splits the interleaved chroma of a P010-layout frame whose samples sit in the low bits into
// the Cb and Cr planes of a planar 10-bit 4:2:0 picture.
void copyLowBitP010ToPlanar(const uint8_t* source, int width, int height, AVFrame* picture) {
    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    // Luma needs no rearranging, since both layouts store one 16-bit sample per pixel, hence width
    // * 2 bytes a row. The source is tightly packed while the picture has its own linesize.
    av_image_copy_plane(picture->data[0], picture->linesize[0], source, width * 2, width * 2,
                        height);
    // Chroma starts after width * height luma samples of 2 bytes; for 1920x1080 that is byte
    // 4147200. Its rows are also width * 2 bytes long, made of width / 2 pairs of 4 bytes.
    const uint8_t* chroma = source + static_cast<ptrdiff_t>(width) * height * 2;
    for (int y = 0; y < chromaHeight; ++y) {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(chroma + static_cast<ptrdiff_t>(y) * width * 2);
        uint16_t* cb = reinterpret_cast<uint16_t*>(picture->data[1] + static_cast<ptrdiff_t>(y) * picture->linesize[1]);
        uint16_t* cr = reinterpret_cast<uint16_t*>(picture->data[2] + static_cast<ptrdiff_t>(y) * picture->linesize[2]);
        for (int x = 0; x < chromaWidth; ++x) {
            // The samples move over unshifted, because both sides keep the 10 bits at the low end
            // of the word.
            cb[x] = in[2 * x];
            cr[x] = in[2 * x + 1];
        }
    }
}

}  // namespace

// Fills the picture with limited-range black, for conversions that cover only part of it. Returns
// false for a format not listed, which encodeFrame reports as an error. The 10-bit values follow
// from the 8-bit ones: 16 << 2 = 64 for luma, 128 << 2 = 512 for chroma. Formats with samples in
// the high bits shift by six more: 64 << 6 = 4096 and 512 << 6 = 32768.
bool FFmpegEncoder::paintBlack() {
    const int W = settings.width;
    const int H = settings.height;
    switch (static_cast<AVPixelFormat>(frame->format)) {
        case AV_PIX_FMT_YUV420P:
            fillPlane(frame, 0, H, W, 16, false);
            fillPlane(frame, 1, H / 2, W / 2, 128, false);
            fillPlane(frame, 2, H / 2, W / 2, 128, false);
            return true;
        case AV_PIX_FMT_NV12:
            fillPlane(frame, 0, H, W, 16, false);
            // Cb and Cr share this plane as W / 2 byte pairs, so a row takes W samples.
            fillPlane(frame, 1, H / 2, W, 128, false);
            return true;
        case AV_PIX_FMT_YUV420P10LE:
            fillPlane(frame, 0, H, W, 64, true);
            fillPlane(frame, 1, H / 2, W / 2, 512, true);
            fillPlane(frame, 2, H / 2, W / 2, 512, true);
            return true;
        case AV_PIX_FMT_YUV422P10LE:
            fillPlane(frame, 0, H, W, 64, true);
            // 4:2:2 halves chroma only horizontally, so these planes keep the full H rows.
            fillPlane(frame, 1, H, W / 2, 512, true);
            fillPlane(frame, 2, H, W / 2, 512, true);
            return true;
        case AV_PIX_FMT_YUV444P10LE:
            fillPlane(frame, 0, H, W, 64, true);
            fillPlane(frame, 1, H, W, 512, true);
            fillPlane(frame, 2, H, W, 512, true);
            return true;
        case AV_PIX_FMT_P010LE:
            fillPlane(frame, 0, H, W, 4096, true);
            fillPlane(frame, 1, H / 2, W, 32768, true);
            return true;
        case AV_PIX_FMT_P210LE:
            fillPlane(frame, 0, H, W, 4096, true);
            fillPlane(frame, 1, H, W, 32768, true);
            return true;
        case AV_PIX_FMT_P410LE:
            fillPlane(frame, 0, H, W, 4096, true);
            // Without subsampling there is one Cb/Cr pair per pixel, which makes 2 * W words a
            // row.
            fillPlane(frame, 1, H, 2 * W, 32768, true);
            return true;
        default: return false;
    }
}

// On failure `frame` is still the old picture, because the swap comes only after the new buffer
// exists. Data pointers must be read from `frame` after this call, since it may then be a
// different AVFrame.
bool FFmpegEncoder::makePictureWritable() {
    if (av_frame_is_writable(frame)) return true;
    // The encoder still holds the last picture (frame threading). Every path below overwrites
    // the whole picture, so a fresh buffer does; av_frame_make_writable would copy the old one.
    AVFrame* fresh = av_frame_alloc();
    if (fresh == nullptr) return false;
    // A new AVFrame has no format, size or colour tags. The buffer allocation needs format and
    // size; the colour tags are carried over so that later pictures are described like the earlier
    // ones.
    fresh->format = frame->format;
    fresh->width = frame->width;
    fresh->height = frame->height;
    fresh->color_range = frame->color_range;
    fresh->color_primaries = frame->color_primaries;
    fresh->color_trc = frame->color_trc;
    fresh->colorspace = frame->colorspace;
    if (av_frame_get_buffer(fresh, 1) < 0) {
        av_frame_free(&fresh);
        return false;
    }
    // This drops only our reference; the encoder's own reference keeps the old pixels alive until
    // it has finished with them.
    av_frame_free(&frame);
    frame = fresh;
    return true;
}

// Builds a picture whose planes point straight into `data`, which must hold a tightly packed
// picture of the format and size of `frame`. The caller frees the result with av_frame_free; null
// means failure.
AVFrame* FFmpegEncoder::wrapSharedBuffer(const std::shared_ptr<std::vector<uint8_t>>& data) {
    AVFrame* wrapped = av_frame_alloc();
    if (wrapped == nullptr) return nullptr;
    wrapped->format = frame->format;
    wrapped->width = frame->width;
    wrapped->height = frame->height;
    wrapped->color_range = frame->color_range;
    wrapped->color_primaries = frame->color_primaries;
    wrapped->color_trc = frame->color_trc;
    wrapped->colorspace = frame->colorspace;
    // A heap copy of the shared_ptr travels with the AVBuffer as its opaque pointer. The vector
    // therefore outlives the caller's own share, until the last buffer reference goes and the
    // callback deletes this copy.
    auto* share = new std::shared_ptr<std::vector<uint8_t>>(data);
    wrapped->buf[0] = av_buffer_create(
        data->data(), data->size(),
        [](void* opaque, uint8_t*) { delete static_cast<std::shared_ptr<std::vector<uint8_t>>*>(opaque); },
        share, AV_BUFFER_FLAG_READONLY);
    // The callback does not run for a buffer that was not created, so the share has to be deleted
    // by hand here.
    if (wrapped->buf[0] == nullptr) {
        delete share;
        av_frame_free(&wrapped);
        return nullptr;
    }
    // Alignment 1 describes rows without padding. From here on the AVFrame owns the buffer, so
    // freeing it on failure also runs the callback and releases the share.
    if (av_image_fill_arrays(wrapped->data, wrapped->linesize, data->data(),
                             static_cast<AVPixelFormat>(wrapped->format), wrapped->width,
                             wrapped->height, 1) < 0) {
        av_frame_free(&wrapped);
        return nullptr;
    }
    return wrapped;
}

// Takes one of four routes: share a fitting buffer, split low-bit P010 chroma, copy planes, or
// convert with swscale. frameCounter advances only once the picture is ready, so a frame rejected
// before that uses up no timestamp.
bool FFmpegEncoder::encodeFrame(const RGBFrame& input) {
    if (codecContext == nullptr || frame == nullptr) return false;

    const int W = settings.width;
    const int H = settings.height;
    const int w = input.width;
    const int h = input.height;
    const AVPixelFormat E = codecContext->pix_fmt;
    const AVPixelFormat S = PixelFormatOfLayoutCode(input.pixelFormat, input.bitDepth);
    const AVPixFmtDescriptor* destination = av_pix_fmt_desc_get(E);
    const bool hSub = destination != nullptr && destination->log2_chroma_w > 0;
    const bool vSub = destination != nullptr && destination->log2_chroma_h > 0;

    const FramePlacement placement =
        ComputeFramePlacement(w, h, W, H, settings.displayAspect, hSub, vSub);
    const int ow = placement.width;
    const int oh = placement.height;

    // Pixel format, size and the absence of bars must all match; one difference is enough to need
    // a converter.
    const bool sameLayout = S == E && w == ow && h == oh && !placement.bars;
    if (!sameLayout) {
        const int flags = (S == AV_PIX_FMT_NV12 || S == AV_PIX_FMT_P010LE) ? SWS_FAST_BILINEAR
                                                                            : SWS_BILINEAR;
        // Returns the existing context while the parameters stay the same and replaces it when
        // they change, so the input size or layout may vary between frames.
        swsContext = sws_getCachedContext(swsContext, w, h, S, ow, oh, E, flags, nullptr, nullptr,
                                          nullptr);
        if (swsContext == nullptr) return fail("Could not create pixel conversion context.");
        // RGB sources are treated as full range and the YUV layouts as limited range. With the
        // wrong flag, blacks and whites would be stretched or squeezed.
        const bool sourceFull = S == AV_PIX_FMT_RGBA || S == AV_PIX_FMT_RGBA64LE;
        const bool destinationFull = codecContext->color_range == AVCOL_RANGE_JPEG;
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
        // Both sides use the BT.709 matrix. Brightness 0 is neutral, and 1 << 16 is 1.0 in 16.16
        // fixed point for contrast and saturation.
        sws_setColorspaceDetails(swsContext, coefficients, sourceFull ? 1 : 0, coefficients,
                                 destinationFull ? 1 : 0, 0, 1 << 16, 1 << 16);
        LogBuilder() << "SwsContext configured: " << av_get_pix_fmt_name(S) << " -> "
                     << av_get_pix_fmt_name(E) << " src_range=" << (sourceFull ? 1 : 0)
                     << " dst_range=" << (destinationFull ? 1 : 0);
    }

    // externalData takes precedence; `data` is looked at only when it is null.
    const uint8_t* pixels = input.externalData;
    if (pixels == nullptr && input.data && !input.data->empty()) {
        // Whatever the producer claims, never read past the buffer it handed over.
        const uint64_t needed = RGBFrameLayoutBytes(input.pixelFormat, input.bitDepth, w, h);
        if (needed == 0 || input.data->size() < needed) {
            return fail("Frame buffer holds " + std::to_string(input.data->size()) +
                        " bytes; a " + std::to_string(w) + "x" + std::to_string(h) +
                        " frame in layout " + std::to_string(input.pixelFormat) + " needs " +
                        std::to_string(needed) + ".");
        }
        pixels = input.data->data();
    }
    if (pixels == nullptr) {
        LogBuilder(Logger::Error) << "FFmpegEncoder: No source data provided for frame!";
        return false;
    }

    // A frame already in the encoder's layout and size, in a shared buffer, is handed over
    // without a copy: the picture holds a share of the buffer until the encoder lets go of it.
    if (sameLayout && pixels != input.externalData) {
        AVFrame* wrapped = wrapSharedBuffer(input.data);
        if (wrapped == nullptr) return fail("Could not make encoder frame writable.");
        wrapped->pts = frameCounter++;
        const bool ok = encodeWithSink(wrapped);
        // The encoder holds its own reference if it still needs the picture, so this does not pull
        // the pixels away from it.
        av_frame_free(&wrapped);
        return ok;
    }

    if (!makePictureWritable()) return fail("Could not make encoder frame writable.");

    const uint8_t* planes[4] = {};
    int strides[4] = {};
    // The size must match as well, because the splitting routine neither scales nor offsets.
    const bool lowBitP010 = input.pixelFormat == kRGBFrameP010 && E == AV_PIX_FMT_YUV420P10LE &&
                            w == W && h == H && !placement.bars;
    if (lowBitP010) {
        copyLowBitP010ToPlanar(pixels, w, h, frame);
    } else if (!FillSourcePlanes(pixels, S, w, h, planes, strides)) {
        return fail("Could not create pixel conversion context.");
    } else if (sameLayout) {
        av_image_copy(frame->data, frame->linesize, planes, strides, E, W, H);
    } else {
        // Offsets are applied to copies of the pointers, so frame->data keeps pointing at the
        // start of its planes.
        uint8_t* target[4] = {frame->data[0], frame->data[1], frame->data[2], frame->data[3]};
        if (placement.bars) {
            // Painting has to come before sws_scale, which writes only the inner rectangle. The
            // reused buffer would otherwise show old content in the bars.
            if (!paintBlack()) {
                return fail("Unsupported destination pixel format for letterbox/pillarbox padding.");
            }
            for (int plane = 0; plane < 4 && target[plane] != nullptr; ++plane) {
                // Bytes per sample position in this plane, from the first component stored there.
                int step = 0;
                for (int c = 0; c < destination->nb_components; ++c) {
                    if (destination->comp[c].plane == plane) {
                        step = destination->comp[c].step;
                        break;
                    }
                }
                const bool chroma = plane == 1 || plane == 2;
                const int x = chroma ? placement.x >> destination->log2_chroma_w : placement.x;
                const int y = chroma ? placement.y >> destination->log2_chroma_h : placement.y;
                // With placement.x = 240 and y = 140 in NV12, luma moves 140 rows and 240 bytes.
                // Chroma moves 140 >> 1 = 70 rows and (240 >> 1) * 2 = 240 bytes, as its step
                // covers a Cb/Cr pair.
                target[plane] += static_cast<ptrdiff_t>(y) * frame->linesize[plane] +
                                 static_cast<ptrdiff_t>(x) * step;
            }
        }
        // The whole source goes in as one slice, so the returned row count must equal the placed
        // height.
        const int rows = sws_scale(swsContext, planes, strides, 0, h, target, frame->linesize);
        if (rows != oh) {
            return fail("Pixel conversion failed: expected " + std::to_string(oh) +
                        " output rows, got " + std::to_string(rows) + ".");
        }
    }

    frame->pts = frameCounter++;
    return encodeWithSink(frame);
}

// Encodes one picture and queues its packets for the writer thread. encodeInternal does not look
// at the sink's result, so a failed clone is carried out through cloneFailed. pushPacket may block
// here while the queue is full, which slows encoding down to the speed of the disk.
bool FFmpegEncoder::encodeWithSink(AVFrame* picture) {
    bool cloneFailed = false;
    const bool encoded = encodeInternal(picture, [this, &cloneFailed](const AVPacket* packet) {
        // encodeInternal frees its packet after the sink returns, so the queue needs a reference
        // of its own; pushPacket takes over ownership of it.
        AVPacket* copy = av_packet_clone(packet);
        if (copy == nullptr) {
            cloneFailed = true;
            fail("Failed to clone packet for async writing");
            return false;
        }
        pushPacket(copy);
        return true;
    });
    return encoded && !cloneFailed;
}

// Sends one picture and passes on whatever packets are ready, which may be none or several because
// encoders delay and reorder. A null picture starts draining, as close() does. Reading until
// EAGAIN leaves the encoder ready for the next picture.
bool FFmpegEncoder::encodeInternal(AVFrame* picture, const PacketSink& sink) {
    if (avcodec_send_frame(codecContext, picture) < 0) {
        LogBuilder(Logger::Error) << "Error sending frame to encoder";
        return false;
    }
    while (true) {
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr) {
            LogBuilder(Logger::Error) << "Error receiving packet from encoder";
            return false;
        }
        const int ret = avcodec_receive_packet(codecContext, packet);
        // EAGAIN means the encoder wants more input, EOF that draining is complete; both are
        // normal ends.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            av_packet_free(&packet);
            return true;
        }
        if (ret < 0) {
            av_packet_free(&packet);
            LogBuilder(Logger::Error) << "Error receiving packet from encoder";
            return false;
        }
        // After closeFast the packet has nowhere to go; dropping it counts as success, so the
        // encode thread sees no error.
        if (fastClosing) {
            av_packet_free(&packet);
            return true;
        }
        // Timestamps count pictures in the codec's time base, so 1 is one frame. This must precede
        // the rescaling: with time bases 1/24 and 1/12288, a duration of 1 becomes 512.
        if (packet->duration < 1) packet->duration = 1;
        av_packet_rescale_ts(packet, codecContext->time_base, stream->time_base);
        packet->stream_index = stream->index;
        sink(packet);
        av_packet_free(&packet);
    }
}

}  // namespace quorvex::core
