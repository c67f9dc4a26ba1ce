// Disk checks shared by the export run and the exporters: size estimates, the free-space test
// with its user messages, the pacing of runtime checks, the write probe, folder sizes, removal
// of incomplete output and byte formatting.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/encoder/ffmpeg_encoder.h"

namespace quorvex::app {

struct RuntimeDiskCheckState {
    uint64_t lastCheckedBytes = 0;
    std::chrono::steady_clock::time_point lastCheckTime = std::chrono::steady_clock::time_point::min();
};

// "%.2f MB" below 1024 MiB, else "%.2f GB".
std::string FormatBytes(uint64_t bytes);
// The 10 % safety margin, rounded up.
uint64_t ScaleEstimateBytes(uint64_t bytes);

uint64_t EstimateInitialDngTotalBytes(uint64_t sourceBytes, uint64_t frames);
uint64_t EstimateInitialQvxcTotalBytes(uint64_t sourceBytes, uint64_t sourceFrames, uint64_t frames);
uint64_t EstimateInitialVideoTotalBytes(quorvex::core::FFmpegEncoder::CodecType codec, int width,
                                        int height, double fps, int64_t bitrate, int crf,
                                        uint64_t frames, const std::string& proresProfile);
uint64_t EstimateInitialLegacyDngTotalBytes(uint64_t sourceBytes, uint64_t sourceFrames,
                                            uint64_t plannedFrames, int width, int height);
uint64_t EstimateInitialStandardDngTotalBytes(int width, int height, int bitsPerPixel,
                                              uint64_t frames);
uint64_t EstimateRemainingBytesWithObservedThreshold(uint64_t observedBytes, uint64_t observedFrames,
                                                     uint64_t remainingFrames,
                                                     uint64_t baselinePerFrame,
                                                     uint64_t thresholdFrames,
                                                     uint64_t floorPerFrame);
uint64_t EstimateRemainingBytesFromObservedProgress(uint64_t observedBytes, uint64_t observedFrames,
                                                    uint64_t remainingFrames,
                                                    uint64_t baselinePerFrame,
                                                    uint64_t floorPerFrame);

// Whether an exporter should test the free space now; records the check in state when it should.
bool ShouldRunRuntimeDiskCheck(RuntimeDiskCheckState& state, uint64_t observedBytes,
                               std::chrono::steady_clock::time_point now, uint64_t byteStep,
                               std::chrono::milliseconds interval);

// A free-space check that measured less room than needed (not one whose query failed).
class DiskSpaceShortage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the space available to this process on the volume of path covers needBytes. On
// false, `shortage` (when given) says whether the space was measured short rather than unknown.
bool TryEnsureSpaceAvailable(const std::filesystem::path& path, uint64_t needBytes,
                             const std::string& context, const std::string& estimateLabel,
                             std::string& message, bool* shortage = nullptr);
// The same test; throws DiskSpaceShortage with the user message when the space is short and
// std::runtime_error when it cannot be read.
void EnsureSpaceAvailable(const std::filesystem::path& path, uint64_t needBytes,
                          const std::string& context, const std::string& estimateLabel);

std::string BuildLowDiskSpaceMessage(uint64_t needBytes, uint64_t availableBytes,
                                     const std::string& estimateLabel);
std::string BuildMinimumDiskSpaceMessage(uint64_t reserveBytes, uint64_t availableBytes,
                                         const std::string& reserveLabel);
std::string BuildEstimateDeltaSummary(uint64_t estimateBytes, uint64_t observedBytes,
                                      const std::string& baselineLabel);

// Whether a file can be created and removed in dir; leaves nothing behind.
bool ProbeExportDirectoryWritable(const std::filesystem::path& dir, std::string& error);
// Sum of the regular files directly inside dir (links followed); 0 when dir is not a folder.
uint64_t ComputeDirectorySizeBytes(const std::filesystem::path& dir);
// Deletes an incomplete output with retries; true when nothing is left at path.
bool RemoveExportTarget(const std::string& path);

}  // namespace quorvex::app
