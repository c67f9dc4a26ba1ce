/*
 * Exports a range of a clip as numbered DNG files in a temporary folder that gets its final name
 * only when complete. One thread decodes, corrects and renders the preview for each frame in
 * order, then hands the packed samples to an asynchronous task that writes, checks and renames one
 * file. A small queue of futures limits how many frames are held at once, and collecting them
 * yields the written count and the first error. A cancel counts only until the last frame is
 * taken. After the queue is drained the manifest is written and the folder published; any other
 * ending lets the folder's destructor remove it.
 */
#include "app/dng/dng_exporter.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "app/dng/dng_crop_patch.h"
#include "app/dng/dng_header_builder.h"
#include "app/dng/dng_preview_renderer.h"
#include "app/dng/dng_tile_check.h"
#include "app/dng/quorvex_dng_writer.h"
#include "app/export/disk_full_error.h"
#include "app/export/disk_space_guard.h"
#include "app/export/export_output_file.h"
#include "app/export/output_naming.h"
#include "core/decoder/decoder.h"
#include "core/decoder/decoder_factory.h"
#include "core/decoder/source_type.h"
#include "core/interfaces/sample_buffer_pool.h"
#include "core/raw/bad_pixel_reference.h"
#include "core/utils/env.h"
#include "core/utils/logger.h"
#include "core/utils/path_utils.h"
#include "core/utils/thread_policy.h"

namespace quorvex::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorvex::core::RawFrame;

// Compared once against the free space, before the first frame; later shortages show up as write
// errors.
constexpr uint64_t kMinimumReserveBytes = 1073741824;  // 1 GiB
constexpr int kPreviewQuality = 7;

// What a writer task hands back through its future. It starts as not ok, so a task that ended in
// an exception counts as failed without further steps.
struct DngWriteResult {
    uint64_t frameIndex = 0;
    bool ok = false;
    std::string error;
};

int wholeSecondsSince(Clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

// The name carries the frame's number in the source clip, not its position in the exported range.
std::string buildDngFramePath(const std::string& outputDir, const ExportItem& item, uint64_t frame) {
    return (quorvex::core::PathUtils::utf8ToPath(outputDir) / BuildDngFrameFileName(item, frame)).string();
}

// A full disk (told by the failing call's errno, never by the words, which may hold paths)
// stops the rest of the run.
void markFullDisk(std::string& error, int systemError) {
    if (IsDiskFullErrno(systemError)) error = MarkDiskError(error);
}

// Removes a file this task wrote; appends the reason when the removal fails.
void removeFailedOutput(const std::string& path, std::string& error, const char* what) {
    // The error_code form does not throw, and a file that is already absent is no error, so the
    // first failure's text is kept and at most extended.
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) error += std::string("; failed to remove ") + what + " output: " + ec.message();
}

// The frame is written, patched and checked under a temporary name; only a file that passed
// every step gets its final name.
DngWriteResult writeDngFrame(CINEMADNG_HEADER header, uint16_t blackLevel,
                             std::shared_ptr<std::vector<uint16_t>> samples,
                             DngPreviewBuffer preview, std::string path, uint64_t frame) {
    // This runs on its own thread, so header, samples, preview and path are held by value or
    // shared ownership. The request below only points into them, which holds because they live
    // until this function returns.
    DngWriteResult result;
    result.frameIndex = frame;
    if (!samples || samples->empty()) {
        result.error = "Decoded RAW frame is empty";
        return result;
    }
    DngWriteRequest request;
    request.header = &header;
    request.blackLevelOverride = blackLevel;
    request.raw = samples->data();
    request.sampleCount = samples->size();
    request.compress = true;
    if (preview.pixels) {
        request.preview = preview.pixels->data();
        request.previewBytes = preview.pixels->size();
        request.previewWidth = preview.width;
        request.previewHeight = preview.height;
        // Three bytes per pixel with no row padding; widened first so the product is computed in
        // size_t.
        request.previewStride = size_t{preview.width} * 3;
    }
    request.previewQuality = kPreviewQuality;
    const std::string temp = ExportTemporaryPath(path);
    const DngWriteStatus status = QuorvexDngWriter::Write(request, temp);
    if (!status.ok) {
        result.error = status.error.empty() ? "Failed to save DNG frame" : status.error;
        markFullDisk(result.error, status.systemError);
        return result;
    }
    std::string error;
    // The patch rewrites the first IFD only. With an embedded preview that directory describes the
    // preview and the raw image sits in a SubIFD, so only files without one are patched here.
    if (!preview.pixels) {
        const DngCropMetadata crop{header.width, header.height, header.cropWidth, header.cropHeight};
        if (!PatchDngCropMetadata(temp, crop, error)) {
            result.error = error.empty() ? "Failed to patch DNG crop metadata" : error;
            removeFailedOutput(temp, result.error, "incomplete");
            return result;
        }
    }
    // Comes after the patch, so the check reads the file in the form it will be published.
    if (!ValidateDngTilePayloads(temp, error)) {
        result.error = error.empty() ? "DNG tile integrity validation failed" : error;
        removeFailedOutput(temp, result.error, "corrupt");
        LogBuilder(Logger::Error) << "DNG tile integrity validation failed frame=" << frame << " path=" << path
                                  << " error=" << result.error;
        return result;
    }
    int publishError = 0;
    if (!PublishExportFile(temp, path, error, &publishError)) {
        result.error = error;
        markFullDisk(result.error, publishError);
        return result;
    }
    result.ok = true;
    return result;
}

// The manifest completes the sequence: without it the folder never gets its final name.
bool WriteDngManifest(const DngExportContext& context, const DngExportResult& result,
                      const std::string& folder, std::string& failure, int& systemError) {
    const fs::path path = quorvex::core::PathUtils::utf8ToPath(folder) / "manifest.txt";
    // The range in the manifest includes its last frame: start 100 with 24 frames gives 100-123.
    // An empty range names its start alone, as the subtraction would put the end before it.
    const int64_t last = context.frameCount == 0
                             ? context.startFrame
                             : context.startFrame + static_cast<int64_t>(context.frameCount) - 1;
    std::ostringstream text;
    text << "QUORVEX Ruru - DNG sequence export manifest\n"
         << "source: " << context.item.fileName << "\n"
         << "frames: " << result.framesWritten << "\n"
         << "expected: " << context.frameCount << "\n"
         << "range: " << context.startFrame << "-" << last << "\n"
         << "format: CinemaDNG\n";
    std::string error;
    if (!WriteNewExportFile(path.string(), text.str(), error, &systemError)) {
        failure = "DNG export: unable to write completion manifest at " + path.string() + ": " + error;
        return false;
    }
    return true;
}

// The folder the sequence is built in, beside its final name: removed with everything in it
// unless it was given its final name, or it holds the whole sequence (the name could not be
// given: it stays under its temporary name, for the user to take).
class SequenceFolder {
public:
    ~SequenceFolder() {
        // An empty path means that no folder was created, so there is nothing to remove. Errors
        // are only logged, since a destructor must not throw while another error may be on its way
        // out.
        if (path_.empty() || published_ || whole_) return;
        std::error_code ec;
        fs::remove_all(quorvex::core::PathUtils::utf8ToPath(path_), ec);
        if (ec) LogBuilder(Logger::Warning) << "DngExporter: could not remove " << path_ << ": " << ec.message();
    }
    bool create(const std::string& finalPath, std::string& error, int& systemError) {
        path_ = CreateExportTemporaryFolder(finalPath, error, &systemError);
        return !path_.empty();
    }
    // Called once every frame and the manifest are in the folder.
    bool publish(const std::string& finalPath, std::string& publishedPath, std::string& error, int& systemError) {
        // Set before the attempt, so that a failed rename does not make the destructor delete a
        // complete sequence.
        whole_ = true;
        published_ = PublishExportOutput(path_, finalPath, publishedPath, error, &systemError);
        if (!published_) LogBuilder(Logger::Warning) << "DngExporter: " << error;
        return published_;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool published_ = false;
    bool whole_ = false;
};

// Neutral development settings for the preview, with only tint and white balance taken from the
// frame. Values outside the accepted ranges are replaced, not clamped: 5600 K stays 5600, while 0
// or 1500 K becomes 6500. The finite test keeps a NaN or infinite tint out.
quorvex::core::ISPParams previewParameters(const RawFrame& frame) {
    quorvex::core::ISPParams p;
    p.exposure = 0.0f;
    p.lightness = 0.0f;
    p.contrast = 0.0f;
    p.saturation = 0.0f;
    p.gamma = 2.2f;
    const float tint = frame.metadata.tint;
    p.tint = std::isfinite(tint) && std::fabs(tint) <= 16.0f ? tint : 0.0f;
    const uint32_t kelvin = frame.metadata.colorTemperature;
    p.whiteBalance = kelvin >= 2000 && kelvin <= 11000 ? static_cast<int32_t>(kelvin) : 6500;
    p.programSelector = 0;
    return p;
}

// Closes the decoder on every way out of the export, exceptions included. It holds a plain
// pointer, so it must be declared after the owning shared_ptr and is thereby destroyed before it.
// The early close clears the pointer, so the destructor does not close a second time.
class DecoderCloser {
public:
    explicit DecoderCloser(quorvex::core::Decoder* decoder) : decoder_(decoder) {}
    ~DecoderCloser() {
        if (decoder_) decoder_->close();
    }
    void closeNow() {
        if (decoder_) decoder_->close();
        decoder_ = nullptr;
    }

private:
    quorvex::core::Decoder* decoder_;
};

}  // namespace

unsigned DngExporter::InFlightLimit(unsigned hardwareThreads) {
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1; 2 stays 2 and
    // 16 becomes 4. Each frame in flight holds its samples and perhaps a preview, so the cap also
    // bounds memory.
    return std::min(std::max(hardwareThreads, 1u), 4u);
}

DngExportResult DngExporter::run(const DngExportContext& context, int fileIndex,
                                 const FileProgressCallback& fileProgress,
                                 const OverallProgressCallback& overallProgress, uint64_t doneFramesBefore,
                                 uint64_t totalAllFrames, Clock::time_point exportStart) {
    quorvex::core::setThreadPolicyMode(quorvex::core::ThreadPolicyMode::Export);
    DngExportResult result;
    result.expectedFrames = context.frameCount;
    // Records the failure and returns a copy of the result, so set-up steps can return it
    // directly. Inside the frame loop the copy is dropped and a break follows, so that running
    // tasks are still collected.
    auto failWith = [&result](std::string text) {
        result.failed = true;
        result.error = std::move(text);
        return result;
    };
    // Set once the last frame is taken: from then on no cancel undoes the sequence.
    bool committed = false;
    // Between two set-up steps: a cancel that came meanwhile stops the job before step.
    auto cancelledBefore = [&](const char* step) {
        if (committed || !CancelledBeforeStep(context, "DngExporter", step)) return false;
        result.cancelled = true;
        return true;
    };

    const std::string& source = context.item.filePath;
    if (!quorvex::core::IsSupportedSourcePath(source)) return failWith("Source file became unavailable during export");
    std::shared_ptr<quorvex::core::Decoder> decoder = quorvex::core::CreateDecoderForSource(source);
    if (!decoder || !decoder->open(source)) return failWith("Failed to open source for DNG export");
    DecoderCloser closer(decoder.get());

    std::optional<CINEMADNG_HEADER> clipHeader;
    // Only this decoder family offers a clip header. For other sources it stays empty, the black
    // level passed on is 0, and the DNG header is built from the frame alone.
    if (auto* qvxc = dynamic_cast<quorvex::core::QvxcDecoderBase*>(decoder.get())) clipHeader = qvxc->getHeader();
    // The clip's black level as its decoder reads it, also where the header byte cannot hold it.
    const uint16_t blackLevel =
        clipHeader ? static_cast<uint16_t>(clipHeader->effectiveBlackLevel()) : 0;

    const auto sourceFrames = static_cast<int64_t>(decoder->getFrameCount());
    // The order of the tests matters: once the start is known to lie inside the clip, the
    // subtraction is positive and cannot wrap, whereas start plus count could. With 100 source
    // frames and start 90, at most 10 are accepted. Refusing a zero count also keeps the
    // percentage divisions below defined.
    if (context.frameCount == 0 || context.startFrame < 0 || context.startFrame >= sourceFrames ||
        context.frameCount > static_cast<uint64_t>(sourceFrames - context.startFrame))
        return failWith("Invalid DNG export range");
    // The only seek; from here frames are taken strictly in sequence, so each loop pass must
    // decode exactly one.
    if (!decoder->seek(context.startFrame)) return failWith("Failed to seek source for DNG export");
    if (cancelledBefore("making the sequence folder")) return result;

    // Declared before the queue of futures, so it is destroyed after it. A future from std::async
    // waits for its task when destroyed, so the folder is not removed while a task still writes
    // into it.
    SequenceFolder folder;
    std::string folderError;
    int folderErrno = 0;
    if (!folder.create(context.outputDir, folderError, folderErrno)) {
        markFullDisk(folderError, folderErrno);
        return failWith(folderError);
    }
    if (cancelledBefore("checking the free space")) return result;
    try {
        EnsureSpaceAvailable(quorvex::core::PathUtils::utf8ToPath(folder.path()), kMinimumReserveBytes,
                             "low disk space", "startup-minimum-reserve");
    } catch (const std::exception& e) {
        // Only a measured shortage is a full disk; a query that failed is this job's failure.
        return failWith(DiskCheckFailureText(e));
    }

    const bool previews = quorvex::core::getenv_int("QUORVEX_DNG_VADO_PREVIEW", 1) != 0;
    LogBuilder(Logger::Info) << "DngExporter: embedded Ruru sRGB preview=" << (previews ? "enabled" : "disabled");

    const unsigned limit = InFlightLimit(std::thread::hardware_concurrency());
    const Clock::time_point t0 = Clock::now();
    uint64_t k = 0;
    std::unique_ptr<VadoDngPreviewRenderer> renderer;
    std::deque<std::future<DngWriteResult>> inFlight;
    std::string firstError;

    // Takes one finished task (the oldest when none has finished); false when it failed.
    auto collectOne = [&]() -> bool {
        // Looks for a finished task anywhere in the queue, so one slow frame does not hold up the
        // others. Files may therefore be counted out of order, which does no harm because each
        // carries its own number.
        if (inFlight.empty()) return true;
        auto chosen = inFlight.begin();
        bool ready = false;
        for (auto it = inFlight.begin(); it != inFlight.end(); ++it) {
            if (it->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                chosen = it;
                ready = true;
                break;
            }
        }
        if (!ready) chosen->wait();
        // Moved out before the erase, which destroys the queue's element and invalidates the
        // iterator.
        std::future<DngWriteResult> future = std::move(*chosen);
        inFlight.erase(chosen);
        DngWriteResult written;
        try {
            // get() rethrows what the task threw. It is turned into an ordinary failure here so
            // that the remaining tasks can still be collected.
            written = future.get();
        } catch (const std::exception& e) {
            written.error = std::string("DNG writer task exception: ") + e.what();
        } catch (...) {
            written.error = "DNG writer task exception: unknown error";
        }
        if (written.ok) {
            ++result.framesWritten;
            return true;
        }
        result.failed = true;
        // Only the first failure collected is kept, since later ones often follow from it; the
        // others still mark the result as failed.
        if (firstError.empty()) firstError = written.error.empty() ? "Failed to save DNG frame" : written.error;
        return false;
    };

    auto reportProgress = [&]() {
        const uint64_t w = result.framesWritten;
        const int e = wholeSecondsSince(t0);
        // Assumes the average pace so far: 30 of 120 frames in 10 seconds leaves 90 * 10 / 30 = 30
        // seconds. Without a written frame there is no pace to divide by, so the time is unknown.
        const int remaining = w == 0 ? kRemainingUnknown : static_cast<int>((context.frameCount - w) * e / w);
        if (fileProgress)
            fileProgress(static_cast<int>(w * 100 / context.frameCount),
                         std::to_string(w) + "/" + std::to_string(context.frameCount), e, remaining);
        if (totalAllFrames != 0 && overallProgress) {
            const uint64_t d = doneFramesBefore + w;
            const int e2 = wholeSecondsSince(exportStart);
            // The same estimate over all files of the run, using the overall start time. The clamp
            // keeps the unsigned difference from wrapping if more frames are done than were
            // announced.
            const int remaining2 = d == 0 ? kRemainingUnknown : static_cast<int>((totalAllFrames - std::min(d, totalAllFrames)) * e2 / d);
            overallProgress(static_cast<int>(d * 100 / totalAllFrames), fileIndex, e2, remaining2);
        }
    };

    try {
        for (;;) {
            if (IsFlagSet(context.cancel)) {
                result.cancelled = true;
                break;
            }
            if (WaitWhilePaused(context.cancel, context.paused, context.pauseMutex, context.pauseCv) ==
                PauseWaitOutcome::Unavailable) {
                result.failed = true;
                result.error = "DNG export pause synchronization is unavailable";
            }
            // Also ends the loop on a failed pause wait; breaking here rather than returning
            // leaves the started tasks to the drain after the loop.
            if (result.failed) break;
            if (IsFlagSet(context.cancel)) continue;  // acted on at the top
            // The last frame: no cancel is looked at after this one, so from here the sequence is
            // finished and named whatever comes (the frames in hand are written either way).
            if (k + 1 == context.frameCount) {
                // A range of one frame comes here on its first pass. Once committed is set,
                // cancelledBefore answers false, so the set-up steps further down can no longer
                // abandon the sequence either.
                if (!CommitWholeOutput(context)) continue;  // cancelled first
                committed = true;
            }

            // Position in the source clip: start 100 and k = 5 give frame 105, used both for the
            // frame index and the file name.
            const uint64_t n = static_cast<uint64_t>(context.startFrame) + k;
            RawFrame frame;
            if (!decoder->decodeNextFrame(frame) || !frame.data || frame.data->empty()) {
                failWith("Decode failed before reaching target frame count");
                break;
            }
            frame.frameIndex = static_cast<int64_t>(n);
            if (k == 0 && cancelledBefore("correcting the first frame")) break;
            if (context.rawPostProcessor && !context.rawPostProcessor->process(frame)) {
                failWith("RAW correction failed: frame size or Bayer pattern does not match calibration");
                break;
            }
            // Runs after the correction step, so it judges the frame as it will be used. The upper
            // bounds matter because width and height are passed on as int below.
            if (frame.width == 0 || frame.height == 0 || frame.stride < frame.width ||
                frame.width > static_cast<uint32_t>(INT32_MAX) || frame.height > static_cast<uint32_t>(INT32_MAX)) {
                failWith("Decoded RAW frame has invalid dimensions or stride");
                break;
            }
            // The last row needs no padding after it: width 1920, stride 2048 and 1080 rows need
            // 2048 * 1079 + 1920 = 2211712 samples. The row copy below relies on this, and the
            // height was checked above so that height - 1 cannot wrap.
            if (frame.data->size() < uint64_t{frame.stride} * (frame.height - 1) + frame.width) {
                failWith("Decoded RAW frame buffer is shorter than its geometry");
                break;
            }
            // Created at the first frame because its size and metadata are needed. The same
            // renderer, with the first frame's tint and white balance, then serves the whole
            // sequence, so the previews do not change in colour settings from frame to frame.
            if (previews && !renderer) {
                if (cancelledBefore("setting up the preview development")) break;
                renderer = std::make_unique<VadoDngPreviewRenderer>();
                std::string error;
                if (!renderer->initialize(previewParameters(frame), static_cast<int>(frame.width),
                                          static_cast<int>(frame.height), error)) {
                    failWith(error.empty() ? "Failed to initialize Ruru DNG preview" : error);
                    break;
                }
                if (cancelledBefore("rendering the first preview")) break;
            }
            // Done before both the row copy and the preview, so the raw image and its preview show
            // the same corrected samples. The result goes into a new buffer with the frame's
            // stride unchanged.
            if (context.badPixel.enabled && (context.badPixel.detectHot || context.badPixel.detectDead)) {
                frame.data = std::make_shared<quorvex::core::SampleBuffer>(quorvex::core::CorrectBadPixelsReference(
                    *frame.data, static_cast<int>(frame.width), static_cast<int>(frame.height),
                    static_cast<int>(frame.stride), context.badPixel));
            }
            // Recycled from frames earlier tasks have finished with: every sample is written here.
            auto packed = quorvex::core::SampleBufferPool::shared().acquire(size_t{frame.width} *
                                                                            frame.height);
            // Drops the row padding, because the writer gets no stride for the raw samples. With
            // width 1920 and stride 2048, row 2 is read from sample 4096 and stored at 3840.
            for (uint32_t r = 0; r < frame.height; ++r)
                std::copy_n(frame.data->begin() + size_t{r} * frame.stride, frame.width,
                            packed->begin() + size_t{r} * frame.width);
            // Stays without pixels when previews are switched off, which is what makes the writer
            // task take the crop patch path.
            DngPreviewBuffer preview;
            if (renderer) {
                std::string error;
                if (!renderer->render(frame, preview, error)) {
                    failWith(error.empty() ? "Failed to render Ruru DNG preview" : error);
                    break;
                }
            }
            CINEMADNG_HEADER header = BuildDngHeader(frame, clipHeader ? &*clipHeader : nullptr);
            std::string path = buildDngFramePath(folder.path(), context.item, n);
            // The async policy starts the task at once; a deferred one would run only when
            // collected, and never show as ready. The moves hand the buffers over, so this thread
            // must not touch them afterwards.
            inFlight.push_back(std::async(std::launch::async, writeDngFrame, header, blackLevel,
                                          std::move(packed), std::move(preview), std::move(path),
                                          n));
            // Waits until there is room again before the next decode: with a limit of 4, the
            // fourth task causes one to be collected and three stay running. With a limit of 1
            // each frame is finished before the next is read.
            while (inFlight.size() >= limit) {
                if (!collectOne()) break;
            }
            if (result.failed) break;
            reportProgress();
            if (++k >= context.frameCount) break;
        }
    } catch (...) {
        // A writer thread that cannot start: the started ones finish before the error leaves.
        while (!inFlight.empty()) collectOne();
        throw;
    }

    while (!inFlight.empty()) collectOne();
    // A write failure replaces any earlier text, such as a decode error. It also marks a cancelled
    // run as failed, because tasks collected after the cancel can still report one.
    if (!firstError.empty()) {
        result.failed = true;
        result.error = "DNG write failed: " + firstError;
    }

    // The times so far, as in the reports before: this report usually reaches 100%, and a listener
    // that shows only a changed percentage (the headless runner) keeps its times, not those of the
    // manager's report that follows.
    if (totalAllFrames != 0 && overallProgress) {
        const uint64_t d = doneFramesBefore + result.framesWritten;
        // Frames done are clamped to the total so the percentage cannot pass 100. Zero seconds
        // remain only when the whole run is done; otherwise the estimate is left open.
        overallProgress(static_cast<int>(std::min(d, totalAllFrames) * 100 / totalAllFrames), fileIndex,
                        wholeSecondsSince(exportStart), d < totalAllFrames ? kRemainingUnknown : 0);
    }
    if (context.frameCount != 0 && fileProgress) {
        const uint64_t w = std::min(result.framesWritten, context.frameCount);
        fileProgress(static_cast<int>(w * 100 / context.frameCount),
                     std::to_string(w) + "/" + std::to_string(context.frameCount),
                     wholeSecondsSince(t0), 0);
    }
    closer.closeNow();

    // A last check on the count: the sequence is named only if every requested frame was reported
    // as written.
    if (!result.cancelled && !result.failed && result.framesWritten != context.frameCount)
        failWith("DNG export completed with missing frames");
    std::string failure;
    int failureErrno = 0;
    // The short circuit fixes the order: the manifest must be in the folder before it is
    // published, and a failed manifest skips the publishing. Both share one text and errno, so a
    // full disk is recognised whichever step met it.
    if (!result.cancelled && !result.failed &&
        (!WriteDngManifest(context, result, folder.path(), failure, failureErrno) ||
         !folder.publish(context.outputDir, result.outputDir, failure, failureErrno))) {
        markFullDisk(failure, failureErrno);
        failWith(failure);
    }
    // Publishing may settle on another name when the wanted one is in use; the caller must take
    // the location from the result, not from the context.
    if (!result.outputDir.empty() && result.outputDir != context.outputDir)
        LogBuilder(Logger::Info) << "DngExporter: " << context.outputDir << " was taken; the sequence is "
                                 << result.outputDir;
    renderer.reset();
    // Leaving the function runs the folder's destructor, which removes the partial sequence after
    // a cancel or failure and leaves a published or complete one alone.
    return result;
}

}  // namespace quorvex::app
