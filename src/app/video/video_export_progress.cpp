// The writer-side view of a video export: the measured write rate, the progress point after each
// rendered frame (progress, no-write watchdog, runtime disk check) and the finishing wait in which
// the encoder drains its queue.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/export/disk_space_guard.h"
#include "app/export/output_naming.h"
#include "app/export/disk_full_error.h"
#include "app/video/video_export_watch.h"
#include "app/video/video_exporter.h"
#include "app/video/video_render_stage.h"
#include "core/encoder/encoder_worker.h"
#include "core/utils/logger.h"

namespace quorvex::app {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kNoWriteTimeout = std::chrono::seconds(90);
// Far shorter than the no-write limit, so a stalled finish gets many disk checks before it is
// given up.
constexpr auto kStallCheckInterval = std::chrono::seconds(3);
constexpr uint64_t kGiB = 1073741824ull;
constexpr const char* kNoWriteText =
    "Export stopped because no frames were written for over 90 seconds. Free disk space may be too "
    "low or the disk may be too slow.";

int wholeSeconds(Clock::time_point from) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - from).count());
}

// Prefers the measured rate: 120 of 600 frames at 24 per second leave 20 s. Without a rate it uses
// the average so far: 50 of 200 frames in 10 s leave 30 s. With no frame done there is nothing to
// divide by, so the time is unknown.
int remainingSeconds(uint64_t done, uint64_t total, double rate, int elapsed) {
    if (done >= total) return 0;
    if (rate > 0.0) return static_cast<int>(std::ceil(static_cast<double>(total - done) / rate));
    if (done == 0) return kRemainingUnknown;
    return static_cast<int>(static_cast<uint64_t>(elapsed) * (total - done) / done);
}

// The writing part appears only while the writer lags behind, as in "12/100 (Writing 8/100)".
std::string progressLabel(uint64_t done, uint64_t written, uint64_t total) {
    std::string label = std::to_string(done) + "/" + std::to_string(total);
    if (written < done) label += " (Writing " + std::to_string(written) + "/" + std::to_string(total) + ")";
    return label;
}

}  // namespace

void VideoExporter::resetActualFpsSampling() {
    fpsTimer.reset();
    // -1 marks that no sample has been taken, since 0 could be a frame count.
    lastSampledFrames = -1;
    actualFps = 0.0;
}

// Measures the rate between two samples: 48 more frames after 2000 ms give 24.0. The first call
// with frames only sets the starting point, and until a new sample is due the last rate is
// returned.
double VideoExporter::sampleActualFps(uint64_t frames, bool force, Clock::time_point now) {
    // The timer does not start before the first frame is written, so the encoder's start-up time
    // stays out of the rate.
    if (frames == 0) return actualFps;
    if (!fpsTimer) {
        fpsTimer = now;
        lastSampledFrames = static_cast<int64_t>(frames);
        return actualFps;
    }
    if (lastSampledFrames < 0) {
        lastSampledFrames = static_cast<int64_t>(frames);
        return actualFps;
    }
    // Returns without moving the timer, so time spent waiting for the writer counts in the next
    // sample and lowers the rate.
    if (static_cast<int64_t>(frames) <= lastSampledFrames) return actualFps;
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *fpsTimer).count();
    // force skips the two-second minimum but not the need for elapsed time, which is the divisor.
    if ((force || elapsed >= 2000) && elapsed > 0) {
        actualFps = static_cast<double>(static_cast<int64_t>(frames) - lastSampledFrames) * 1000.0 /
                    static_cast<double>(elapsed);
        LogBuilder(Logger::Info) << "EXPORT_ACTUAL_FPS: " << actualFps;
        fpsTimer = now;
        lastSampledFrames = static_cast<int64_t>(frames);
    }
    return actualFps;
}

// Moves every start time forward by the length of the pause, so later differences come out as if
// it had not happened.
void VideoExporter::leavePauseOut(VideoExportWatch& watch, Clock::duration pausedFor) {
    watch.fileStart += pausedFor;
    watch.exportStart += pausedFor;
    watch.lastProgressTime += pausedFor;
    // Without this shift a pause of 90 seconds or more would look like a writer that has stopped,
    // and the watchdog would fail the export.
    watch.lastWriteTime += pausedFor;
    // The rate's sample would otherwise take the pause for a slow disk, and the estimate after a
    // resume would grow by as much as the pause is long.
    if (fpsTimer) *fpsTimer += pausedFor;
}

// Called after rendered frame n, counted from 0. Returns false when the export must stop, with the
// reason already stored through watch.fail; true also covers the calls that are skipped as too
// frequent.
bool VideoExporter::progressPoint(VideoExportWatch& watch, uint64_t n) {
    const auto now = Clock::now();
    const bool last = n + 1 == watch.total;
    // Goes on for the last frame, for every fifth one, or once a second has passed, so slow
    // renders still report and still reach the watchdog.
    if (!last && n % 5 != 0 && now - watch.lastProgressTime < std::chrono::seconds(1)) return true;
    watch.lastProgressTime = now;

    const int64_t written = worker->writtenPackets();
    // Only a count above the highest seen so far resets the watchdog; frames that are encoded but
    // not written do not.
    if (written > watch.lastWritten) {
        watch.lastWritten = written;
        watch.lastWriteTime = now;
    } else if (now - watch.lastWriteTime >= kNoWriteTimeout) {
        watch.fail(kNoWriteText);
        worker->stop(false);
        return false;
    }
    const uint64_t total = watch.total;
    const int64_t encoded = worker->encodedFrames.load();
    // Takes whichever of encoded and decoded is further on, capped at the total. The inner max
    // stops a negative count from wrapping to a huge unsigned number.
    const uint64_t done = std::min<uint64_t>(
        std::max<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(encoded, 0)), watch.decoded), total);
    const uint64_t w = static_cast<uint64_t>(std::clamp<int64_t>(written, 0, static_cast<int64_t>(total)));
    // The rate follows written packets, so the remaining time reflects the disk as well as the
    // encoder; the last frame forces a sample.
    const double rate = sampleActualFps(w, last);

    if (*watch.fileProgress) {
        const int elapsed = wholeSeconds(watch.fileStart);
        const int remaining = remainingSeconds(w, total, rate, elapsed);
        // Stops at 99 even for the last frame, because packets may still wait to be written. The
        // max with the earlier value keeps the bar from moving back.
        int percent = total == 0 ? 0 : static_cast<int>(std::min<uint64_t>(done * 100 / total, 99));
        percent = std::max(percent, watch.filePercent);
        watch.filePercent = percent;
        (*watch.fileProgress)(percent, progressLabel(done, w, total), elapsed, remaining);
    }
    if (*watch.overallProgress) {
        // Time left for the whole run counts written frames, while the percentage below counts
        // rendered or encoded ones: 300 frames from earlier files plus 100 done out of 1000 give
        // 40.
        const uint64_t W = watch.doneFramesBefore + w;
        const int elapsed = wholeSeconds(watch.exportStart);
        const int remaining = W >= watch.totalAllFrames ? 0 : remainingSeconds(W, watch.totalAllFrames, rate, elapsed);
        int percent = 0;
        if (watch.totalAllFrames > 0) {
            const uint64_t reached = std::min(watch.doneFramesBefore + done, watch.totalAllFrames);
            percent = static_cast<int>(std::min<uint64_t>(reached * 100 / watch.totalAllFrames, 99));
        }
        percent = std::max(percent, watch.runPercent);
        watch.runPercent = percent;
        (*watch.overallProgress)(percent, watch.fileIndex, elapsed, remaining);
    }

    if (w > 0) {
        std::error_code ec;
        const std::string& path = watch.partialPath;
        // The error_code forms make a missing or unreadable file skip this check instead of
        // throwing.
        if (fs::exists(path, ec)) {
            const uint64_t size = fs::file_size(path, ec);
            if (!ec && size > 0) {
                const uint64_t m = std::min(w, total);
                const uint64_t r = total - m;
                uint64_t baseline = 0, scaled = 0;
                if (total > 0) {
                    // Takes 1 GiB off the planned need and spreads the rest over the frames,
                    // rounded up: 3 GiB for 1000 frames gives 2147484 bytes each. A need of 1 GiB
                    // or less gives a baseline of 0.
                    const uint64_t projected = watch.diskNeed >= kGiB ? watch.diskNeed - kGiB : 0;
                    baseline = projected == 0 ? 0 : (projected + total - 1) / total;
                    scaled = ScaleEstimateBytes(baseline);
                }
                // The 8 passed here should stay equal to the one in the log line below, which
                // names the source of the estimate by it.
                const uint64_t need = EstimateRemainingBytesWithObservedThreshold(size, m, r, baseline, 8, scaled);
                // The need is worked out on each pass that gets this far, but the space query runs
                // only when this agrees, given 128 MiB and 5 seconds as limits; diskState carries
                // over between calls.
                if (ShouldRunRuntimeDiskCheck(watch.diskState, size, now, 134217728, std::chrono::milliseconds(5000))) {
                    LogBuilder(Logger::Info)
                        << "VideoExporter: runtime disk check triggered exportTag=" << BuildExportLogTag(path)
                        << " writtenFrames=" << w << " estimateSource=" << (m >= 8 ? "observed" : "startup-baseline")
                        << " observedBytes=" << size << " (" << FormatBytes(size) << ")"
                        << " remainingNeedBytes=" << need << " (" << FormatBytes(need) << ")";
                    try {
                        // Signals too little space by throwing; the catch turns that into a stored
                        // failure and a false return, so the render loop sees one way of stopping.
                        EnsureSpaceAvailable(watch.context->outDir, need, "VideoExporter runtime disk check",
                                             "runtime-observed-growth");
                    } catch (const std::exception& e) {
                        watch.fail(DiskCheckFailureText(e));
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// Polls the worker about ten times a second until it has drained, the user cancels, or a check
// fails. Timeouts and disk failures are stored in watch, but a fatal encoder error is thrown, so
// the caller has to handle both.
void VideoExporter::finishingWait(VideoExportWatch& watch) {
    Logger::log(Logger::Info, "VideoExporter: rendering finished, waiting for encoder to finish writing...");
    std::string reason = "written_complete";
    auto stallStart = Clock::now();
    // Starting at -1 makes the first pass count as a change, which starts the stall clock there.
    int64_t lastEncoded = -1, lastSeenWritten = -1;
    const VideoExportContext& context = *watch.context;
    const uint64_t total = watch.total;
    while (!IsFlagSet(context.cancel)) {
        const int64_t encoded = worker->encodedFrames.load();
        const int64_t written = worker->writtenPackets();
        const int64_t inFlight = worker->inFlight.load();
        const uint64_t queued = worker->queuedFrames();
        const auto now = Clock::now();
        // Continues the watchdog of progressPoint with the same fields, so time without a write at
        // the end of rendering already counts towards the 90 seconds.
        if (written > watch.lastWritten) {
            watch.lastWritten = written;
            watch.lastWriteTime = now;
        } else if (now - watch.lastWriteTime >= kNoWriteTimeout) {
            watch.fail(kNoWriteText);
            worker->stop(false);
            reason = "no_write_progress_timeout";
            break;
        }
        // Compared with the frames pushed, not with the total: a run that handed over fewer frames
        // than planned could never reach the total and would sit here until the timeout. The queue
        // and the frames in flight must be empty as well.
        if (encoded >= static_cast<int64_t>(watch.pushed()) && queued == 0 && inFlight == 0) {
            reason = "encoder_drained";
            break;
        }
        // Tested after the drained case, so an error is thrown only while work is still
        // outstanding.
        if (worker->fatal.load()) {
            throw std::runtime_error(watch.encoderFailure(worker->getFatalErrorMessage(), worker->getFatalErrorCode()));
        }
        // Progress in either encoding or writing resets this clock, whereas the 90-second watchdog
        // looks at writing alone.
        if (encoded != lastEncoded || written != lastSeenWritten) {
            lastEncoded = encoded;
            lastSeenWritten = written;
            stallStart = now;
        } else if (now - stallStart >= kStallCheckInterval) {
            LogBuilder(Logger::Warning) << "VideoExporter: write progress stalled. encoded=" << encoded
                                        << " written=" << written << " queued=" << queued
                                        << " inflight=" << inFlight << " expected=" << watch.pushed()
                                        << " file=" << context.item.filePath;
            try {
                // Asks for a flat 1 GiB rather than an estimate of what remains: the question is
                // whether a full disk explains the stall.
                EnsureSpaceAvailable(context.outDir, kGiB, "VideoExporter stalled write disk check",
                                     "stalled-write-minimum-reserve");
            } catch (const std::exception& e) {
                watch.fail(DiskCheckFailureText(e));
                reason = "disk_check_failed";
                break;
            }
            // Starts a new interval, so the warning and the disk query repeat every 3 seconds and
            // not on each pass.
            stallStart = now;
        }
        const uint64_t w = static_cast<uint64_t>(std::clamp<int64_t>(written, 0, static_cast<int64_t>(total)));
        sampleActualFps(w, true);
        // Rendering is over, so the file's bar goes straight to 99 and stays there while the label
        // shows the writer catching up.
        watch.filePercent = std::max(watch.filePercent, 99);
        if (*watch.fileProgress) {
            const uint64_t done = std::min<uint64_t>(total, watch.pushed());
            (*watch.fileProgress)(watch.filePercent, progressLabel(done, w, total), wholeSeconds(watch.fileStart),
                                  kRemainingFinalizing);
        }
        if (*watch.overallProgress && watch.totalAllFrames > 0) {
            // Counts written frames, where progressPoint used the further of encoded and decoded.
            // The result can start lower, and the max with runPercent hides that drop.
            const uint64_t reached = std::min(w + watch.doneFramesBefore, watch.totalAllFrames);
            int percent = static_cast<int>(std::min<uint64_t>(reached * 100 / watch.totalAllFrames, 99));
            percent = std::max(percent, watch.runPercent);
            watch.runPercent = percent;
            (*watch.overallProgress)(percent, watch.fileIndex, wholeSeconds(watch.exportStart), kRemainingFinalizing);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (IsFlagSet(context.cancel)) break;
    }
    const int64_t written = worker->writtenPackets();
    LogBuilder(Logger::Info) << "VideoExporter: finalizing wait exit reason=" << reason
                             << " file=" << context.item.fileName << " encoded=" << worker->encodedFrames.load()
                             << " inflight=" << worker->inFlight.load() << " written=" << written
                             << " queued=" << worker->queuedFrames() << " expected=" << total;
    // Takes in packets written since the last pass, so the stored rate covers the end of the file.
    sampleActualFps(static_cast<uint64_t>(std::clamp<int64_t>(written, 0, static_cast<int64_t>(total))), true);
}

}  // namespace quorvex::app
