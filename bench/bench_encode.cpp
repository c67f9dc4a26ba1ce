// bench_encode: 3840x2160 frames through EncoderWorker (queue, picture hand-over, encoder, packet
// writer, muxer, file) against the bare FFmpeg encoder (send frames, receive packets, nothing
// else) with the same options on the same frames, per software encoder. Counters: bare_fps,
// worker_fps and vs_bare = worker_fps / bare_fps; the target is 0.9 or more. bare_fps of libx264
// and libx265 (at the export's presets and profiles) must stay at 24 or more on 8 cores: the
// presets were chosen by it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/encoder/encoder_candidates.h"
#include "core/encoder/encoder_support_state.h"
#include "core/encoder/encoder_worker.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/encoder/rgb_frame.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace {

using quorvex::core::EncoderWorker;
using quorvex::core::FFmpegEncoder;
using quorvex::core::RGBFrame;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kDistinctFrames = 4;
constexpr int kFramesPerRun = 96;
constexpr double kFps = 24.0;

struct Case {
    const char* encoder;
    FFmpegEncoder::CodecType codec;
    const char* profile;
    const char* proresProfile;
    int crf;
    int layout;
    AVPixelFormat format;
    const char* extension;
};

const Case kCases[] = {
    {"libx264", FFmpegEncoder::H264, "high", "", 20, quorvex::core::kRGBFrameYUV420P,
     AV_PIX_FMT_YUV420P, "mp4"},
    {"libx265", FFmpegEncoder::H265, "main10", "", 20, quorvex::core::kRGBFrameYUV420P10,
     AV_PIX_FMT_YUV420P10LE, "mp4"},
    {"prores_ks", FFmpegEncoder::ProRes, "", "hq", -1, quorvex::core::kRGBFrameYUV422P10,
     AV_PIX_FMT_YUV422P10LE, "mov"},
};

// A moving diagonal gradient with fine detail, in the encoder's own layout.
std::vector<RGBFrame> makeFrames(const Case& c) {
    std::vector<RGBFrame> frames;
    const bool words = c.format != AV_PIX_FMT_YUV420P;
    for (int i = 0; i < kDistinctFrames; ++i) {
        RGBFrame frame;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.pixelFormat = c.layout;
        auto data = std::make_shared<std::vector<uint8_t>>(
            quorvex::core::RGBFrameLayoutBytes(c.layout, 10, kWidth, kHeight));
        const uint8_t* planes[4];
        int strides[4];
        av_image_fill_arrays(const_cast<uint8_t**>(planes), strides, data->data(), c.format,
                             kWidth, kHeight, 1);
        const int chromaWidth = c.format == AV_PIX_FMT_YUV422P10LE || c.format == AV_PIX_FMT_YUV420P10LE ||
                                        c.format == AV_PIX_FMT_YUV420P
                                    ? kWidth / 2
                                    : kWidth;
        const int chromaHeight = c.format == AV_PIX_FMT_YUV422P10LE ? kHeight : kHeight / 2;
        auto put = [&](int plane, int x, int y, int value10) {
            uint8_t* row = const_cast<uint8_t*>(planes[plane]) + static_cast<ptrdiff_t>(y) * strides[plane];
            if (words) {
                reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value10);
            } else {
                row[x] = static_cast<uint8_t>(value10 >> 2);
            }
        };
        uint32_t seed = 17u + i;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int base = 64 + ((x + y + 24 * i) % 1536) * 876 / 1536;
                put(0, x, y, std::min(940, base + static_cast<int>((seed >> 28) & 7)));
            }
        }
        for (int y = 0; y < chromaHeight; ++y) {
            for (int x = 0; x < chromaWidth; ++x) {
                put(1, x, y, 448 + (x * 128 / chromaWidth));
                put(2, x, y, 576 - (y * 128 / chromaHeight));
            }
        }
        frame.data = std::move(data);
        frames.push_back(std::move(frame));
    }
    return frames;
}

const std::vector<RGBFrame>& framesFor(int index) {
    static std::map<int, std::vector<RGBFrame>> cache;
    auto it = cache.find(index);
    if (it == cache.end()) it = cache.emplace(index, makeFrames(kCases[index])).first;
    return it->second;
}

// The bare encoder with the options the worker's encoder sets for this software encoder.
AVCodecContext* openBare(const Case& c) {
    const AVCodec* codec = avcodec_find_encoder_by_name(c.encoder);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->coded_width = kWidth;
    ctx->coded_height = kHeight;
    ctx->framerate = av_d2q(kFps, 1000000);
    ctx->time_base = av_inv_q(ctx->framerate);
    ctx->sample_aspect_ratio = AVRational{1, 1};
    ctx->pix_fmt = c.format;
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ctx->thread_count = 0;
    if (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) {
        ctx->thread_type = FF_THREAD_FRAME;
    } else if (codec->capabilities & AV_CODEC_CAP_SLICE_THREADS) {
        ctx->thread_type = FF_THREAD_SLICE;
    }
    if (c.codec != FFmpegEncoder::ProRes) {
        ctx->gop_size = 24;
        av_opt_set(ctx->priv_data, "profile", c.profile, 0);
        av_opt_set(ctx->priv_data, "crf", std::to_string(c.crf).c_str(), 0);
        av_opt_set(ctx->priv_data, "preset", quorvex::core::SoftwareEncoderPreset(c.encoder), 0);
        if (c.codec == FFmpegEncoder::H265) {
            av_opt_set(ctx->priv_data, "x265-params", "log-level=error", 0);
        }
    } else {
        av_opt_set(ctx->priv_data, "profile", c.proresProfile, 0);
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = 2 * FF_QP2LAMBDA;
    }
    ctx->color_primaries = AVCOL_PRI_BT709;
    ctx->color_trc = AVCOL_TRC_BT709;
    ctx->colorspace = AVCOL_SPC_BT709;
    ctx->color_range = AVCOL_RANGE_MPEG;
    if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
    return ctx;
}

void drain(AVCodecContext* ctx, AVPacket* packet, int64_t& packets) {
    while (avcodec_receive_packet(ctx, packet) >= 0) {
        ++packets;
        av_packet_unref(packet);
    }
}

// One encode of kFramesPerRun frames by the bare encoder; returns frames per second, 0 on failure.
double runBare(const Case& c, const std::vector<AVFrame*>& pictures) {
    const auto start = std::chrono::steady_clock::now();
    AVCodecContext* ctx = openBare(c);
    if (ctx == nullptr) return 0.0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* send = av_frame_alloc();
    int64_t packets = 0;
    for (int i = 0; i < kFramesPerRun; ++i) {
        av_frame_ref(send, pictures[i % pictures.size()]);
        send->pts = i;
        avcodec_send_frame(ctx, send);
        av_frame_unref(send);
        drain(ctx, packet, packets);
    }
    avcodec_send_frame(ctx, nullptr);
    drain(ctx, packet, packets);
    benchmark::DoNotOptimize(packets);
    av_frame_free(&send);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return kFramesPerRun / seconds;
}

// One export of the same frames through the worker into a file; frames per second, 0 on failure.
double runWorker(const FFmpegEncoder::Settings& settings, const std::vector<RGBFrame>& frames,
                 std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    EncoderWorker worker;
    if (!worker.start(settings, 8)) {
        error = worker.getEncoderError();
        return 0.0;
    }
    for (int i = 0; i < kFramesPerRun; ++i) {
        RGBFrame frame = frames[i % frames.size()];  // shares the pixels, like a pooled buffer
        worker.pushFrame(std::move(frame), nullptr, EncoderWorker::kUnlimitedTimeout);
    }
    if (!worker.stop(true) || worker.encodedFrames != kFramesPerRun) {
        error = "worker did not finish the file: " + worker.getFatalErrorMessage();
        return 0.0;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return kFramesPerRun / seconds;
}

// Each iteration encodes the frames once bare and once through the worker, back to back, so
// both see the same machine load; the best of each is compared (interference only slows).
void BM_Encode(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const Case& c = kCases[index];
    state.SetLabel(c.encoder);
    const auto& frames = framesFor(index);
    // The bare encoder reads the very same bytes (no copy), as pictures over the frames' buffers.
    std::vector<AVFrame*> pictures;
    for (const RGBFrame& frame : frames) {
        AVFrame* picture = av_frame_alloc();
        picture->format = c.format;
        picture->width = kWidth;
        picture->height = kHeight;
        picture->buf[0] = av_buffer_create(frame.data->data(), frame.data->size(),
                                           [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
        av_image_fill_arrays(picture->data, picture->linesize, frame.data->data(), c.format,
                             kWidth, kHeight, 1);
        pictures.push_back(picture);
    }
    {
        // Only this software encoder, whatever hardware the machine has.
        auto& support = quorvex::core::GetEncoderSupportState();
        std::lock_guard<std::mutex> lock(support.mutex);
        support.probed[c.codec] = true;
        support.supported[c.codec] = {c.encoder};
    }
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench_encode_" + std::to_string(::getpid()) + "." + c.extension);
    FFmpegEncoder::Settings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.fps = kFps;
    settings.bitrate = 0;
    settings.codec = c.codec;
    settings.crf = c.crf;
    settings.profile = c.profile;
    settings.proresProfile = c.proresProfile;
    settings.outputPath = path.string();
    settings.frameCount = kFramesPerRun;

    double bestBare = 0.0;
    double bestWorker = 0.0;
    int round = 0;
    for (auto _ : state) {
        // Alternate which path goes first so neither always meets a warm or a cold machine.
        std::string error;
        double bare = 0.0;
        double worker = 0.0;
        if (round++ % 2 == 0) {
            bare = runBare(c, pictures);
            worker = runWorker(settings, frames, error);
        } else {
            worker = runWorker(settings, frames, error);
            bare = runBare(c, pictures);
        }
        if (bare <= 0.0 || worker <= 0.0) {
            state.SkipWithError(bare <= 0.0 ? "bare encoder did not open" : error.c_str());
            break;
        }
        bestBare = std::max(bestBare, bare);
        bestWorker = std::max(bestWorker, worker);
    }
    std::filesystem::remove(path);
    for (AVFrame* picture : pictures) av_frame_free(&picture);
    state.counters["bare_fps"] = bestBare;
    state.counters["worker_fps"] = bestWorker;
    state.counters["vs_bare"] = bestBare > 0.0 ? bestWorker / bestBare : 0.0;
}

}  // namespace

static void registerAll() {
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark((std::string("BM_Encode/") + kCases[i].encoder).c_str(), BM_Encode)
            ->Arg(i)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
