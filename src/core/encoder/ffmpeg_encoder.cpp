// FFmpegEncoder: construction, open (encoder choice and codec options), format queries and
// cleanup.
#include "core/encoder/ffmpeg_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "core/encoder/encoder_candidates.h"
#include "core/encoder/encoder_log_gate.h"
#include "core/encoder/frame_layout.h"
#include "core/encoder/frame_rate_rational.h"
#include "core/encoder/video_quality_model.h"
#include "core/utils/logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace quorvex::core {
namespace {

#ifdef __APPLE__
// Returned by open before an encoder is tried, when IsProres4444Supported refuses the profile. The
// text stands alone, unlike the reasons below, which follow another sentence.
constexpr const char* kProres4444Unavailable =
    "ProRes 4444 export is unavailable: this Mac's Apple VideoToolbox encoder does not support "
    "the requested 10-bit 4:4:4 profile.";
// The reason texts start with a space because open appends them straight after the full stop of
// "Could not start ... at WxH.".
constexpr const char* kProres4444Reason =
    " The selected ProRes 4444 profile is unavailable on this machine's VideoToolbox encoder; "
    "choose a ProRes 422 profile or export on a supported machine.";
#else
// No Mac here: the texts name what this machine actually tried.
constexpr const char* kProres4444Unavailable =
    "ProRes 4444 export is unavailable: no encoder on this machine supports the requested 10-bit "
    "4:4:4 profile.";
constexpr const char* kProres4444Reason =
    " The selected ProRes 4444 profile is unavailable on this machine's encoders; choose a ProRes "
    "422 profile or export on a supported machine.";
#endif
constexpr const char* kHardwareReason =
    " No available encoder accepted the selected settings; check GPU drivers or try another "
    "codec/export size.";
// When only software encoders were tried there is no GPU driver to blame.
constexpr const char* kSoftwareReason =
    " No available encoder accepted the selected settings; try another codec/export size.";
constexpr const char* kResolutionReason =
    " The current encoder does not support this resolution; choose another codec or reduce the "
    "export size.";

// Case-sensitive substring test. openCandidate uses it to pick the encoder family from an FFmpeg
// name: "hevc_nvenc" contains "nvenc".
bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

const char* codecDisplayName(int codec) {
    switch (codec) {
        case FFmpegEncoder::H264: return "H.264";
        case FFmpegEncoder::H265: return "H.265";
        case FFmpegEncoder::ProRes: return "ProRes";
        default: return "selected codec";
    }
}

}  // namespace

FFmpegEncoder::FFmpegEncoder() = default;

FFmpegEncoder::~FFmpegEncoder() {
    // The owner closes first; a writer still running here would end the process when its
    // thread object is destroyed, so it is stopped (dropping its packets) instead.
    if (writerThread.joinable()) {
        fastClosing = true;
        flushWriter(true);
    }
    // Has to come after the writer has stopped, since cleanup frees the muxer context the writer
    // works on.
    cleanup();
}

// Returns a copy made under the lock, so the caller's text stays intact if another thread records
// a new error.
std::string FFmpegEncoder::getLastError() const {
    std::lock_guard<std::mutex> lock(errorMutex);
    return lastError;
}

// Text and code are read under separate locks. A caller that needs a matching pair should read
// both at a point where no new failure can arrive in between.
int FFmpegEncoder::getLastErrorCode() const {
    std::lock_guard<std::mutex> lock(errorMutex);
    return lastErrorCode;
}

std::string FFmpegEncoder::errorText(int averror) {
    char buffer[128] = {};
    av_strerror(averror, buffer, sizeof(buffer) - 1);
    return buffer;
}

// Turns an FFmpeg result back into an errno, or 0 when it does not hold one. With ENOSPC as 28,
// AVERROR(ENOSPC) is -28 and gives 28; AVERROR_EOF is -541478725, below -4095, and gives 0. Zero
// and positive results also give 0.
int FFmpegEncoder::SystemErrorOf(int averror) {
    // FFmpeg's own errors are tags far beyond any errno.
    constexpr int kLargestErrno = 4095;
    return averror < 0 && averror >= -kLargestErrno ? AVUNERROR(averror) : 0;
}

// Stores text and code under one lock, so a new text is not paired with the code of an earlier
// failure.
void FFmpegEncoder::setLastError(const std::string& text, int code) {
    std::lock_guard<std::mutex> lock(errorMutex);
    lastError = text;
    lastErrorCode = code;
}

// Returns false in every case, so a caller can record, log and leave with one "return fail(...)".
// The lock taken in setLastError is released before the logging starts.
bool FFmpegEncoder::fail(const std::string& text, int code) {
    setLastError(text, code);
    LogBuilder(Logger::Error) << text;
    return false;
}

// Undoes a failed open on disk. The file is closed first, because Windows refuses to delete a file
// that is still open. A path that existed before open is left in place, as createdOutputFile is
// then false. The error_code overload keeps a failed delete from throwing over the error already
// recorded.
void FFmpegEncoder::removeCreatedOutput() {
    if (formatContext != nullptr && !(formatContext->oformat->flags & AVFMT_NOFILE) &&
        formatContext->pb != nullptr) {
        avio_closep(&formatContext->pb);
    }
    if (createdOutputFile) {
        std::error_code ec;
        std::filesystem::remove(settings.outputPath, ec);
        createdOutputFile = false;
    }
}

// Frees what open built and leaves each pointer null, so it can run on a half-opened encoder or
// twice in a row. It writes no trailer and deletes no file.
void FFmpegEncoder::cleanup() {
    if (swsContext != nullptr) {
        sws_freeContext(swsContext);
        swsContext = nullptr;
    }
    av_frame_free(&frame);
    avcodec_free_context(&codecContext);
    if (formatContext != nullptr) {
        // avformat_free_context does not close the I/O context, so it is closed here first.
        // Formats flagged AVFMT_NOFILE handle their own I/O and are skipped.
        if (!(formatContext->oformat->flags & AVFMT_NOFILE) && formatContext->pb != nullptr) {
            avio_closep(&formatContext->pb);
        }
        avformat_free_context(formatContext);
        formatContext = nullptr;
    }
    // The stream belongs to formatContext and went with it; this just drops the dangling pointer.
    stream = nullptr;
}

// Sets up and opens one encoder by name. On success codecContext takes ownership of the context;
// on failure the context is freed and the caller moves to the next name. `stream` must already
// exist, because its time base is written here. `tried` collects encoders that were found but
// refused the settings, not names this FFmpeg build lacks.
bool FFmpegEncoder::openCandidate(const std::string& name, bool prores4444,
                                  std::vector<std::string>& tried) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) return false;

    const int codecType = settings.codec;
    const bool h26x = codecType == H264 || codecType == H265;
    const bool hardware = IsHardwareEncoderName(name);
    const bool mediaFoundation = IsMediaFoundationName(name);

    ctx->codec_id = codec->id;
    ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    ctx->width = settings.width;
    ctx->height = settings.height;
    // Zero, negative and NaN rates all fail the comparison and become 24. The same value then
    // feeds the time base, the keyframe distance and the bitrate model.
    const double fps = settings.fps > 0.0 ? settings.fps : 24.0;
    const AVRational rate = FrameRateRational(fps);
    // One tick lasts one frame: a rate of 30000/1001 gives a time base of 1001/30000.
    ctx->time_base = av_inv_q(rate);
    if (!mediaFoundation) {
        ctx->coded_width = settings.width;
        ctx->coded_height = settings.height;
        ctx->framerate = rate;
        ctx->sample_aspect_ratio = AVRational{1, 1};
        stream->sample_aspect_ratio = ctx->sample_aspect_ratio;
    }
    // A refused H.264 or H.265 profile is just a warning, and the encoder goes on with its own
    // choice. The H.265 pixel format below still follows settings.profile.
    if (!settings.profile.empty() && h26x) {
        if (av_opt_set(ctx->priv_data, "profile", settings.profile.c_str(), 0) < 0) {
            LogBuilder(Logger::Warning) << "FFmpegEncoder: unable to set profile="
                                        << settings.profile << " on " << name;
        }
    }
    // This is a request to the muxer. avformat_write_header may replace it, so packet timestamps
    // must be rescaled to the value the stream holds after the header.
    stream->time_base = ctx->time_base;
    if (h26x) {
        // About one keyframe per second: 29.97 fps gives 30. Below 0.5 fps rounding gives 0, which
        // would mean intra-only, so the floor is 1.
        ctx->gop_size = std::max(1L, std::lround(fps));
        // A B-frame refers to a later frame, which a single-frame export does not have. H.265 on
        // VideoToolbox also runs without them, whatever the length.
        if (settings.frameCount == 1 || (codecType == H265 && contains(name, "videotoolbox"))) {
            ctx->max_b_frames = 0;
        }
    }

    if (codecType == H265) {
        // An explicit profile outranks force8Bit: force8Bit with "main10" still gives 10 bits, and
        // "main" gives 8 bits without it. Other profile texts leave force8Bit in charge.
        bool eightBit = settings.force8Bit;
        if (settings.profile == "main") eightBit = true;
        if (settings.profile == "main10") eightBit = false;
        if (eightBit) {
            ctx->pix_fmt = hardware ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
        } else {
            // Both formats hold 10 bits but place them differently: P010LE uses the high bits of
            // each 16-bit word, YUV420P10LE the low bits. isMSBAligned reports which one was
            // chosen.
            ctx->pix_fmt = hardware ? AV_PIX_FMT_P010LE : AV_PIX_FMT_YUV420P10LE;
        }
    } else if (codecType == ProRes) {
        // The 4444 profiles get full chroma resolution, the others 4:2:2. These formats have no
        // alpha plane, so transparency is not carried.
        if (prores4444) {
            ctx->pix_fmt = hardware ? AV_PIX_FMT_P410LE : AV_PIX_FMT_YUV444P10LE;
        } else {
            ctx->pix_fmt = hardware ? AV_PIX_FMT_P210LE : AV_PIX_FMT_YUV422P10LE;
        }
    } else {
        ctx->pix_fmt = hardware ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    }

    const int crf = settings.crf;
    // A negative crf means a plain target bitrate. From zero up, crf drives quality, in a way that
    // depends on the encoder family.
    if (crf < 0) {
        ctx->bit_rate = settings.bitrate;
    } else if (mediaFoundation && h26x) {
        // Here crf is not passed to the encoder: the model turns it, with codec, size and frame
        // rate, into a target bitrate. VideoToolbox takes the same route below.
        ctx->bit_rate =
            QualityModelBitrate(codecType, settings.width, settings.height, fps, crf);
        LogBuilder() << "FFmpegEncoder: Media Foundation bitrate=" << ctx->bit_rate
                     << " crfHint=" << crf;
    } else if (contains(name, "videotoolbox") && h26x) {
        ctx->bit_rate =
            QualityModelBitrate(codecType, settings.width, settings.height, fps, crf);
        LogBuilder() << "FFmpegEncoder: VideoToolbox bitrate=" << ctx->bit_rate
                     << " crfHint=" << crf;
    } else if (hardware && h26x) {
        // Replaces the default target bitrate that avcodec_alloc_context3 fills in, so none goes
        // along with a crf on this path.
        ctx->bit_rate = 0;
    } else {
        // Meant for encoders with a "crf" option, such as libx264 and libx265. ProRes with a crf
        // of 0 or more also lands here; prores_ks has no such option, so the call fails without
        // effect and its result is ignored.
        av_opt_set(ctx->priv_data, "crf", std::to_string(crf).c_str(), 0);
    }

    // Containers such as MP4 keep the parameter sets in their header instead of the packets. The
    // flag has to be set before avcodec_open2, which then fills the extradata that open copies to
    // the stream.
    if (formatContext->oformat->flags & AVFMT_GLOBALHEADER) {
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    if (hardware) {
        // A refused option is logged and skipped, so an FFmpeg build without it can still use the
        // encoder. Options must be set before avcodec_open2.
        auto option = [&](const char* key, const std::string& value) {
            const int ret = av_opt_set(ctx->priv_data, key, value.c_str(), 0);
            if (ret < 0) {
                LogBuilder() << "FFmpegEncoder: opt " << key << " not applied (" << ret << ")";
            }
        };
        if (crf >= 0 && h26x) {
            if (contains(name, "nvenc")) {
                option("rc", "vbr");
                option("cq", std::to_string(crf));
                option("spatial_aq", "1");
                option("aq-strength", "8");
                option("tune", "hq");
                option("multipass", "fullres");
                if (codecType == H265 && settings.frameCount == 1) {
                    option("forced-idr", "1");
                    option("repeat-headers", "1");
                    option("aud", "1");
                }
                LogBuilder() << "FFmpegEncoder: NVENC quality mode cq=" << crf;
            } else if (contains(name, "qsv")) {
                option("rc_mode", "icq");
                option("global_quality", std::to_string(crf));
                LogBuilder() << "FFmpegEncoder: QSV quality mode global_quality=" << crf;
            }
        }
        if (contains(name, "videotoolbox")) {
            // Comes after the general profile setting and so overrides it. 3840x2160 keeps the
            // requested profile; 5120x2880 is forced to "high".
            if (codecType == H264 && (settings.width > 4096 || settings.height > 2304)) {
                av_opt_set(ctx->priv_data, "profile", "high", 0);
                LogBuilder() << "FFmpegEncoder: forcing profile=high for >4K H.264 width="
                             << settings.width << " height=" << settings.height;
            }
            // Lets VideoToolbox fall back to Apple's software encoder, so this candidate can open
            // without hardware support. `hardware` follows the name and stays true, and so do the
            // pixel formats chosen from it.
            av_opt_set(ctx->priv_data, "allow_sw", "1", 0);
        }
        if (contains(name, "nvenc")) {
            // Set outside the crf block, so preset and lookahead apply to plain bitrate exports
            // too.
            av_opt_set(ctx->priv_data, "preset", "p6", 0);
            av_opt_set_int(ctx->priv_data, "rc-lookahead", 32, 0);
        }
    }

    if (codecType == ProRes && !settings.proresProfile.empty()) {
        const std::string& key = settings.proresProfile;
        // VideoToolbox calls 4444 XQ "xq"; prores_ks keeps the key's own name.
        std::string value = key;
        if (key == "4444xq" && contains(name, "videotoolbox")) value = "xq";
        const int ret = av_opt_set(ctx->priv_data, "profile", value.c_str(), 0);
        // Unlike an H.264 or H.265 profile, a refused ProRes profile rules the encoder out: going
        // on would produce a different ProRes flavour from the one selected.
        if (ret < 0) {
            tried.push_back(name);
            LogBuilder(Logger::Warning) << "Failed to set ProRes profile " << value << " on "
                                        << name << ": " << ret;
            avcodec_free_context(&ctx);
            return false;
        }
        LogBuilder() << "FFmpegEncoder: applying ProRes profile=" << value
                     << " encoder=" << name;
    }

    if (!hardware) {
        // Zero lets FFmpeg choose the thread count. Frame threading is preferred over slices; it
        // holds back several frames, which come out when the encoder is flushed at the end.
        ctx->thread_count = 0;
        if (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) {
            ctx->thread_type = FF_THREAD_FRAME;
        } else if (codec->capabilities & AV_CODEC_CAP_SLICE_THREADS) {
            ctx->thread_type = FF_THREAD_SLICE;
        }
        if (const char* preset = SoftwareEncoderPreset(name)) {
            av_opt_set(ctx->priv_data, "preset", preset, 0);
            LogBuilder() << "FFmpegEncoder: " << name << " preset=" << preset;
        }
        if (contains(name, "libx265")) {
            // x265 prints its banner and statistics to stderr itself; errors are enough.
            av_opt_set(ctx->priv_data, "x265-params", "log-level=error", 0);
        }
        if (name == "prores_ks") {
            if (ctx->thread_type == FF_THREAD_FRAME) {
                // Bytes of one unpadded picture, so pix_fmt must be set by now. 1920x1080 in
                // YUV422P10LE takes 4147200 for luma and as much again for both chroma planes,
                // 8294400 in total. Frame threads each hold whole pictures, so the thread count
                // depends on this size as well as on the CPU count.
                const int64_t picture = av_image_get_buffer_size(ctx->pix_fmt, ctx->width, ctx->height, 1);
                ctx->thread_count = ProResFrameThreads(picture, av_cpu_count());
                LogBuilder() << "FFmpegEncoder: prores_ks frame threads=" << ctx->thread_count;
            }
            const int quantiser = ProResQuantiser(settings.proresProfile);
            // Switches prores_ks to a fixed quantiser in place of a bitrate target. global_quality
            // is in lambda units, with FF_QP2LAMBDA equal to 118: a quantiser of 4 is passed as
            // 472.
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            ctx->global_quality = quantiser * FF_QP2LAMBDA;
            LogBuilder() << "FFmpegEncoder: prores_ks quantiser=" << quantiser;
        }
    }

    // These are labels, not a conversion: the frames delivered must already be BT.709 in limited
    // range, or players will show wrong colours. open copies the values to the stream and the
    // frame.
    ctx->color_primaries = AVCOL_PRI_BT709;
    ctx->color_trc = AVCOL_TRC_BT709;
    ctx->colorspace = AVCOL_SPC_BT709;
    ctx->color_range = AVCOL_RANGE_MPEG;

    const int ret = avcodec_open2(ctx, codec, nullptr);
    if (ret < 0) {
        tried.push_back(name);
        LogBuilder(Logger::Warning) << "Failed to open codec " << name
                                    << ", trying fallback. Error: " << ret;
        avcodec_free_context(&ctx);
        return false;
    }
    // From here cleanup owns the context, and open sees the non-null pointer as success.
    codecContext = ctx;
    return true;
}

// Builds the export in a fixed order: muxer, encoder, file, header, frame, writer thread. The
// output path is not touched until an encoder has opened, so an unsupported codec or size leaves
// an existing file as it was. After a failure the remaining objects wait for the next open or the
// destructor to free them.
bool FFmpegEncoder::open(const Settings& requested) {
    if (writerThread.joinable()) {
        // Opened again without a close: abandon the earlier file rather than free the muxer
        // under its running writer.
        fastClosing = true;
        flushWriter(true);
    }
    cleanup();
    settings = requested;
    frameCounter = 0;
    writtenPackets = 0;
    dropPending = false;
    fastClosing = false;
    createdOutputFile = false;
    RouteFFmpegLogsToLogger();

    // "file:" makes the path a file whatever it looks like: protocol prefixes such as "pipe:" or
    // "tcp:" in a name are never honoured, and nothing a muxer opens may use another protocol.
    const std::string url = "file:" + settings.outputPath;
    // containerPath lets the muxer differ from the output name's extension: "clip.mp4" selects MP4
    // even when outputPath ends in ".part". When it is empty, outputPath decides.
    const AVOutputFormat* container =
        settings.containerPath.empty()
            ? nullptr
            : av_guess_format(nullptr, settings.containerPath.c_str(), nullptr);
    // An unknown containerPath has to be caught here. Passing its null on would make FFmpeg guess
    // from the output name instead.
    if ((!settings.containerPath.empty() && container == nullptr) ||
        avformat_alloc_output_context2(&formatContext, container, nullptr, url.c_str()) < 0 ||
        formatContext == nullptr) {
        formatContext = nullptr;
        return fail("Could not derive output format from extension.");
    }
    // The context frees this string with FFmpeg's allocator, so it must be an av_strdup copy and
    // not a literal.
    formatContext->protocol_whitelist = av_strdup("file");

    const bool prores4444 = settings.codec == ProRes &&
                            (settings.proresProfile == "4444" || settings.proresProfile == "4444xq");
    std::vector<std::string> candidates;
    if (prores4444) {
        if (!IsProres4444Supported(settings.proresProfile == "4444xq")) {
            return fail(kProres4444Unavailable);
        }
        candidates = Prores4444Candidates();
    } else {
        candidates = GetSupportedCodecCandidates(settings.codec);
    }
    if (candidates.empty()) {
        if (settings.codec == ProRes) {
            return fail(
                "ProRes export is unavailable: no allowed/available encoder candidate "
                "(hardware-only policy or unsupported runtime).");
        }
        return fail("No supported encoder candidates available for selected codec type.");
    }
    {
        std::ostringstream names;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            names << (i ? "," : "") << candidates[i];
        }
        LogBuilder() << "FFmpegEncoder: codec candidates (filtered): " << names.str();
    }

    stream = avformat_new_stream(formatContext, nullptr);
    if (stream == nullptr) return fail("Could not allocate stream.");
    stream->id = static_cast<int>(formatContext->nb_streams) - 1;

    std::vector<std::string> tried;
    std::string opened;
    // The list is in order of preference, and the first encoder that opens wins.
    for (const std::string& name : candidates) {
        if (openCandidate(name, prores4444, tried)) {
            opened = name;
            break;
        }
    }
    // The cases run from specific to general: 4444 first, then size, then hardware or software.
    // H.265 at 7680x4320 gets the size reason, while 4096 on both sides does not reach the limit.
    // If no name was found in this build, `tried` is empty and the software text is used.
    if (codecContext == nullptr) {
        std::string reason;
        const int codec = settings.codec;
        bool hardwareTried = false;
        for (const auto& name : tried) hardwareTried = hardwareTried || IsHardwareEncoderName(name);
        if (prores4444) {
            reason = kProres4444Reason;
        } else if ((codec == H264 || codec == H265) &&
                   (settings.width >= 4097 || settings.height >= 4097)) {
            reason = kResolutionReason;
        } else {
            reason = hardwareTried ? kHardwareReason : kSoftwareReason;
        }
        std::ostringstream text;
        text << "Could not start " << codecDisplayName(codec) << " export at " << settings.width
             << "x" << settings.height << "." << reason;
        if (!tried.empty()) {
            text << " Tried: ";
            for (std::size_t i = 0; i < tried.size(); ++i) text << (i ? ", " : "") << tried[i];
            text << ".";
        }
        return fail(text.str());
    }

    LogBuilder() << "Successfully opened video codec: " << opened;
    openedEncoderName = opened;
    const char* formatName = av_get_pix_fmt_name(codecContext->pix_fmt);
    LogBuilder() << "Opened codec pixel format: " << (formatName ? formatName : "none");

    // Must follow avcodec_open2, which fills the extradata copied here. It also overwrites the
    // whole codecpar, so the colour fields and the tag are set afterwards.
    if (avcodec_parameters_from_context(stream->codecpar, codecContext) < 0) {
        return fail("Could not copy codec params to stream.");
    }
    stream->codecpar->color_range = codecContext->color_range;
    stream->codecpar->color_primaries = codecContext->color_primaries;
    stream->codecpar->color_trc = codecContext->color_trc;
    LogBuilder() << "Stream codecpar color: range=" << stream->codecpar->color_range
                 << " primaries=" << stream->codecpar->color_primaries
                 << " trc=" << stream->codecpar->color_trc
                 << " ctx_colorspace=" << codecContext->colorspace;
    // Apple players expect "hvc1", which says the parameter sets are in the container's header,
    // and may refuse a file tagged "hev1".
    if (settings.codec == H265) stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');

    if (!(formatContext->oformat->flags & AVFMT_NOFILE)) {
        std::error_code ec;
        // Asked before avio_open, which creates the file. symlink_status does not follow links, so
        // even a dangling link counts as existing and is not deleted after a failure.
        const bool existed = std::filesystem::exists(
            std::filesystem::symlink_status(settings.outputPath, ec));
        // The system's reason goes with each file error, and its code, which tells a full disk.
        if (const int ret = avio_open(&formatContext->pb, url.c_str(), AVIO_FLAG_WRITE); ret < 0) {
            return fail("Could not open output file: " + errorText(ret), ret);
        }
        createdOutputFile = !existed;
    }

    // An empty title is left out, while artist and comment are set as given, even when empty.
    if (!settings.title.empty()) {
        av_dict_set(&formatContext->metadata, "title", settings.title.c_str(), 0);
    }
    av_dict_set(&formatContext->metadata, "artist", settings.artist.c_str(), 0);
    av_dict_set(&formatContext->metadata, "comment", settings.comment.c_str(), 0);
    // Runs on this thread before the writer starts, so the muxer needs no locking here.
    if (const int ret = avformat_write_header(formatContext, nullptr); ret < 0) {
        fail("Could not write header: " + errorText(ret), ret);
        removeCreatedOutput();
        return false;
    }

    frame = av_frame_alloc();
    if (frame == nullptr) {
        fail("Could not allocate frame.");
        removeCreatedOutput();
        return false;
    }
    frame->format = codecContext->pix_fmt;
    frame->width = settings.width;
    frame->height = settings.height;
    frame->color_range = codecContext->color_range;
    frame->color_primaries = codecContext->color_primaries;
    frame->color_trc = codecContext->color_trc;
    frame->colorspace = codecContext->colorspace;
    // Format and size must be set before this call, which derives the planes from them. Alignment
    // 1 asks for rows without padding: 1920 pixels in P010LE give linesize[0] = 3840.
    if (av_frame_get_buffer(frame, 1) < 0) {
        setLastError("Could not allocate frame data.");
        removeCreatedOutput();
        return false;
    }
    LogBuilder() << "YUV frame allocated: linesize[0]=" << frame->linesize[0]
                 << " linesize[1]=" << frame->linesize[1] << " width=" << settings.width;

    // Flags, error and counters are reset before the thread exists, because writerLoop may read
    // them at once. The thread starts as the last step, so the failure returns above have no
    // thread to join.
    writerRunning = true;
    writerFailed = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        writerError.clear();
        writerErrorCode = 0;
    }
    pendingPackets = 0;
    pendingBytes = 0;
    writerThread = std::thread(&FFmpegEncoder::writerLoop, this);
    return true;
}

// Layout of the frames the encoder expects, known once open has picked a candidate. Without an
// open encoder it answers NV12.
int FFmpegEncoder::getNegotiatedFormat() const {
    if (codecContext == nullptr) return kRGBFrameNV12;
    return LayoutCodeOfPixelFormat(codecContext->pix_fmt);
}

// Tells whoever fills the frames where 10-bit samples sit in their 16-bit words. In P010 a value
// of 940 is stored as 940 << 6 = 60160; in YUV420P10LE it stays 940. 8-bit formats give false.
bool FFmpegEncoder::isMSBAligned() const {
    if (codecContext == nullptr) return false;
    switch (codecContext->pix_fmt) {
        case AV_PIX_FMT_P010LE:
        case AV_PIX_FMT_P010BE:
        case AV_PIX_FMT_P210LE:
        case AV_PIX_FMT_P210BE:
        case AV_PIX_FMT_P410LE:
        case AV_PIX_FMT_P410BE: return true;
        default: return false;
    }
}

// Takes the depth of the first component, luma in the formats chosen here: 10 for P010LE, 8 for
// NV12. The answer is 8 when no encoder is open.
int FFmpegEncoder::getBitDepth() const {
    if (codecContext == nullptr) return 8;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(codecContext->pix_fmt);
    return descriptor != nullptr ? descriptor->comp[0].depth : 8;
}

}  // namespace quorvex::core
