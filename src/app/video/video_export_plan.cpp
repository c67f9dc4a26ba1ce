/*
 * Works out the numbers a video export runs on. BuildVideoFramePlan fixes the frame counts once,
 * and sourceFrame then maps each output frame by itself, so frames can be asked for in any order.
 * The queue sizes build on one another: bytes per frame lead to a general capacity, which the
 * export's own memory limit then cuts down.
 */
#include "app/video/video_export_plan.h"

#include <algorithm>
#include <cmath>

#include "core/decoder/source_type.h"

namespace quorvex::app {

using quorvex::core::FFmpegEncoder;

// 100 source frames at speed 3 give ceil(33.3) = 34 output frames, so the tail of the clip is
// still shown.
VideoFramePlan BuildVideoFramePlan(int64_t startFrame, uint64_t frameCount, double speedFactor,
                                   bool reverse) {
    VideoFramePlan plan;
    plan.startFrame = startFrame;
    plan.speed = speedFactor >= 1.0 ? std::min(speedFactor, 16.0) : 1.0;  // NaN counts as 1
    plan.reverse = reverse;
    // At least one frame, because sourceFrame subtracts 1 from this unsigned count and 0 would
    // wrap round.
    plan.sourceCount = std::max<uint64_t>(frameCount, 1);
    const auto m = static_cast<uint64_t>(std::ceil(static_cast<double>(plan.sourceCount) / plan.speed));
    plan.outputCount = std::max<uint64_t>(m, 1);
    return plan;
}

int64_t VideoFramePlan::sourceFrame(uint64_t n) const {
    const uint64_t last = sourceCount - 1;
    const auto step = static_cast<uint64_t>(std::floor(static_cast<double>(n) * speed));
    // Holds the last frame when n runs past the plan. With 100 frames at speed 3, output 33 shows
    // offset 99, or offset 0 in reverse.
    const uint64_t k = std::min(step, last);
    return startFrame + static_cast<int64_t>(reverse ? last - k : k);
}

uint64_t EstimateEncoderInputFrameBytes(const FFmpegEncoder::Settings& settings) {
    const uint64_t pixels = uint64_t(std::max(settings.width, 1)) * uint64_t(std::max(settings.height, 1));
    switch (static_cast<int32_t>(settings.codec)) {
        case FFmpegEncoder::H264:
            // One and a half bytes per pixel, rounded up: 1920x1080 takes 3110400 bytes.
            return (pixels * 3 + 1) / 2;
        case FFmpegEncoder::H265:
            return settings.force8Bit ? (pixels * 3 + 1) / 2 : pixels * 3;
        case FFmpegEncoder::ProRes:
            if (settings.proresProfile == "4444" || settings.proresProfile == "4444xq") return pixels * 6;
            return pixels * 4;
        default:
            return pixels * 4;
    }
}

uint64_t ComputeEncoderQueueCapacity(const FFmpegEncoder::Settings& settings) {
    const int32_t codec = static_cast<int32_t>(settings.codec);
    const bool prores4444 = settings.proresProfile == "4444" || settings.proresProfile == "4444xq";
    if ((codec == FFmpegEncoder::ProRes && !prores4444) ||
        (codec != FFmpegEncoder::H264 && codec != FFmpegEncoder::H265 && codec != FFmpegEncoder::ProRes)) {
        return 64;
    }
    const uint64_t pixels = uint64_t(std::max(settings.width, 1)) * uint64_t(std::max(settings.height, 1));
    // 8294400 is 3840 x 2160; the side limits also send long, thin frames to the memory rule
    // below.
    if (settings.width <= 4096 && settings.height <= 4096 && pixels <= 8294400) return 64;
    const uint64_t bytes = EstimateEncoderInputFrameBytes(settings);
    if (bytes == 0) return 64;
    // Above 256 MiB a frame the division below would give 1 or 0, so two is returned instead. An
    // H.265 frame of 8192x4320 at 3 bytes per pixel takes 106168320 bytes, which gives 5.
    if (bytes > 268435456) return 2;
    return std::min<uint64_t>(24, 536870912 / bytes);
}

uint64_t ExportEncoderQueueCapacity(const FFmpegEncoder::Settings& settings) {
    const uint64_t bytes = std::max<uint64_t>(1, EstimateEncoderInputFrameBytes(settings));
    // For 1080p H.264 this is 67108864 / 3110400 = 21 frames. A frame larger than 64 MiB divides
    // to 0, and the outer max keeps a queue of one.
    return std::max<uint64_t>(1, std::min(ComputeEncoderQueueCapacity(settings), kEncoderQueueMemory / bytes));
}

ReadbackLayout ReadbackLayoutForNegotiatedFormat(int negotiatedFormat, bool hasEncoder) {
    if (!hasEncoder) return {0, 8};
    switch (negotiatedFormat) {
        case 2: return {0, 8};
        case 3: return {1, 8};
        case 4: return {4, 10};
        case 5: return {2, 10};
        case 6: return {3, 10};
        case 7: return {5, 10};
        // The software encoders' planar 10-bit layouts (4:2:0 and 4:4:4).
        case 8: return {6, 10};
        case 9: return {7, 10};
        // A format without a case is read back in layout 0 at 10 bits, unlike the 8 bits used when
        // there is no encoder.
        default: return {0, 10};
    }
}

std::string BuildIncompleteExportMessage(const std::string& sourcePath, uint64_t handed,
                                         uint64_t expected) {
    // The counts are given only while the path still passes as a supported source; otherwise the
    // source itself is named as the cause.
    if (quorvex::core::IsSupportedSourcePath(sourcePath)) {
        return "Decode failed before reaching target frame count (" + std::to_string(handed) + "/" +
               std::to_string(expected) + ")";
    }
    return "Source file became unavailable during export";
}

}  // namespace quorvex::app
