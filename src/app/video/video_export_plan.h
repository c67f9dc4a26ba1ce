// The arithmetic of a video export that needs no GPU or file: which source frame each output
// frame shows (speed-up and reverse), the encoder's input queue size, the read-back layout for
// the encoder's negotiated pixel format, and the text of a short export.
#pragma once

#include <cstdint>
#include <string>

#include "core/encoder/ffmpeg_encoder.h"

namespace quorvex::app {

struct VideoFramePlan {
    int64_t startFrame = 0;
    uint64_t sourceCount = 1;   // N, at least 1
    double speed = 1.0;         // clamped to 1..16
    bool reverse = false;
    uint64_t outputCount = 1;   // M = ceil(N / speed), at least 1

    // The source frame output frame n (0..M-1) shows.
    int64_t sourceFrame(uint64_t n) const;
};

VideoFramePlan BuildVideoFramePlan(int64_t startFrame, uint64_t frameCount, double speedFactor,
                                   bool reverse);

// Bytes of one frame the encoder takes, by codec and size.
uint64_t EstimateEncoderInputFrameBytes(const quorvex::core::FFmpegEncoder::Settings& settings);
// Frames the encoder worker may queue: 64 up to 4K, fewer (at most 512 MiB) for larger frames.
uint64_t ComputeEncoderQueueCapacity(const quorvex::core::FFmpegEncoder::Settings& settings);
// The queue an export opens its worker with: ComputeEncoderQueueCapacity, within
// kEncoderQueueMemory and at least one frame. A longer queue only holds memory: the read-back
// waits for room whenever the encoder is the slower side, and the encoder's own threads already
// hold the frames they code.
inline constexpr uint64_t kEncoderQueueMemory = uint64_t{64} << 20;
uint64_t ExportEncoderQueueCapacity(const quorvex::core::FFmpegEncoder::Settings& settings);

// The GPU YUV layout and bit depth the read-back produces for an encoder's negotiated format.
struct ReadbackLayout {
    int yuvFormat = 0;
    int bitDepth = 8;
};
ReadbackLayout ReadbackLayoutForNegotiatedFormat(int negotiatedFormat, bool hasEncoder);

// Why fewer frames than planned reached the encoder.
std::string BuildIncompleteExportMessage(const std::string& sourcePath, uint64_t handed,
                                         uint64_t expected);

}  // namespace quorvex::app
