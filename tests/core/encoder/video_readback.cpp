/*
 * Reads encoded files back through libavformat, libavcodec and the ffprobe program, and builds
 * uniform input frames for the encoder. ReadVideoInfo copies the container tags and the parameters
 * of stream 0 and counts its packets without decoding, while DecodeLuma decodes that stream and
 * scales its samples to 8 bits. A file that cannot be opened gives a default or empty result, not
 * an error, so a test has to check for that first. The functions share no state: each opens and
 * closes its own context.
 */
#include "tests/core/encoder/video_readback.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace quorvex::test {

// MKTAG puts the first character in the lowest byte, so "avc1" gives 0x31637661, the form codecTag
// uses. The text must have at least four characters.
uint32_t FourCC(const char* t) { return MKTAG(t[0], t[1], t[2], t[3]); }

std::string FfprobeVideoProfile(const std::string& path) {
    std::string quoted = "'";
    // The path passes through a shell. Inside single quotes only the quote itself is special, so
    // each one closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries stream=profile -of default=nw=1:nk=1 " +
        quoted;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        // A non-zero exit status discards whatever was printed, so partial output is never taken
        // for a profile.
        if (::pclose(pipe) != 0) return "";
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

VideoInfo ReadVideoInfo(const std::string& path) {
    VideoInfo info;
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input frees the context itself, so there is nothing to close here.
    // Every later return has to close it.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return info;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return info;
    }
    // Set only after the stream information was read as well. It stays true for a file without
    // streams, whose other stream fields keep their defaults.
    info.opened = true;
    info.formatName = format->iformat->name;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every tag, and passing the previous entry
    // back in moves on to the next one.
    while ((entry = av_dict_get(format->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        info.tags[entry->key] = entry->value;
    }
    if (format->nb_streams < 1) {  // a file without samples may carry no track at all
        avformat_close_input(&format);
        return info;
    }
    const AVCodecParameters* par = format->streams[0]->codecpar;
    // Numerator and denominator stay apart so that a rate such as 30000/1001 can be compared
    // without rounding.
    info.frameRateNum = format->streams[0]->r_frame_rate.num;
    info.frameRateDen = format->streams[0]->r_frame_rate.den;
    info.codecId = par->codec_id;
    info.profile = par->profile;
    info.codecTag = par->codec_tag;
    info.width = par->width;
    info.height = par->height;
    info.pixelFormat = par->format;
    info.colorPrimaries = par->color_primaries;
    info.colorTrc = par->color_trc;
    info.colorSpace = par->color_space;
    info.colorRange = par->color_range;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == 0) ++info.packets;
        // av_read_frame hands over a reference each time, so packets of other streams must be
        // released too.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return info;
}

std::vector<LumaFrame> DecodeLuma(const std::string& path) {
    std::vector<LumaFrame> frames;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return frames;
    avformat_find_stream_info(format, nullptr);
    const AVCodecParameters* par = format->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        avformat_close_input(&format);
        return frames;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    // Takes every picture the decoder has ready. The loop ends both when more input is needed and
    // at the end of the stream, since both codes are negative.
    auto receive = [&] {
        while (avcodec_receive_frame(ctx, picture) >= 0) {
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
            const bool words = d->comp[0].depth > 8;
            LumaFrame out;
            out.width = picture->width;
            out.height = picture->height;
            out.luma.resize(static_cast<size_t>(out.width) * out.height);
            for (int y = 0; y < out.height; ++y) {
                // linesize may be wider than the picture because of padding, so rows are found by
                // linesize while the output is packed to the width.
                const uint8_t* row = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
                for (int x = 0; x < out.width; ++x) {
                    int v = row[x];
                    if (words) {
                        uint16_t word;
                        // Copying the two bytes avoids an unaligned or wrongly typed read; x
                        // counts samples, hence the factor 2.
                        std::memcpy(&word, row + 2 * x, 2);
                        // Drops the bits beyond eight: a 10-bit 943 is shifted by 2 and gives 235.
                        v = word >> (d->comp[0].depth - 8);
                    }
                    out.luma[static_cast<size_t>(y) * out.width + x] = v;
                }
            }
            frames.push_back(std::move(out));
            av_frame_unref(picture);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == 0) {
            avcodec_send_packet(ctx, packet);
            // Emptying the decoder after each packet leaves it room to accept the next one.
            receive();
        }
        av_packet_unref(packet);
    }
    // A null packet starts draining. Without it the pictures still held back for reordering would
    // be missing at the end.
    avcodec_send_packet(ctx, nullptr);
    receive();
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return frames;
}

namespace {

// Writes the low byte first whatever the host's byte order. The index counts words: index 3 fills
// bytes 6 and 7.
void putWord(std::vector<uint8_t>& bytes, size_t index, uint16_t value) {
    bytes[2 * index] = static_cast<uint8_t>(value & 0xff);
    bytes[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

core::RGBFrame MakeUniformFrame(int code, int w, int h, int y, int bitDepth) {
    core::RGBFrame frame;
    frame.width = w;
    frame.height = h;
    frame.pixelFormat = code;
    frame.bitDepth = bitDepth;
    const size_t bytes = core::RGBFrameLayoutBytes(code, bitDepth, w, h);
    auto data = std::make_shared<std::vector<uint8_t>>(bytes);
    auto& b = *data;
    // Everything after the first w * h samples is treated as chroma. Planar and interleaved
    // layouts can share that fill because neutral Cb and Cr have the same value.
    const size_t lumaCount = static_cast<size_t>(w) * h;
    // From 8-bit to 10-bit scale: 16 becomes 64 and 235 becomes 940.
    const uint16_t y10 = static_cast<uint16_t>(y * 4);
    switch (code) {
        case core::kRGBFrameNV12:
        case core::kRGBFrameYUV420P:
            std::memset(b.data(), y, lumaCount);
            std::memset(b.data() + lumaCount, 128, bytes - lumaCount);
            break;
        case core::kRGBFrameP010:
        case core::kRGBFrameP210:
        case core::kRGBFrameP410:
            // These layouts keep the ten bits at the top of each word, so 940 is stored as 940 <<
            // 6 = 60160. The planar 10-bit layouts below store 940 as it is.
            for (size_t i = 0; i < lumaCount; ++i) putWord(b, i, static_cast<uint16_t>(y10 << 6));
            for (size_t i = lumaCount; i < bytes / 2; ++i) putWord(b, i, 512 << 6);
            break;
        case core::kRGBFrameYUV422P10:
        case core::kRGBFrameYUV420P10:
        case core::kRGBFrameYUV444P10:
            for (size_t i = 0; i < lumaCount; ++i) putWord(b, i, y10);
            for (size_t i = lumaCount; i < bytes / 2; ++i) putWord(b, i, 512);
            break;
        default: {
            // Full-range grey whose limited-range luma is about y.
            const double full = (y - 16) * 255.0 / 219.0;
            // Despite its name this is the number of bytes per component; the component count is
            // the fixed 4 in the loop below.
            const int channels = bitDepth <= 8 ? 1 : 2;
            for (size_t i = 0; i < lumaCount; ++i) {
                for (int c = 0; c < 4; ++c) {
                    // Component 3 is alpha and stays opaque. The factor 257 stretches 8 bits to
                    // 16, as 255 * 257 = 65535: y = 126 gives about 128.08, stored as 128 or
                    // 32917.
                    const int value = c == 3 ? (channels == 1 ? 255 : 65535)
                                             : static_cast<int>(full * (channels == 1 ? 1 : 257));
                    const size_t at = (i * 4 + c) * channels;
                    b[at] = static_cast<uint8_t>(value & 0xff);
                    if (channels == 2) b[at + 1] = static_cast<uint8_t>(value >> 8);
                }
            }
        }
    }
    frame.data = std::move(data);
    return frame;
}

}  // namespace quorvex::test
