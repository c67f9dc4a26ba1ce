// The playback engine of the preview: one clip, a decode thread that keeps a queue of decoded and
// RAW-corrected frames ahead of a media clock, and render(), which the preview's GL thread calls
// once per paint to develop the frame the clock asks for through the ISP.
//
// Threads: the main window calls the transport operations; the decode thread (and, opt-in,
// parallel decode workers) fill the queue; the GL thread calls render(). Each member below says
// what guards it. Lock order (outer first): pipelineMutex -> stateMutex -> queueMutex;
// seekMutex -> stateMutex -> queueMutex; workerMutex -> queueMutex. stateMutex is released before
// queueMutex is taken except in the start-up buffer check of render().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/decoder/decoder.h"
#include "core/interfaces/raw_frame.h"
#include "core/isp/isp_processor.h"
#include "core/isp/preview_mosaic.h"
#include "core/player/playback_clock.h"
#include "core/raw/raw_post_processor.h"
#include "core/utils/row_workers.h"

namespace quorvex::core {

class PlayerEngine {
public:
    enum PlaybackDirection : int32_t { Forward = 1, Reverse = -1 };

    using SteadyClock = std::chrono::steady_clock;
    using TimeSource = PlaybackClock::TimeSource;

    struct Options {
        // Wall time for the clock, pacing and rate limits; the steady clock when empty.
        TimeSource now;
        // False leaves the decode work to the caller's runDecodeIteration() (deterministic tests).
        bool startDecodeThread = true;
    };

    PlayerEngine();
    explicit PlayerEngine(Options options);
    ~PlayerEngine();
    PlayerEngine(const PlayerEngine&) = delete;
    PlayerEngine& operator=(const PlayerEngine&) = delete;

    // --- Attachment
    void setDecoder(std::shared_ptr<Decoder> decoder);
    void setISP(std::shared_ptr<ISPProcessor> isp);
    void setRawPostProcessor(std::shared_ptr<RawPostProcessor> processor);
    // The callback runs on whichever engine thread triggers it; it must only post work to the view.
    void setFrameReadyCallback(std::function<void()> callback);
    void setRawPostProcessWarningCallback(std::function<void(const std::string&)> callback);
    bool initializeVideoPipeline(int width, int height);

    // --- Transport
    void play();
    // Plays, or, while the pipeline is not set up yet (a clip just attached, its preview not yet
    // drawn), plays from the first render() that shows the clip's frame after it is set up.
    // pause(), stop() and another decoder cancel the wait. For the user's play requests, which
    // come at any moment.
    void playWhenReady();
    void pause();
    void stop();
    // Paused, waits (at most half a second) until the decode thread holds the frame.
    void seek(long long frame);
    // Returns at once: the frame is shown when the decode thread has it, and until then the
    // current frame index is the target. For the window, whose event loop must not wait for a
    // decode (a 4608x3072 frame with its RAW correction is hundreds of milliseconds on a loaded
    // machine).
    void requestSeek(long long frame) { seekInternal(frame, false); }
    // forPlay: play()'s own seek, which the decode thread may take up before play() has left the
    // paused state; it decodes ahead as a seek while playing does.
    void seekInternal(long long frame, bool wait, bool forPlay = false);
    void setPlaybackRange(long long in, long long out);
    void setPlaybackSpeed(double speed);
    void setTargetFps(double fps);
    void setReversePlayback(bool reverse);
    void setPlaybackDirection(PlaybackDirection direction);
    void cancelStartupBuffer(bool startClockIfActive);
    void resetActualRenderFpsStats();

    // --- Queries
    bool isReversePlayback() const;
    PlaybackDirection playbackDirection() const;
    bool isPlaying() const { return !paused.load(); }
    // A play asked for through playWhenReady() waits for the pipeline.
    bool isPlayPending() const { return playPending.load(); }
    long long getCurrentTimeUs() const { return clock.getTimeUs(); }
    long long getDurationUs() const;
    int getWidth() const;
    int getHeight() const;
    double getEffectiveFps() const;
    long long getCurrentFrameIndex() const;
    bool isPipelineInitialized() const { return pipelineInitialized.load(); }
    double playbackSpeed() const { return speedFactor.load(); }
    double clockRate() const { return clock.getSpeed(); }
    long long playbackRangeIn() const { return rangeIn.load(); }
    long long playbackRangeOut() const { return rangeOut.load(); }
    uint64_t presentedFrames() const { return presentedFrameCount.load(); }
    // Changes with every setDecoder(): frame indices of different sources are told apart by it.
    uint64_t sourceSerial() const { return attachedSources.load(); }

    // --- Preview size (the preview window; any thread)
    // What the preview shows: `shown`, the part of the source on screen at the number of device
    // pixels it covers, and `whole`, the whole source at the size of the fitted picture, for the
    // scopes and the navigator (invalid when nobody needs it). While `shown` is a reduction of
    // kSmallestPreviewReduction or more, frames are area-averaged onto its pixels on the decode
    // side and only those pixels are developed; otherwise the full development runs, limited to
    // the part on screen. Without a target (the default) every frame is developed whole at its
    // own size.
    // Below this many source pixels per view pixel the full development is shown: the reduced
    // mosaic holds a quad per view pixel, so from here on it is no larger than the source, and
    // the full development of the part on screen costs at most 4 times the view's pixels.
    static constexpr double kSmallestPreviewReduction = 2.0;
    struct PreviewTarget {
        PreviewRegion shown;
        PreviewRegion whole;
        bool operator==(const PreviewTarget&) const = default;
    };
    // A new target has the frame held while paused developed again for it at the next render():
    // from its samples on the GPU when they are there (no upload, no new upload storage).
    void setPreviewTarget(const PreviewTarget& target);
    PreviewTarget previewTarget() const;
    // What the last render() returned (GL thread): its texture and the part of the source it
    // holds, in source pixels, and the whole frame's picture with its size in texels (the same
    // texture when it holds the whole frame; 0 when there is none).
    struct PreviewPicture {
        unsigned texture = 0;
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
        unsigned wholeTexture = 0;
        int wholeWidth = 0;
        int wholeHeight = 0;
    };
    PreviewPicture previewPicture() const;

    // --- Presentation (GL thread, context current)
    // The texture to draw; 0 when there is nothing to draw.
    unsigned render();
    // Gives one piece of the storage the next render's development will use when that is a full
    // development and the piece is new, setting the pipeline up first when it is not; true when
    // it did either. A software rasteriser clears new storage byte by byte, so a caller can keep
    // that apart from the development.
    bool prepareDevelopmentStorage();
    // The texture the last render() developed, developing nothing; 0 when there is none (not yet
    // developed, or the ISP's output is gone since).
    unsigned presentedTexture();
    RawFrame currentRawFrameSnapshot() const;
    bool readProcessedPixels(RGBFrame& frame);
    void requestReprocessCurrentFrame();
    void requestRawPostProcessRefresh();

    // --- Decode side
    // Queue target and reverse block size for the current direction, speed and estimate.
    size_t currentQueueTargetSize() const;
    size_t currentDecodeBlockSize() const;
    // True while playback must still wait for the start-up buffer.
    bool pollStartupBuffer();
    size_t warmupActiveDecoderReads(size_t n);
    // Corrects one frame under the current settings and, for the preview target, reduces it
    // (decode thread, workers, GL thread).
    void applyRawPostProcess(RawFrame& frame);

    // One pass of the decode thread's loop; returns how long the thread would sleep afterwards.
    // Public so tests without a decode thread can drive the work step by step.
    std::chrono::microseconds runDecodeIteration();

    // Observation for tests and diagnostics.
    std::vector<long long> queuedFrameIndices() const;
    size_t framePoolSize() const;
    size_t framePoolCapacity() const { return framePoolCap.load(); }
    bool parallelDecodeRunning() const { return workersRunning.load(); }
    int parallelDecodeThreads() const;
    size_t parallelDecodeChunk() const;
    size_t parallelDecodePrefetch() const;
    uint64_t decodeEstimateUs() const { return estimatedDecodeUs.load(); }
    long long nextReverseDecode() const { return nextDecode.load(); }
    long long lastSampledFrame() const { return lastSampled.load(); }
    bool seekIsPending() const { return seekPending.load(); }
    // Paused, whether render() has a picture to develop: a decoded frame other than the one held
    // (a seek's), or the held frame under new settings or for a new preview target.
    bool hasPictureDue() const;
    // Paused on a frame whose picture is developed for the current settings and preview target,
    // with no seek under way and nothing due.
    bool heldPictureIsCurrent() const;
    bool reachedEndOfStream() const { return endOfStream.load(); }

    // --- Published state: the main window reads or writes these directly.
    std::atomic<bool> startupBuffering{false};  // written under stateMutex
    std::atomic<int> failureCode{0};            // 0 none, 1 source unavailable, 2 decode error
    std::atomic<bool> continuousRender{false};  // written by the main window
    std::atomic<long long> lastPresented{-1};   // written by the GL thread
    std::atomic<bool> stoppedAtEnd{false};
    std::atomic<double> actualRenderFps{0.0};

private:
    using TimePoint = SteadyClock::time_point;
    using Micros = std::chrono::microseconds;

    TimePoint now() const;
    // Nanoseconds since the steady epoch, for the atomics below (0 = never).
    int64_t nowNs() const;
    std::shared_ptr<Decoder> currentDecoder() const;
    void updatePlaybackRateFromEstimate(bool force);
    void maybeNotifyFrameReady();
    void notifyFrameReadyNow();
    void updateDecodeEstimate(uint64_t sampleUs);
    void resetReversePacing();
    void flushQueueLocked();
    RawFrame takePooledFrame();
    // Frames whose buffers may be large are destroyed by the caller after queueMutex is released.
    void retireFrameLocked(RawFrame&& frame, std::vector<RawFrame>& overflow);
    void startupBufferDecision(size_t& targetFrames, bool& buffer) const;
    void startClockAtCurrentTimeIfBuffering(bool wasBuffering);
    // Starts the play that waits for the pipeline, once it is set up (pipelineMutex not held).
    void startPendingPlay();

    // Decode thread (player_decode_loop.cpp).
    void decodeLoop();
    // The decode thread's pause between iterations, ended early by a seek or the engine's end,
    // so that a seek while paused waits for its decode only.
    void sleepUnlessWoken(Micros pause);
    void wakeDecodeThread();
    Micros processSeek(const std::shared_ptr<Decoder>& decoder, int64_t g, PlaybackDirection dir);
    Micros decodeSequentialOrSampled(const std::shared_ptr<Decoder>& decoder, int64_t g);
    Micros decodeBlockReverse(const std::shared_ptr<Decoder>& decoder, int64_t g);
    Micros decodeSampledReverse(const std::shared_ptr<Decoder>& decoder, int64_t g);
    Micros handleDecodeFailure(const std::shared_ptr<Decoder>& decoder, const char* context,
                               bool endOfClipAcceptable);
    // Corrects the frame while the decoder's next frame is decoded beside it, for the next
    // iteration: forward playback then costs the longer of the two per frame, not their sum.
    void correctWhileDecodingAhead(const std::shared_ptr<Decoder>& decoder, RawFrame& frame);
    // The decoder's next frame: the one decoded ahead when there is one for this decoder, else
    // decoded now. False when the decode failed; decodeUs is its duration.
    bool nextDecodedFrame(const std::shared_ptr<Decoder>& decoder, RawFrame& frame, uint64_t& decodeUs);
    // Forgets the frame decoded ahead: before anything moves the decoder.
    void dropDecodedAhead();
    int classifyFailure(const Decoder& decoder) const;

    // Parallel decode (player_parallel_decode.cpp).
    void startDecodeWorkersIfNeeded();
    void stopDecodeWorkers();
    void resetDecodeWorkers(int64_t start);
    void decodeWorkerLoop(int index);
    void runDecodeWorker();
    Micros drainReorderMap(const std::shared_ptr<Decoder>& decoder, int64_t g);

    // Render and RAW post-processing (player_render.cpp, player_gpu_servo_route.cpp).
    bool initializeVideoPipelineLocked(int width, int height, bool logFailure = true);
    // render() without what follows it: takes pipelineMutex for the whole development.
    unsigned renderUnderLock();
    // Sets the pipeline up for the current source when it is not (pipelineMutex held); false
    // when that failed.
    bool ensurePipelineInitializedLocked();
    // samplesOnGpu: the frame's samples, uploaded by its last development, may serve again.
    void processFrameForIsp(const RawFrame& frame, bool samplesOnGpu);
    // Develops currentRawFrame for the preview target (pipelineMutex held): reduced or full.
    // samplesOnGpu: currentRawFrame is the frame the last development had, unchanged.
    void developForPreview(bool samplesOnGpu);
    // Whether the next development, if any, is of the held frame's samples already on the GPU
    // (pipelineMutex held).
    bool nextDevelopmentUsesSamplesOnGpu() const;
    // The texture of the last development, and outputTextureValid from it (pipelineMutex held).
    unsigned presentedTextureLocked();
    // Gives the frame the reduced mosaic of the current target when one applies.
    void attachPreviewMosaic(RawFrame& frame, RowWorkers& workers);
    // True when the frame ends with a usable sidecar for the GPU servo pass.
    bool applyGpuServoRoute(RawFrame& frame, RawPostProcessor& processor, ISPProcessor& routeIsp);
    void validateGpuServoCandidate(const RawFrame& frame);
    void reportRawCorrectionWarning(const std::string& text);
    void applyRawPostProcess(RawFrame& frame, RowWorkers& workers);
    void takePrivateData(RawFrame& frame);
    void copySourceIntoPrivateData(RawFrame& frame, RowWorkers& workers);
    void correctFrame(RawFrame& frame, RowWorkers& workers);
    // The helpers that share a frame's rows (correction, copies, reduction), made at first use:
    // one set for the decode side and one for render(), so the picture on screen never waits
    // behind a frame being decoded.
    RowWorkers& rowWorkers();
    RowWorkers& renderRowWorkers();
    // A buffer for a corrected copy of n samples: a spare one of that size, or a new one.
    std::shared_ptr<SampleBuffer> takeSpareSampleBuffer(size_t n);
    // A spare reduced-mosaic buffer (of any size), or none.
    std::shared_ptr<SampleBuffer> takeSpareMosaicBuffer();

    const TimeSource timeSource;

    // Guards startupBuffering, startupTargetFrames and startupStartTime together with the
    // clock's start and stop; every generation increment happens under it.
    mutable std::mutex stateMutex;
    std::atomic<uint64_t> startupTargetFrames{0};
    TimePoint startupStartTime{};
    // Invalidation token: bumped by setDecoder, pause, seeks and direction changes.
    std::atomic<int64_t> generation{0};

    std::shared_ptr<Decoder> decoder;                  // queueMutex (and pipelineMutex in setDecoder)
    std::shared_ptr<ISPProcessor> isp;                 // pipelineMutex
    std::shared_ptr<RawPostProcessor> rawPostProcessor;  // queueMutex
    // The ISP as the RAW post-processing step sees it (it runs outside pipelineMutex): queueMutex.
    std::shared_ptr<ISPProcessor> postProcessIsp;
    std::atomic<uint64_t> rawCorrectionGeneration{1};

    PlaybackClock clock;  // own mutex
    // The attached decoder's frame rate (0 without one), so the rate rule needs no lock.
    std::atomic<double> decoderFps{0.0};
    std::atomic<double> targetFps{24.0};
    std::atomic<bool> targetFpsActive{false};
    std::atomic<double> speedFactor{1.0};
    std::atomic<int32_t> direction{Forward};
    std::atomic<int64_t> playStartFrameIndex{0};
    std::atomic<int64_t> rangeIn{0};
    std::atomic<int64_t> rangeOut{-1};

    mutable std::mutex queueMutex;  // guards frameQueue, framePool, decoder, rawPostProcessor,
                                    // the warning callback and the two remembered texts
    std::deque<RawFrame> frameQueue;
    const size_t queueMax = 8;
    const size_t reverseQueueCap = 24;
    std::atomic<int64_t> nextDecode{-1};  // written by the decode thread and the transport
    std::atomic<int64_t> reverseStartIndex{-1};
    std::vector<RawFrame> framePool;
    std::atomic<size_t> framePoolCap{16};
    const size_t framePoolBaseCap = 10;

    std::thread decodeThread;

    // The decoder's next frame, decoded while the previous one was corrected (decode thread).
    struct DecodedAhead {
        std::shared_ptr<Decoder> source;
        RawFrame frame;
        bool ok = false;
        uint64_t decodeUs = 0;
    };
    std::unique_ptr<DecodedAhead> decodedAhead;
    // The one helper that decodes ahead beside the correction, made at first use (decode thread).
    std::unique_ptr<RowWorkers> aheadWorker_;

    std::once_flag rowWorkersOnce;
    std::unique_ptr<RowWorkers> rowWorkers_;
    std::once_flag renderRowWorkersOnce;
    std::unique_ptr<RowWorkers> renderRowWorkers_;
    // Corrected-copy buffers of frames that went back to the pool, for the next corrections:
    // a 4608x3072 plane is 28 MB, which a new allocation pays again in page faults.  queueMutex
    std::vector<std::shared_ptr<SampleBuffer>> spareSampleBuffers;
    // Likewise the buffers of reduced mosaics.                                       queueMutex
    std::vector<std::shared_ptr<SampleBuffer>> spareMosaicBuffers;

    // Parallel decode: the thread list is touched by the decode thread only; the map and the
    // emit index under workerMutex.
    std::vector<std::thread> workers;
    std::atomic<bool> workersRunning{false};
    std::atomic<bool> workersStop{false};
    std::atomic<int64_t> workerGeneration{0};
    std::atomic<int64_t> workerNextIndex{0};
    int64_t workerNextEmit = 0;
    std::atomic<int> workerCount{1};
    std::atomic<size_t> workerPrefetch{20};
    std::atomic<size_t> workerChunk{4};
    mutable std::mutex workerMutex;
    std::condition_variable workerCv;
    // A present frame, or an empty frame (no data) for an index no worker could produce.
    std::map<int64_t, RawFrame> reorderMap;

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> seekPending{false};
    std::atomic<int64_t> seekTarget{0};
    std::atomic<bool> seekStartsPlay{false};  // written with seekTarget, under seekMutex
    std::atomic<bool> paused{true};
    // A play waits for the pipeline (playWhenReady); set and cleared by the transport's thread,
    // taken by render() (both the GUI thread in the window), cleared by every pause, also the
    // decode thread's on a failure.
    std::atomic<bool> playPending{false};

    mutable std::mutex pipelineMutex;  // guards isp, currentRawFrame and the whole of render()
    RawFrame currentRawFrame;
    std::atomic<bool> hasCurrentRawFrame{false};
    // currentRawFrame's index, readable without pipelineMutex (the transport runs beside render).
    std::atomic<int64_t> currentRawFrameIndex{0};
    bool outputTextureValid = false;  // pipelineMutex
    PreviewPicture picture;           // pipelineMutex
    bool pictureReduced = false;      // pipelineMutex: the last development was a reduced one
    bool wholeIsFullOutput = false;   // pipelineMutex: the whole picture is the full output
    // The ISP's input holding currentRawFrame's samples as its last full development uploaded
    // them; 0 when the GPU holds no (or another frame's) samples.      pipelineMutex
    unsigned uploadedInput = 0;
    mutable std::mutex previewMutex;  // guards previewTarget_
    PreviewTarget previewTarget_;
    // The ISP and size whose automatic set-up in render() failed last, so a failure that repeats
    // on every paint is logged once.                                      // pipelineMutex
    const ISPProcessor* failedAutoInitIsp = nullptr;
    int failedAutoInitWidth = 0;
    int failedAutoInitHeight = 0;

    std::condition_variable seekCv;
    std::mutex seekMutex;
    // The decode thread sleeps on wakeCv; a wake request ends its next sleep at once. wakeMutex
    // comes last: no lock is taken while it is held.
    std::condition_variable wakeCv;
    std::mutex wakeMutex;
    bool wakeRequested = false;  // wakeMutex
    std::atomic<bool> seekCompleted{false};

    mutable std::mutex callbackMutex;  // guards frameReadyCallback
    std::function<void()> frameReadyCallback;
    std::function<void(const std::string&)> rawPostProcessWarningCallback;  // queueMutex
    std::string lastRawCorrectionWarning;                                  // queueMutex
    std::string lastServoBypassKey;                                        // queueMutex
    std::atomic<int64_t> lastFrameReadyNotifyNs{0};
    std::atomic<int64_t> lastReverseDecodeLogNs{0};
    std::atomic<int64_t> lastReverseStallLogNs{0};
    std::atomic<int64_t> lastRenderCallNs{0};

    std::atomic<bool> pipelineInitialized{false};
    std::atomic<uint64_t> presentedFrameCount{0};
    std::atomic<uint64_t> attachedSources{0};  // setDecoder() calls
    std::atomic<bool> endOfStream{false};
    std::atomic<bool> currentFrameDirty{false};
    // The current frame must be developed again while paused for a new preview target only.
    std::atomic<bool> currentFrameRetargeted{false};
    std::atomic<int64_t> renderFpsWindowStartNs{0};
    std::atomic<uint64_t> renderFpsWindowCount{0};
    std::atomic<uint64_t> estimatedDecodeUs{12000};  // written by the decode thread
    std::atomic<double> appliedRate{1.0};
    std::atomic<int64_t> sampledStep{0};
    std::atomic<int64_t> lastSampled{-1};
    // Reverse presentation pacing: used by render() under pipelineMutex, reset by the transport.
    std::atomic<int64_t> lastReversePopNs{0};
    std::atomic<int64_t> lastReversePacingNs{0};
    std::atomic<double> reversePacingCredit{0.0};
};

}  // namespace quorvex::core
