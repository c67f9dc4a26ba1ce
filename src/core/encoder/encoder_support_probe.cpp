// FFmpegEncoder's support probe: test-opens each candidate encoder once per process and caches
// the names that open, per codec family; optionally on a thread of its own at start-up, which an
// exit hook stops and joins.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/encoder/encoder_candidates.h"
#include "core/encoder/encoder_log_gate.h"
#include "core/encoder/encoder_support_state.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/utils/logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace quorvex::core {
namespace {

std::string joinNames(const std::vector<std::string>& names, const char* separator) {
    std::ostringstream text;
    for (std::size_t i = 0; i < names.size(); ++i) text << (i ? separator : "") << names[i];
    return text.str();
}

// The asynchronous probe's thread. Never destroyed; the exit hook asks it to stop and joins it, so
// it never runs inside an encoder library while exit tears the libraries down.
struct AsyncProbe {
    std::mutex mutex;  // guards thread
    std::thread thread;
    std::atomic<bool> stop{false};
};

AsyncProbe& asyncProbe() {
    static AsyncProbe* probe = new AsyncProbe();
    return *probe;
}

// Registered after the log gate's hook, so it runs first: the probe may still log while it ends.
// It waits for at most the test open under way, which starts no thread that outlives it.
void stopAsyncProbeAtExit() {
    AsyncProbe& probe = asyncProbe();
    probe.stop = true;
    std::lock_guard<std::mutex> lock(probe.mutex);
    if (probe.thread.joinable() && probe.thread.get_id() != std::this_thread::get_id()) {
        probe.thread.join();
    }
}

bool probeShouldStop() { return asyncProbe().stop.load() || EncoderLogGateClosed(); }

// Opens `name` at 1920 x 1080, 25 fps with the given format and options; returns the result of
// avcodec_open2, or 1 when the encoder is unknown or no context could be made. The encoder opens
// on the calling thread alone (no frame threads, no x265 pools), so nothing of it outlives the
// call, and its messages about absent hardware are logged as the expected answers they are.
int testOpen(const std::string& name, AVPixelFormat format, AVDictionary** options,
             bool* found) {
    *found = false;
    RouteFFmpegLogsToLogger();  // the test opens' own messages stay off standard error
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) return 1;
    *found = true;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) {
        av_dict_free(options);
        return 1;
    }
    ctx->width = 1920;
    ctx->height = 1080;
    ctx->coded_width = 1920;
    ctx->coded_height = 1080;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->sample_aspect_ratio = AVRational{1, 1};
    ctx->pix_fmt = format;
    ctx->thread_count = 1;
    if (name == "libx264" || name == "libx265") {
        // The quickest preset keeps the test short.
        av_dict_set(options, "preset", "ultrafast", 0);
        if (name == "libx265") av_dict_set(options, "x265-params", "log-level=error:pools=none", 0);
    }
    ExpectedEncoderFailureScope expected;
    const int ret = avcodec_open2(ctx, codec, options);
    av_dict_free(options);
    avcodec_free_context(&ctx);
    return ret;
}

void ProbeCodecTypeNow(FFmpegEncoder::CodecType codec) {
    EncoderSupportState& state = GetEncoderSupportState();
    const int family = CodecFamilyIndex(codec);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.probed[family]) return;
    }
    std::vector<std::string> passed;
    for (const std::string& name : CodecCandidates(family)) {
        if (probeShouldStop()) return;  // the process is exiting; leave the cache alone
        if (FFmpegEncoder::IsEncoderSupported(name)) passed.push_back(name);
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.probed[family] = true;
        state.supported[family] = passed;
    }
    EncoderGateLog(Logger::Info, "Probe: codec type " + std::to_string(static_cast<int>(codec)) +
                                     " supported candidates=" + joinNames(passed, ","));
}

void runAsyncProbe() {
    EncoderGateLog(Logger::Info, "Probe: async encoder support probe started");
    for (int family = 0; family < 3; ++family) {
        ProbeCodecTypeNow(static_cast<FFmpegEncoder::CodecType>(family));
    }
    static const char* const kNames[3] = {"H.264", "H.265", "ProRes"};
    for (int family = 0; family < 3; ++family) {
        if (probeShouldStop()) return;
        const auto names =
            FFmpegEncoder::GetSupportedCodecCandidates(static_cast<FFmpegEncoder::CodecType>(family));
        EncoderGateLog(Logger::Info, std::string("Probe: runtime-supported encoders ") +
                                         kNames[family] + "=" +
                                         (names.empty() ? "(none)" : joinNames(names, ",")));
    }
    GetEncoderSupportState().asyncFinished = true;
    EncoderGateLog(Logger::Info, "Probe: async encoder support probe finished");
}

}  // namespace

EncoderSupportState& GetEncoderSupportState() {
    static EncoderSupportState* state = new EncoderSupportState();
    return *state;
}

bool FFmpegEncoder::IsEncoderSupported(const std::string& name) {
    AVDictionary* options = nullptr;
    if (name.find("videotoolbox") != std::string::npos) av_dict_set(&options, "allow_sw", "1", 0);
    bool found = false;
    const int ret = testOpen(name, ProbePixelFormat(name), &options, &found);
    if (!found) {
        av_dict_free(&options);
        EncoderGateLog(Logger::Info, "Probe: Encoder lib not found: " + name);
        return false;
    }
    if (ret == 1) return false;  // no context
    if (ret < 0) {
        EncoderGateLog(Logger::Info, "Probe: Encoder " + name +
                                         " unavailable (open failed): " + errorText(ret));
        return false;
    }
    EncoderGateLog(Logger::Info, "Probe: Encoder " + name + " is available.");
    return true;
}

bool FFmpegEncoder::IsProres4444Supported(bool xq) {
    const char* profileLabel = xq ? "4444 XQ" : "4444";
    // VideoToolbox first, as on a Mac; then FFmpeg's prores_ks in planar 4:4:4.
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "profile", xq ? "xq" : "4444", 0);
        av_dict_set(&options, "allow_sw", "1", 0);
        bool found = false;
        const int ret = testOpen("prores_videotoolbox", AV_PIX_FMT_P410LE, &options, &found);
        av_dict_free(&options);
        if (found && ret != 1) {
            if (ret >= 0) {
                EncoderGateLog(Logger::Info, std::string("Probe: VideoToolbox ProRes ") +
                                                 profileLabel + " with p410le is available.");
                return true;
            }
            EncoderGateLog(Logger::Info, std::string("Probe: VideoToolbox ProRes ") +
                                             profileLabel + " with p410le unavailable: " +
                                             errorText(ret));
        }
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "profile", xq ? "4444xq" : "4444", 0);
    bool found = false;
    const int ret = testOpen("prores_ks", AV_PIX_FMT_YUV444P10LE, &options, &found);
    av_dict_free(&options);
    if (!found || ret == 1) return false;
    if (ret < 0) {
        EncoderGateLog(Logger::Info, std::string("Probe: prores_ks ProRes ") + profileLabel +
                                         " with yuv444p10le unavailable: " + errorText(ret));
        return false;
    }
    EncoderGateLog(Logger::Info, std::string("Probe: prores_ks ProRes ") + profileLabel +
                                     " with yuv444p10le is available.");
    return true;
}

std::vector<std::string> FFmpegEncoder::GetSupportedCodecCandidates(CodecType codec) {
    EncoderSupportState& state = GetEncoderSupportState();
    const int family = CodecFamilyIndex(codec);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.probed[family]) return state.supported[family];
    }
    ArmEncoderLogGate();
    ProbeCodecTypeNow(codec);
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.supported[family];
}

std::vector<std::string> FFmpegEncoder::GetCachedSupportedCodecCandidates(CodecType codec) {
    EncoderSupportState& state = GetEncoderSupportState();
    const int family = CodecFamilyIndex(codec);
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.probed[family] ? state.supported[family] : std::vector<std::string>();
}

bool FFmpegEncoder::IsCodecTypeCurrentlySupported(CodecType codec) {
    EncoderSupportState& state = GetEncoderSupportState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return !state.supported[CodecFamilyIndex(codec)].empty();
}

std::string FFmpegEncoder::GetBestSupportedCodec(CodecType codec) {
    const auto names = GetSupportedCodecCandidates(codec);
    return names.empty() ? std::string() : names.front();
}

void FFmpegEncoder::StartAsyncSupportProbe() {
    EncoderSupportState& state = GetEncoderSupportState();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.asyncStarted) return;
        state.asyncStarted = true;
    }
    ArmEncoderLogGate();
    static std::once_flag hook;
    std::call_once(hook, [] { std::atexit(stopAsyncProbeAtExit); });
    try {
        AsyncProbe& probe = asyncProbe();
        std::lock_guard<std::mutex> lock(probe.mutex);
        probe.thread = std::thread(runAsyncProbe);
    } catch (const std::system_error& e) {
        // Without a thread the families are probed on demand; say the probe is over so that
        // nobody waits for it.
        LogBuilder(Logger::Error) << "Probe: could not start the async encoder support probe: "
                                  << e.what();
        state.asyncFinished = true;
    }
}

bool FFmpegEncoder::IsSupportProbeFinished() { return GetEncoderSupportState().asyncFinished; }

}  // namespace quorvex::core
