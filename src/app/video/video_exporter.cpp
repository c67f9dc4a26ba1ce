/*
 * Carries one job from clip to finished file, with extra threads for reading ahead and for the
 * disk check. The run makes a GL context current, opens the clip, starts the encoder on a
 * temporary file, then loops: take a frame from the frame source, render it, let the render stage
 * push it to the worker. VideoExportWatch points at the run's own locals and gathers errors and
 * counters from the steps. However the set-up or loop ended, one release sequence follows, and its
 * order matters because the source's thread uses the decoder and the stage uses the context. Only
 * then is the outcome settled and the temporary file published or removed; it stays if only the
 * naming failed.
 */
#include "app/video/video_exporter.h"

#include <QString>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "app/export/disk_space_guard.h"
#include "app/export/export_output_file.h"
#include "app/export/output_naming.h"
#include "app/platform/offscreen_context_factory.h"
#include "app/export/disk_full_error.h"
#include "app/video/encoder_settings.h"
#include "app/video/video_export_plan.h"
#include "app/video/video_export_watch.h"
#include "app/video/video_frame_source.h"
#include "app/video/video_render_stage.h"
#include "core/decoder/decoder_factory.h"
#include "core/encoder/encoder_worker.h"
#include "core/gpu/gl_entry_points.h"
#include "core/utils/logger.h"
#include "core/utils/thread_policy.h"

namespace quorvex::app {

namespace fs = std::filesystem;
using namespace quorvex::core;
using Clock = std::chrono::steady_clock;

namespace {

// Reserve added to the projected file size for the disk checks, and taken off again when the real
// size is compared with the estimate.
constexpr uint64_t kGiB = 1073741824ull;
// 90 s, handed to the render stage as its push timeout. The run treats even one refused frame as
// the end of the job.
constexpr int64_t kPushTimeoutMs = 90000;

// Both stay false when the renderer string is empty or names neither; then only the frame size
// decides whether H.265 drops to 8 bits.
struct RendererInfo {
    bool intel = false;
    bool apple = false;
};

// Gives an empty string while the entry point is not loaded, and also when GL returns null, as it
// does on an error. Callers can therefore search or log the result without a null check.
std::string glString(GLenum name) {
    if (!QV_glGetString) return {};
    const GLubyte* text = QV_glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

// Needs a current context and loaded entry points. A call made too early would log nothing and
// still use up the once flag, so later jobs in the process would not log either.
void LogOpenGlRuntimeInfoOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string version = glString(GL_VERSION);
        const std::string glsl = glString(GL_SHADING_LANGUAGE_VERSION);
        const std::string renderer = glString(GL_RENDERER);
        if (!version.empty()) Logger::log(Logger::Info, "OPENGL_INFO: Version=" + version);
        if (!glsl.empty()) Logger::log(Logger::Info, "OPENGL_INFO: GLSL=" + glsl);
        if (!renderer.empty()) Logger::log(Logger::Info, "OPENGL_INFO: Renderer=" + renderer);
    });
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// Thrown between two set-up steps once the run is cancelled; run catches it as a cancel, not an
// error.
struct CancelledInSetUp {};

}  // namespace

// Reads 0 until the run has created its render stage and set the pointer, so a failure during
// set-up can still ask for the count.
uint64_t VideoExportWatch::pushed() const { return stage != nullptr ? stage->pushedFrames() : 0; }

// Needs context to be set, which the run does right after creating the watch. The FFmpeg code is
// turned into a system errno first, because that number and not the text decides the wording.
std::string VideoExportWatch::encoderFailure(const std::string& text, int averror) const {
    return SystemFailureText(context->outDir, text, FFmpegEncoder::SystemErrorOf(averror));
}

VideoExporter::VideoExporter(QObject* parent) : QObject(parent) {}

// The run gives up its worker before it returns, so one is left here only if an exception took the
// run out early.
VideoExporter::~VideoExporter() {
    if (worker) {
        worker->stop(true);
        worker.reset();
    }
}

VideoExportResult VideoExporter::run(const VideoExportContext& context, int fileIndex,
                                     const FileProgressCallback& fileProgress,
                                     const OverallProgressCallback& overallProgress,
                                     uint64_t doneFramesBefore, uint64_t totalAllFrames,
                                     Clock::time_point exportStart) {
    setThreadPolicyMode(ThreadPolicyMode::Export);
    const ExportItem& item = context.item;
    // Playback order 1 means reversed. The plan alone fixes which source frame stands behind each
    // output frame, and its count M is what the encoder, the loop and the completeness check all
    // use.
    const VideoFramePlan plan =
        BuildVideoFramePlan(context.startFrame, context.frameCount, item.uiParams.playbackSpeedFactor,
                            item.uiParams.playbackOrder == 1);
    const uint64_t M = plan.outputCount;

    VideoExportResult result;
    result.outputPath = context.finalVideoPath;
    result.expectedFrames = M;
    // A planned count of 0 means there is nothing to compare. A difference is only logged; M from
    // the plan just built is what counts from here on.
    if (context.plannedFrames != 0 && context.plannedFrames != M) {
        LogBuilder(Logger::Info) << "VideoExporter: planned frame count mismatch planned="
                                 << context.plannedFrames << " sampled=" << M << " file=" << item.filePath;
    }

    // The watch keeps addresses of the result, the context and the callbacks, so it must not
    // outlive this call.
    VideoExportWatch watch;
    watch.context = &context;
    watch.result = &result;
    watch.fileProgress = &fileProgress;
    watch.overallProgress = &overallProgress;
    watch.fileIndex = fileIndex;
    watch.doneFramesBefore = doneFramesBefore;
    watch.totalAllFrames = totalAllFrames;
    watch.exportStart = exportStart;
    watch.fileStart = Clock::now();
    watch.total = M;
    // Nothing has been written yet, so the times for progress and for the last write both begin at
    // the file's start.
    watch.lastProgressTime = watch.fileStart;
    watch.lastWriteTime = watch.fileStart;

    // GL context of the export thread: Qt's offscreen surface with a display, EGL without.
    std::unique_ptr<OffscreenGLContext> gl = createOffscreenGLContext();
    // Returning directly is enough here and in the next check: this run has no decoder, worker,
    // thread or temporary file to release yet.
    if (!gl->create()) {
        LogBuilder(Logger::Error) << "VideoExporter: failed to create worker GL context for file="
                                  << item.filePath << " (" << gl->error() << ")";
        result.failed = true;
        result.error = "Failed to create worker GL context";
        return result;
    }
    if (!gl->makeCurrent()) {
        LogBuilder(Logger::Error) << "VideoExporter: worker context makeCurrent FAILED for file="
                                  << item.filePath << " (" << gl->error() << ")";
        result.failed = true;
        result.error = "Failed to make worker context current";
        return result;
    }
    // An EGL context replaces a platform already registered, while other backends register only
    // when there is none. This comes ahead of loading the GL functions.
    if (GetPlatformGL() == nullptr || std::string(gl->backendName()) == "egl") {
        RegisterPlatformGL(gl->platformGL());
    }
    InitGLFunctions();
    LogOpenGlRuntimeInfoOnce();
    RendererInfo renderer;
    {
        const std::string name = glString(GL_RENDERER);
        // The match is case sensitive and works on the GL_RENDERER text, so it must follow
        // InitGLFunctions; before that the name would be empty and neither flag could be set.
        if (name.find("Intel") != std::string::npos) {
            Logger::log(Logger::Info, "VideoExporter: Intel integrated GPU detected — H.265 will use 8-bit NV12");
            renderer.intel = true;
        }
        if (name.find("Apple") != std::string::npos) {
            Logger::log(Logger::Info,
                        "VideoExporter: Apple Silicon GPU detected — H.265 will keep 10-bit P010 "
                        "(unified memory + media engine)");
            renderer.apple = true;
        }
    }
    resetActualFpsSampling();

    // Declared outside the try block so that the release code below can reach them after an
    // exception. The precheck thread in particular must be joined there, since destroying a
    // joinable std::thread terminates the process.
    std::shared_ptr<Decoder> decoder;
    std::unique_ptr<VideoRenderStage> stage;
    std::thread precheck;
    std::atomic<bool> precheckDone{false};
    std::atomic<bool> precheckFailed{false};
    std::string precheckError;
    std::unique_ptr<VideoFrameSource> source;
    // Every frame is with the encoder and it has drained them: it only closes the file now, and a
    // cancel no longer undoes it.
    bool whole = false;
    // The thrown type is not a std::exception, so it passes the error handler and no error is
    // recorded: the job ends as cancelled with no message.
    auto stopIfCancelledBefore = [&context](const char* step) {
        if (CancelledBeforeStep(context, "VideoExporter", step)) throw CancelledInSetUp{};
    };

    try {
        stopIfCancelledBefore("opening the clip");
        LogBuilder(Logger::Info) << "VideoExporter: creating persistentDecoderAdapter for file=" << item.filePath;
        decoder = CreateDecoderForSource(item.filePath);
        if (!decoder || !decoder->open(item.filePath)) {
            // A decoder that did not open is dropped here, so the release code does not call close
            // on it.
            decoder.reset();
            throw std::runtime_error("Failed to open file for decoding");
        }
        // Only forward playback is positioned here. For a reversed clip the frame source does the
        // first seek, as it seeks whenever the wanted frame does not follow the last one.
        if (!plan.reverse && context.startFrame != 0) decoder->seek(context.startFrame);
        const int sourceWidth = decoder->getWidth();
        const int sourceHeight = decoder->getHeight();
        stopIfCancelledBefore("creating the output file");

        FFmpegEncoder::Settings settings =
            BuildEncoderSettings(item, sourceWidth, sourceHeight, context.outputWidth, context.outputHeight);
        double transformAspect = settings.displayAspect;
        const auto desqueezed = ComputeDesqueezedOriginalResolution(
            sourceWidth, sourceHeight, item.uiParams.anamorphicDirection, item.uiParams.anamorphicSqueezeFactor);
        // When the output has exactly the desqueezed size, the ratio is taken from those whole
        // numbers instead of the configured aspect: 5760x2160 gives 2.667. The height test keeps a
        // zero out of the division.
        if (settings.width == desqueezed.first && settings.height == desqueezed.second && desqueezed.second > 0) {
            transformAspect = static_cast<double>(desqueezed.first) / desqueezed.second;
        }
        // The aspect lives on in transformAspect, which goes to the render stage; the encoder
        // settings carry 0 instead.
        settings.displayAspect = 0.0;
        // Written under a temporary name; the file gets its final name only when complete.
        watch.partialPath = ExportTemporaryPath(context.finalVideoPath);
        settings.outputPath = watch.partialPath;
        settings.containerPath = context.finalVideoPath;
        settings.frameCount = M;
        if (settings.codec == FFmpegEncoder::H265) {
            // 4096x2304 is still within the limit. Width and height are tested separately, so an
            // upright 2160x3840 frame counts as over 4K because 3840 is more than 2304. On an
            // Intel GPU the size does not matter; on an Apple GPU it never forces 8 bits.
            const bool over4K = settings.width > 4096 || settings.height > 2304;
            if (renderer.intel || (!renderer.apple && over4K)) {
                settings.force8Bit = true;
                LogBuilder(Logger::Info) << "VideoExporter: H.265 downgraded to 8-bit NV12 (Intel="
                                         << yesNo(renderer.intel) << " AppleSilicon=" << yesNo(renderer.apple)
                                         << " over4K=" << yesNo(over4K) << " " << settings.width << "x"
                                         << settings.height << ")";
            }
        }
        // Copied after the 8-bit decision, so the caller sees the settings handed to the encoder.
        // They count as applied even if a later step fails.
        result.settings = settings;
        result.settingsApplied = true;
        const uint64_t projected = EstimateInitialVideoTotalBytes(
            settings.codec, settings.width, settings.height, settings.fps, settings.bitrate, settings.crf, M,
            settings.proresProfile);
        // A projection of 5 GiB asks for 6 GiB of free space.
        watch.diskNeed = projected + kGiB;

        {
            std::string createError;
            int createErrno = 0;
            const int fd = CreateExportFile(watch.partialPath, createError, &createErrno);
            if (fd < 0) {
                // With the path cleared, the clean-up at the end has nothing to delete. Otherwise
                // it could remove a file at that path which this run did not create.
                watch.partialPath.clear();
                throw std::runtime_error(SystemFailureText(context.outDir, createError, createErrno));
            }
            ::close(fd);
        }
        stopIfCancelledBefore("opening the encoder");
        if (!worker) worker = std::make_unique<EncoderWorker>();
        const uint64_t capacity = ExportEncoderQueueCapacity(settings);
        LogBuilder(Logger::Info) << "VideoExporter: encoder queue capacity=" << capacity
                                 << " estimatedFrameBytes=" << EstimateEncoderInputFrameBytes(settings)
                                 << " output=" << settings.width << "x" << settings.height;
        // The encoder starts ahead of the disk check and the render stage, because the stage's
        // pixel layout depends on the format the opened encoder negotiated.
        if (!worker->start(settings, capacity)) {
            const std::string error = worker->getEncoderError();
            throw std::runtime_error(watch.encoderFailure(error.empty() ? "Failed to start encoder" : error,
                                                          worker->getEncoderErrorCode()));
        }
        LogBuilder(Logger::Info) << "VideoExporter: encoder started file=" << item.fileName
                                 << " codec=" << worker->getOpenedEncoderName();

        const uint64_t need = watch.diskNeed;
        const std::string outDir = context.outDir;
        // The flags and the error text are captured by reference, so this thread must be joined
        // before the run returns. The text is written before the flags are stored, and is read
        // only after precheckDone is seen, so the two threads do not touch it at once.
        precheck = std::thread([&precheckDone, &precheckFailed, &precheckError, need, outDir] {
            try {
                EnsureSpaceAvailable(outDir, need, "low disk space", "video-preflight-estimate");
            } catch (const std::exception& e) {
                precheckError = DiskCheckFailureText(e);
                precheckFailed.store(true);
            } catch (...) {
                // No text is left for an unknown exception; the check below then falls back to a
                // general message.
                precheckFailed.store(true);
            }
            precheckDone.store(true);
        });
        // Polls every 10 ms so that a cancel is noticed even while the disk check is slow. On a
        // cancel the thread may still be running; the release code joins it.
        while (!precheckDone.load() && !IsFlagSet(context.cancel)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (precheckDone.load() && precheckFailed.load()) {
            throw std::runtime_error(precheckError.empty() ? "Video export disk precheck failed" : precheckError);
        }
        if (IsFlagSet(context.cancel)) {
            // A cancel is a cancel, not an error.
            Logger::log(Logger::Info, "VideoExporter: Video export canceled during disk precheck");
            result.cancelled = true;
        }

        if (!result.cancelled) {
            // The read-back layout has to match what the encoder takes in, so it comes from the
            // negotiated format and not from the settings asked for.
            const int negotiated = worker->encoder ? worker->encoder->getNegotiatedFormat() : 0;
            const ReadbackLayout layout = ReadbackLayoutForNegotiatedFormat(negotiated, worker->encoder != nullptr);
            VideoRenderSetup setup;
            setup.sourceWidth = sourceWidth;
            setup.sourceHeight = sourceHeight;
            setup.outputWidth = settings.width;
            setup.outputHeight = settings.height;
            setup.transformAspect = transformAspect;
            setup.fitRule = item.uiParams.fitRule;
            setup.yuvFormat = layout.yuvFormat;
            setup.bitDepth = layout.bitDepth;
            setup.msbAligned = worker->encoder ? worker->encoder->isMSBAligned() : false;
            setup.badPixel = context.badPixel;
            setup.worker = worker.get();
            setup.abort = context.cancel;
            setup.pushTimeoutMs = kPushTimeoutMs;
            stage = std::make_unique<VideoRenderStage>();
            // The watch only borrows the stage. Its counts are available from here until the stage
            // is released.
            watch.stage = stage.get();
            std::string ispError;
            if (!stage->initialize(setup, ispError)) {
                LogBuilder(Logger::Error) << "VideoExporter: ISP initialize failed: " << ispError;
                throw std::runtime_error("Failed to initialize ISP");
            }
            ISPParams params;
            params.exposure = item.uiParams.fExposureCompensation;
            params.lightness = static_cast<float>(item.uiParams.nLightness);
            params.contrast = item.uiParams.fContrast;
            params.saturation = item.uiParams.fSaturation;
            params.gamma = 2.2f;
            params.tint = item.uiParams.fTint;
            params.whiteBalance = item.uiParams.nWB;
            params.programSelector = 0;
            stage->setParams(params);
            stopIfCancelledBefore("decoding the first frame");

            // Decoding and RAW correction run ahead on the source's thread.
            source = std::make_unique<VideoFrameSource>(decoder, context.rawPostProcessor, plan);
            source->start();
            LogBuilder(Logger::Info) << "VideoExporter: starting render loop start=" << context.startFrame
                                     << " sourceCount=" << context.frameCount << " outputCount=" << M
                                     << " playbackSpeed=" << item.uiParams.playbackSpeedFactor
                                     << " reverse=" << (plan.reverse ? 1 : 0);
            // This stays 0, so the first refused frame is already enough to stop the job.
            uint64_t lastRefused = 0;
            for (uint64_t n = 0; n < M; ++n) {
                if (IsFlagSet(context.cancel)) break;
                // A pause is handled in slices of at most 100 ms. A pause of 250 ms takes about
                // three rounds, and each one moves the watch times forward by its own length, so
                // none of it counts as a stall. pauseMutex and pauseCv must be set if the pause
                // flag can be raised.
                while (IsFlagSet(context.paused) && !IsFlagSet(context.cancel)) {
                    const auto pausedAt = Clock::now();
                    worker->pause();
                    {
                        std::unique_lock<std::mutex> lock(*context.pauseMutex);
                        context.pauseCv->wait_for(lock, std::chrono::milliseconds(100), [&] {
                            return !IsFlagSet(context.paused) || IsFlagSet(context.cancel);
                        });
                    }
                    leavePauseOut(watch, Clock::now() - pausedAt);
                    // After a cancel the worker stays paused, since it is about to be stopped
                    // without finishing the file.
                    if (!IsFlagSet(context.cancel)) worker->resume();
                }
                if (IsFlagSet(context.cancel)) break;
                // Tested before another frame is taken, so a failure already known is reported
                // with the encoder's own message and error code and not as a refused frame.
                if (worker->fatal.load()) {
                    throw std::runtime_error(watch.encoderFailure("Encoder error: " + worker->getFatalErrorMessage(),
                                                                  worker->getFatalErrorCode()));
                }
                // Blocks until the source has a frame ready or has ended. Decode errors arrive
                // through the same queue, after the good frames that came before them.
                VideoFrameSource::Item next = source->next();
                // The first frame's decode is the last set-up step: a cancel that came meanwhile
                // stops the job before that frame is developed.
                if (n == 0 && CancelledBeforeStep(context, "VideoExporter", "developing the first frame")) break;
                if (next.outcome == VideoFrameSource::Outcome::DecodeFailed) {
                    LogBuilder(Logger::Error)
                        << "VideoExporter: decode failed at frame " << plan.sourceFrame(n) << " decoded=" << watch.decoded
                        << " pushed=" << stage->pushedFrames() << " pushFailed=" << stage->refusedFrames()
                        << " encoded=" << worker->encodedFrames.load() << " written=" << worker->writtenPackets()
                        << " expected=" << M;
                    watch.fail(BuildIncompleteExportMessage(item.filePath, stage->pushedFrames(), M));
                    break;
                }
                // No error is recorded here. If fewer than M frames were pushed and nobody
                // cancelled, the count check after the release turns this into an incomplete
                // export.
                if (next.outcome == VideoFrameSource::Outcome::Stopped) break;
                ++watch.decoded;
                if (next.outcome == VideoFrameSource::Outcome::CorrectionFailed) {
                    watch.fail("RAW correction failed: frame size or Bayer pattern does not match calibration");
                    break;
                }
                if (!stage->render(next.frame)) throw std::runtime_error("Failed to read pixels from GPU");
                next.frame = RawFrame{};  // its buffers go back before the next frame is taken
                if (stage->refusedFrames() > lastRefused) {
                    result.failed = true;
                    // A cancel can itself make the push give up, since the stage holds the same
                    // cancel flag as its abort. In that case no error text is kept.
                    if (IsFlagSet(context.cancel)) {
                        result.error.clear();
                    } else {
                        result.error = "Export stopped because encoder input queue did not accept frames.";
                        watch.errorRecorded = true;
                    }
                    worker->stop(false);
                    break;
                }
                // A false return means the failure has been noted in the watch, so leaving the
                // loop is all that remains to do.
                if (!progressPoint(watch, n)) break;
            }

            // The loop's cancel exits set nothing themselves; reading the flag once more here
            // covers them all.
            result.cancelled = IsFlagSet(context.cancel);
            if (!result.cancelled && !result.failed) {
                // Flushing can still push frames, so refusals are checked again afterwards. After
                // a cancel or an error the remaining frames are not wanted and the flush is
                // skipped.
                stage->flush();
                if (stage->refusedFrames() > lastRefused) {
                    result.failed = true;
                    result.error = "Export stopped because encoder input queue did not accept frames.";
                    watch.errorRecorded = true;
                    worker->stop(false);
                }
            }
            stage->detachSink();
            LogBuilder(Logger::Info) << "VideoExporter: render stage complete file=" << item.fileName
                                     << " decoded=" << watch.decoded << " pushed=" << stage->pushedFrames()
                                     << " encoded=" << worker->encodedFrames.load()
                                     << " inflight=" << worker->inFlight.load()
                                     << " written=" << worker->writtenPackets() << " expected=" << M;
            if (!result.failed && !result.cancelled) {
                finishingWait(watch);
                // Once this is true, a raised cancel flag no longer counts below: the worker is
                // stopped with draining and the file goes on to be published.
                whole = !result.failed && CommitWholeOutput(context);
            }
        }
    } catch (const CancelledInSetUp&) {
        result.cancelled = true;
    } catch (const std::exception& e) {
        LogBuilder(Logger::Error) << "VideoExporter: fatal error: " << e.what();
        watch.fail(e.what());
    }

    // Release, in the order the objects depend on each other.
    const uint64_t pushed = stage ? stage->pushedFrames() : 0;
    const uint64_t refused = stage ? stage->refusedFrames() : 0;
    stage.reset();
    if (precheck.joinable()) precheck.join();
    source.reset();  // joins its thread: the decoder is free again
    if (decoder) {
        decoder->close();
        decoder.reset();
    }
    // The context stays current until the stage is gone, because the stage's GL work depends on
    // it.
    gl->doneCurrent();
    gl.reset();

    // Fixed here once, so a cancel that arrives during the rest of the clean-up does not change
    // the outcome.
    const bool cancelledNow = !whole && (IsFlagSet(context.cancel) || result.cancelled);
    bool stopOk = true;
    bool hadWorker = false;
    int64_t encodedFinal = 0, writtenFinal = 0;
    std::string fatalText;
    int fatalCode = 0;
    if (worker) {
        hadWorker = true;
        Logger::log(Logger::Info, "VideoExporter: closing encoder worker for final cleanup.");
        // Drains and completes the file only for a run that is neither cancelled nor in error;
        // otherwise queued frames are not worth encoding.
        stopOk = worker->stop(!(cancelledNow || watch.errorRecorded));
        LogBuilder(Logger::Info) << "VideoExporter: encoder cleanup finished file=" << item.fileName;
        // The counters and the failure text are read after the stop, when they are final, and
        // before the worker is destroyed.
        encodedFinal = worker->encodedFrames.load();
        writtenFinal = worker->writtenPackets();
        fatalText = worker->getFatalErrorMessage();
        fatalCode = worker->getFatalErrorCode();
        worker.reset();
        LogBuilder(Logger::Info) << "VideoExporter: encoder counters captured file=" << item.fileName
                                 << " encodedFinal=" << encodedFinal << " writtenFinal=" << writtenFinal;
    }
    // Despite the field's name this is the number of frames pushed to the encoder. The
    // completeness check compares it with M, so a frame decoded but never pushed counts as
    // missing.
    result.decodedFrames = pushed;
    LogBuilder(Logger::Info) << "VideoExporter: final stats file=" << item.fileName
                             << " path=" << result.outputPath << " decoded=" << watch.decoded
                             << " pushed=" << pushed << " pushFailed=" << refused << " encoded=" << encodedFinal
                             << " written=" << writtenFinal << " expected=" << M;
    if (hadWorker && !cancelledNow && !result.failed && stopOk) {
        std::error_code ec;
        const bool exists = fs::exists(watch.partialPath, ec);
        const uint64_t bytes = exists ? fs::file_size(watch.partialPath, ec) : 0;
        // A missing file does not set the error code and falls to the next branch; this one is for
        // a path or size that could not be read.
        if (ec) {
            LogBuilder(Logger::Error)
                << "VideoExporter: failed to read final output size path=" << watch.partialPath
                << " error=" << ec.message();
            watch.fail("Failed to verify finalized export output.");
        } else if (!exists || bytes == 0) {
            LogBuilder(Logger::Error)
                << "VideoExporter: finalized output is empty or missing path=" << watch.partialPath
                << " bytes=" << bytes;
            watch.fail("Failed to finalize export output file.");
        } else {
            result.outputBytes = bytes;
            const uint64_t baseline = watch.diskNeed >= kGiB ? watch.diskNeed - kGiB : 0;
            LogBuilder(Logger::Info) << "ExportManager: actual size kind=video exportTag="
                                     << BuildExportLogTag(result.outputPath) << " path=" << result.outputPath
                                     << " frames=" << M << " actualBytes=" << bytes << " ("
                                     << FormatBytes(bytes) << ") baseline=" << baseline << " "
                                     << BuildEstimateDeltaSummary(baseline, bytes, "initial-estimate");
            LogBuilder(Logger::Info) << "VideoExporter: export successful for " << item.fileName
                                     << " pushed=" << pushed << " written=" << writtenFinal;
        }
    }

    result.cancelled = cancelledNow;
    if (!result.cancelled && watch.errorRecorded && result.error.empty()) result.failed = true;
    // Runs only if nothing failed earlier, so the first cause is kept. With 240 frames expected
    // and 238 pushed, the export is incomplete even if the encoder closed well.
    if (!result.cancelled && !result.failed && result.decodedFrames < result.expectedFrames) {
        watch.fail(BuildIncompleteExportMessage(item.filePath, result.decodedFrames, result.expectedFrames));
    }
    if (hadWorker && !stopOk && !result.failed && !result.cancelled) {
        watch.fail(fatalText.empty() ? "Failed to finalize export output." : watch.encoderFailure(fatalText, fatalCode));
        LogBuilder(Logger::Error) << "VideoExporter: export failed during encoder finalization file="
                                  << item.filePath << " path=" << result.outputPath
                                  << " writtenFinal=" << writtenFinal << " expected=" << M;
    }
    bool keptWhole = false;  // finished, but its name could not be given: it stays for the user
    if (!result.failed && !result.cancelled) {
        std::string publishError;
        int publishErrno = 0;
        // Publishing comes last, after the size, count and encoder checks, so a file that failed
        // one of them does not get a final name.
        if (!PublishExportOutput(watch.partialPath, result.outputPath, result.publishedPath, publishError,
                                 &publishErrno)) {
            LogBuilder(Logger::Error) << "VideoExporter: " << publishError;
            keptWhole = true;
            watch.fail(SystemFailureText(context.outDir, publishError, publishErrno));
        } else if (result.publishedPath != result.outputPath) {
            LogBuilder(Logger::Info) << "VideoExporter: " << result.outputPath << " was taken; the file is "
                                     << result.publishedPath;
        }
    }
    // The path is empty when the run stopped before naming the temporary file or could not create
    // it. Errors from the removal go into ec and do not change the result.
    if ((result.failed || result.cancelled) && !keptWhole && !watch.partialPath.empty()) {
        std::error_code ec;
        if (fs::exists(watch.partialPath, ec)) {
            LogBuilder(Logger::Info) << "VideoExporter: cleaning up incomplete/failed export file: "
                                     << watch.partialPath;
            fs::remove(watch.partialPath, ec);
        }
    }
    return result;
}

}  // namespace quorvex::app
