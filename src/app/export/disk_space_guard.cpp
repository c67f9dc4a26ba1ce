/*
 * Estimates how many bytes an export will write, compares a need with the free space of the target
 * volume and words the outcome for the user and the log. Initial estimates come from the source or
 * the picture size, the remaining-bytes ones from the output observed so far. An initial estimate
 * is 0 when its input gives no basis, and a need of 0 passes the space test whenever the volume
 * can be read.
 */
#include "app/export/disk_space_guard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/utils/logger.h"

namespace quorvex::app {

namespace fs = std::filesystem;
using quorvex::core::FFmpegEncoder;

namespace {

// Keeps probe names apart when two probes in this process read the same clock tick.
std::atomic<uint64_t> g_probeSequence{0};

std::string printf1(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

// Testing the remainder avoids the wrap that adding denominator - 1 could cause: 10 / 4 gives 3. A
// zero denominator gives 0, which covers a run with no frame observed yet.
uint64_t divideRoundingUp(uint64_t numerator, uint64_t denominator) {
    return denominator == 0 ? 0 : numerator / denominator + (numerator % denominator != 0 ? 1 : 0);
}

std::string reasonText(const std::string& label) { return label.empty() ? "unspecified" : label; }

std::string bytesWithText(uint64_t bytes) {
    return std::to_string(bytes) + " (" + FormatBytes(bytes) + ")";
}

}  // namespace

std::string FormatBytes(uint64_t bytes) {
    const double mib = static_cast<double>(bytes) / 1048576.0;
    if (mib < 1024.0) return printf1("%.2f MB", mib);
    return printf1("%.2f GB", static_cast<double>(bytes) / 1073741824.0);
}

// Adding 99 before the division rounds up: 101 bytes give 11209 / 100 = 112. The product must fit
// 64 bits.
uint64_t ScaleEstimateBytes(uint64_t bytes) { return (bytes * 110 + 99) / 100; }

// The margin goes on the average frame: 1000 bytes and 10 frames give 100, then 110, then 1100 in
// total. More frames than bytes would make that average 0.
uint64_t EstimateInitialDngTotalBytes(uint64_t sourceBytes, uint64_t frames) {
    if (sourceBytes == 0 || frames == 0 || frames > sourceBytes) return 0;
    return frames * ScaleEstimateBytes(sourceBytes / frames);
}

// The header area is taken off before the frames share the rest, and added back once. With 104096
// source bytes in 100 frames and 10 wanted, a frame is 1000 bytes, the sum 14096 and the result
// 15506.
uint64_t EstimateInitialQvxcTotalBytes(uint64_t sourceBytes, uint64_t sourceFrames, uint64_t frames) {
    constexpr uint64_t kHeaderArea = 4096;
    // A source no larger than the header stops here, or the unsigned subtraction below would wrap.
    if (sourceBytes <= kHeaderArea || sourceFrames == 0 || frames == 0) return 0;
    const uint64_t payload = divideRoundingUp(sourceBytes - kHeaderArea, sourceFrames);
    return ScaleEstimateBytes(std::min(sourceFrames, frames) * payload + kHeaderArea);
}

// A positive bitrate wins over the codec; without one, the picture size times a factor gives the
// bytes of a frame. A codec with no factor here ends at 0.
uint64_t EstimateInitialVideoTotalBytes(FFmpegEncoder::CodecType codec, int width, int height,
                                        double fps, int64_t bitrate, int crf, uint64_t frames,
                                        const std::string& proresProfile) {
    if (width <= 0 || height <= 0 || frames == 0) return 0;
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    double perFrame = 0.0;
    if (bitrate > 0) {
        // A missing rate counts as 24 and one below 1 as 1: 8000000 bit/s at 25 fps is 40000 bytes
        // a frame.
        const double rate = fps > 0.0 ? fps : 24.0;
        perFrame = static_cast<double>(bitrate) / 8.0 / std::max(rate, 1.0);
    } else if (codec == FFmpegEncoder::CodecType::ProRes) {
        perFrame = pixels * (proresProfile == "lt" ? 2.1 : 3.25) / 8.0;
    } else if (codec == FFmpegEncoder::CodecType::H264 || codec == FFmpegEncoder::CodecType::H265) {
        const bool large = width >= 3840 || height >= 2160;
        const bool medium = width >= 2000 || height >= 1080;
        double f = 0.0;
        if (codec == FFmpegEncoder::CodecType::H264) {
            f = large ? 0.05 : (medium ? 0.036 : 0.018);
        } else if (pixels >= 13000000.0) {
            // H.265 goes by pixel count first: 3840x2160 has 8294400 pixels and takes 0.027, so
            // the large factor below serves only frames under 8000000 pixels, such as 3840x1600.
            f = 0.02;
        } else if (pixels >= 8000000.0) {
            f = 0.027;
        } else {
            f = large ? 0.034 : (medium ? 0.032 : 0.015);
        }
        if (crf >= 0) {
            if (crf <= 18) f *= 1.2;
            else if (crf >= 24) f *= 0.85;
        }
        perFrame = pixels * f;
    }
    const uint64_t total = static_cast<uint64_t>(std::llround(static_cast<double>(frames) * perFrame));
    return total == 0 ? 0 : ScaleEstimateBytes(total);
}

// Takes the source's bytes for the frames used, then holds the result up with per-frame minimums.
// For 100000000 bytes in 50 frames and 10 planned, the share is 20000000, scaled 22000000, a frame
// 2200000, and 10 frames scaled again make 24200000.
uint64_t EstimateInitialLegacyDngTotalBytes(uint64_t sourceBytes, uint64_t sourceFrames,
                                            uint64_t plannedFrames, int width, int height) {
    if (sourceBytes == 0 || plannedFrames == 0) return 0;
    if (sourceFrames == 0) {
        if (plannedFrames > sourceBytes) return 0;
        return plannedFrames * ScaleEstimateBytes(sourceBytes / plannedFrames);
    }
    const uint64_t n = std::min(sourceFrames, plannedFrames);
    const uint64_t share = divideRoundingUp(sourceBytes * n, sourceFrames);
    const uint64_t scaled = ScaleEstimateBytes(share);
    // When more frames are planned than exist, the first quotient can fall below a real source
    // frame; the source average then takes over.
    uint64_t perFrame = std::max(scaled / plannedFrames, sourceBytes / sourceFrames);
    if (width > 0 && height > 0) perFrame = std::max<uint64_t>(perFrame, 1048576);
    return std::max(n * ScaleEstimateBytes(perFrame), scaled);
}

// Each frame is its packed bits rounded up to bytes plus 1 MiB: 4000x3000 at 14 bits is 21000000 +
// 1048576 bytes. The sides are widened before multiplying, since the product could overflow an
// int.
uint64_t EstimateInitialStandardDngTotalBytes(int width, int height, int bitsPerPixel,
                                              uint64_t frames) {
    if (width <= 0 || height <= 0 || frames == 0) return 0;
    const uint64_t bits = static_cast<uint64_t>(std::max(bitsPerPixel, 1));
    const uint64_t perFrame =
        (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bits + 7) / 8 + 1048576;
    return ScaleEstimateBytes(frames * perFrame);
}

// Below thresholdFrames observed frames (at least one), only the baseline and the floor count.
// After that the average can raise the estimate but not lower it: 900 bytes in 10 frames against a
// baseline of 100 still gives 100 per frame.
uint64_t EstimateRemainingBytesWithObservedThreshold(uint64_t observedBytes, uint64_t observedFrames,
                                                     uint64_t remainingFrames,
                                                     uint64_t baselinePerFrame,
                                                     uint64_t thresholdFrames,
                                                     uint64_t floorPerFrame) {
    if (remainingFrames == 0) return 0;
    if (observedFrames < std::max<uint64_t>(thresholdFrames, 1)) {
        return remainingFrames * std::max(baselinePerFrame, floorPerFrame);
    }
    const uint64_t average = divideRoundingUp(observedBytes, observedFrames);
    return remainingFrames * std::max({average, baselinePerFrame, floorPerFrame});
}

// Without a threshold the first observed frame already counts; with none, the baseline or the
// floor decides.
uint64_t EstimateRemainingBytesFromObservedProgress(uint64_t observedBytes, uint64_t observedFrames,
                                                    uint64_t remainingFrames,
                                                    uint64_t baselinePerFrame,
                                                    uint64_t floorPerFrame) {
    if (remainingFrames == 0) return 0;
    const uint64_t average = divideRoundingUp(observedBytes, observedFrames);
    return remainingFrames * std::max({average, baselinePerFrame, floorPerFrame});
}

bool ShouldRunRuntimeDiskCheck(RuntimeDiskCheckState& state, uint64_t observedBytes,
                               std::chrono::steady_clock::time_point now, uint64_t byteStep,
                               std::chrono::milliseconds interval) {
    const bool firstCheck = state.lastCheckTime == std::chrono::steady_clock::time_point::min();
    // The subtraction must not run on a first check: now minus time_point::min() would overflow.
    const bool intervalPassed = !firstCheck && now - state.lastCheckTime >= interval;
    const uint64_t growth =
        observedBytes > state.lastCheckedBytes ? observedBytes - state.lastCheckedBytes : 0;
    // A refusal leaves state alone, so growth and time add up over the skipped calls. A byteStep
    // of 0 makes every call due.
    if (!firstCheck && !intervalPassed && growth < byteStep) return false;
    state.lastCheckedBytes = observedBytes;
    state.lastCheckTime = now;
    return true;
}

// The wording is chosen by an exact match on the label, so a caller's label and these literals
// must change together; another label gets the general text.
std::string BuildLowDiskSpaceMessage(uint64_t needBytes, uint64_t availableBytes,
                                     const std::string& estimateLabel) {
    const std::string need = FormatBytes(needBytes);
    const std::string available = FormatBytes(availableBytes);
    if (estimateLabel == "sampler-first-chunk-estimate") {
        return "Export may exceed free space: need " + need + ", available " + available + ".";
    }
    if (estimateLabel == "runtime-observed-growth") {
        return "Export stopped: need about " + need + " more, available " + available + ".";
    }
    return "Not enough free space: need " + need + ", available " + available + ".";
}

std::string BuildMinimumDiskSpaceMessage(uint64_t reserveBytes, uint64_t availableBytes,
                                         const std::string& reserveLabel) {
    const std::string reserve = FormatBytes(reserveBytes);
    const std::string available = FormatBytes(availableBytes);
    if (reserveLabel == "startup-minimum-reserve") {
        return "Not enough free disk space to start export safely: available " + available +
               ", minimum reserve required before export is " + reserve + ".";
    }
    if (reserveLabel == "stalled-write-minimum-reserve") {
        return "Export stalled and the remaining free disk space dropped below the safety reserve: "
               "available " +
               available + ", required reserve " + reserve + ".";
    }
    return "Not enough free disk space to continue safely: available " + available +
           ", required reserve " + reserve + ".";
}

std::string BuildEstimateDeltaSummary(uint64_t estimateBytes, uint64_t observedBytes,
                                      const std::string& baselineLabel) {
    std::string text;
    if (!baselineLabel.empty()) text += "baseline=" + baselineLabel + " ";
    const bool negative = observedBytes < estimateBytes;
    // Sizes are unsigned, so the sign is kept apart: 1000 estimated and 900 observed give
    // deltaBytes=-100 and deltaPercent=-10.00%.
    const uint64_t magnitude = negative ? estimateBytes - observedBytes : observedBytes - estimateBytes;
    const double percent =
        estimateBytes == 0
            ? 0.0
            : (negative ? -1.0 : 1.0) * static_cast<double>(magnitude) * 100.0 /
                  static_cast<double>(estimateBytes);
    text += "deltaBytes=" + std::string(negative && magnitude != 0 ? "-" : "") +
            std::to_string(magnitude) + " (" + FormatBytes(magnitude) + ") deltaPercent=" +
            printf1("%.2f%%", percent);
    return text;
}

bool TryEnsureSpaceAvailable(const fs::path& path, uint64_t needBytes, const std::string& context,
                             const std::string& estimateLabel, std::string& message, bool* shortage) {
    if (shortage != nullptr) *shortage = false;
    std::error_code ec;
    // fs::space needs an existing path; one not created yet ends in the query failure below.
    const fs::space_info space = fs::space(path, ec);
    if (ec) {
        LogBuilder(Logger::Warning) << "EnsureSpaceAvailable: fs::space failed path=" << path.string()
                                    << " reason=" << reasonText(estimateLabel)
                                    << " error=" << ec.message()
                                    << " estimatedNeedBytes=" << bytesWithText(needBytes);
        message = "Failed to query disk space for export path: " + path.string() + " (" +
                  ec.message() + ")";
        return false;
    }
    LogBuilder(Logger::Info) << "EnsureSpaceAvailable: probe path=" << path.string()
                             << " reason=" << reasonText(estimateLabel)
                             << " estimatedNeedBytes=" << bytesWithText(needBytes)
                             << " available=" << bytesWithText(space.available)
                             << " free=" << bytesWithText(space.free)
                             << " capacity=" << bytesWithText(space.capacity);
    // An exact fit passes. Unlike free, available leaves out blocks kept for privileged processes.
    if (space.available < needBytes) {
        if (!context.empty()) {
            LogBuilder(Logger::Info) << context << " estimatedNeedBytes=" << needBytes;
        }
        LogBuilder(Logger::Warning) << "EnsureSpaceAvailable: insufficient space path="
                                    << path.string() << " reason=" << reasonText(estimateLabel)
                                    << " estimatedNeedBytes=" << needBytes
                                    << " availableBytes=" << space.available;
        message = BuildLowDiskSpaceMessage(needBytes, space.available, estimateLabel);
        if (shortage != nullptr) *shortage = true;
        return false;
    }
    message.clear();
    return true;
}

void EnsureSpaceAvailable(const fs::path& path, uint64_t needBytes, const std::string& context,
                          const std::string& estimateLabel) {
    std::string message;
    bool shortage = false;
    if (!TryEnsureSpaceAvailable(path, needBytes, context, estimateLabel, message, &shortage)) {
        // DiskSpaceShortage is itself a runtime_error, so a handler that tells them apart has to
        // catch it first; DiskCheckFailureText marks only this type.
        if (shortage) throw DiskSpaceShortage(message);
        throw std::runtime_error(message);
    }
}

bool ProbeExportDirectoryWritable(const fs::path& dir, std::string& error) {
    error.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    if (ec || !fs::is_directory(status)) {
        error = "Export folder not found or inaccessible";
        return false;
    }
    // Mode bits only rule a folder out early; whether this process may write shows when the file
    // is created.
    const fs::perms writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & writeBits) == fs::perms::none) {
        error = "Export folder is not writable";
        return false;
    }
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // The name must be new, since trunc would empty a file that already had it.
    const fs::path probe = dir / (".quorvex-write-test-" + std::to_string(ticks) + "-" +
                                  std::to_string(g_probeSequence.fetch_add(1)));
    // A stream does not say why it failed, so errno is cleared to keep an older error out of the
    // text.
    errno = 0;
    std::ofstream out(probe, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) {
        const int err = errno;
        error = "Export folder is not writable";
        if (err != 0) error += std::string(": ") + std::strerror(err);
        return false;
    }
    // Closed by hand because the destructor would hide a failed close.
    out.close();
    if (out.fail()) {
        const int err = errno;
        fs::remove(probe, ec);
        error = "Export folder write test failed";
        if (err != 0) error += std::string(": ") + std::strerror(err);
        return false;
    }
    // A probe that is already gone counts as a failure too, without a reason in the text.
    if (!fs::remove(probe, ec) || ec) {
        error = "Export folder write test cleanup failed";
        if (ec) error += ": " + ec.message();
        return false;
    }
    return true;
}

// Errors lower the sum instead of being reported: an entry that vanishes is skipped, and a listing
// that breaks off returns the total so far.
uint64_t ComputeDirectorySizeBytes(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec) || ec) return 0;
    uint64_t total = 0;
    fs::directory_iterator it(dir, ec);
    if (ec) return 0;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || entryError) continue;
        const uint64_t size = it->file_size(entryError);
        if (!entryError) total += size;
    }
    return total;
}

// Blocks the caller for at least 200 ms, and for 200 + 500 + 1000 ms plus the deletions when every
// attempt fails.
bool RemoveExportTarget(const std::string& path) {
    using namespace std::chrono_literals;
    std::this_thread::sleep_for(200ms);
    // Whether something is (or may be) left at path. A status that cannot be read is not taken
    // as proof that the output is gone.
    auto present = [&](bool& unknown) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        unknown = ec && ec != std::errc::no_such_file_or_directory;
        return unknown || fs::exists(status);
    };
    bool unknown = false;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!present(unknown)) return true;
        std::error_code ec;
        // symlink_status looks at the link itself, so a link to a folder loses only the link and
        // not the folder's content.
        if (fs::is_directory(fs::symlink_status(path, ec))) {
            fs::remove_all(path, ec);
        } else {
            fs::remove(path, ec);
        }
        // Success is judged by what is left, not by the removal's own error code.
        if (!present(unknown)) return true;
        LogBuilder(Logger::Warning) << "ExportManager: delete attempt " << attempt
                                    << " failed for " << path;
        if (attempt < 3) std::this_thread::sleep_for(attempt == 1 ? 500ms : 1000ms);
    }
    LogBuilder(Logger::Error) << "ExportManager: unable to remove export target after retries: "
                              << path;
    return false;
}

}  // namespace quorvex::app
