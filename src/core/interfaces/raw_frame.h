// One decoded frame: a plane of 16-bit Bayer samples in shared buffers plus its sensor metadata.
// Frames are cheap to copy and queue: copies share the sample buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvex::core {

struct ServoFrameCorrection;
struct PreviewMosaic;

// Colour of the top-left 2x2 cell, read row by row.
enum class BayerPattern : int32_t { RGGB = 0, BGGR = 1, GRBG = 2, GBRG = 3, Unknown = 4 };

// "RGGB", "BGGR", "GRBG", "GBRG"; anything else is Unknown.
BayerPattern bayerPatternFromText(const std::string& text);

struct ImageMetadata {
    float blackLevel[4] = {32.0f, 32.0f, 32.0f, 32.0f};
    float whiteLevel = 1023.0f;
    float wbGains[4] = {1.0f, 2.7840884f, 1.9632865f, 1.0f};
    BayerPattern bayerPattern = BayerPattern::Unknown;
    uint32_t colorTemperature = 6500;
    float tint = 0.0f;
    int32_t bitDepth = 10;
    int32_t iso = 0;
};

using SampleBuffer = std::vector<uint16_t>;

struct RawFrame {
    // The samples to develop (row-major, height rows of stride samples); may be a corrected copy.
    std::shared_ptr<SampleBuffer> data;
    // The decoder's own buffer behind this frame; keeps the uncorrected plane alive.
    std::shared_ptr<SampleBuffer> sourceData;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    int64_t timestampUs = 0;
    int64_t frameIndex = 0;
    ImageMetadata metadata;
    // GPU servo sidecar; set only by the player's RAW post-processing step.
    std::shared_ptr<const ServoFrameCorrection> servoCorrection;
    // CPU-corrected copy made beside the sidecar when the GPU pass asks for one.
    std::shared_ptr<SampleBuffer> cpuCorrectedData;
    // The preview's reduced mosaic of `data` (core/isp/preview_mosaic.h); set only by the player.
    std::shared_ptr<const PreviewMosaic> previewMosaic;
    // Post-processing generation under which data was produced; 0 when none has seen it.
    uint64_t postProcessGeneration = 0;

    RawFrame() = default;
    RawFrame(const RawFrame&) = default;
    RawFrame& operator=(const RawFrame&) = default;
    RawFrame(RawFrame&&) noexcept = default;
    RawFrame& operator=(RawFrame&&) noexcept = default;
};

// Presentation time of a frame: index x 1e6 / fps in double precision, truncated; 0 when fps <= 0.
int64_t frameTimestampUs(int64_t frameIndex, double fps);

}  // namespace quorvex::core
