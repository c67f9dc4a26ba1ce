/*
 * Steers playback of a frame source: it attaches the decoder and the image processor, turns play,
 * pause, seek, range, speed and direction calls into shared state, and recycles frame buffers. The
 * control calls do not decode; they empty the frame queue, move the clock and wake the decode
 * thread, which picks up the pending seek. Frame index and clock time are tied through the
 * effective frame rate, so each change of rate or position has to set the clock again. The queue,
 * the pool and the decoder pointer are guarded by queueMutex, and startup buffering by stateMutex.
 * Playback needs a decoder and an initialized pipeline before play() has an effect.
 */
#include "core/player/player_engine.h"

#include <algorithm>
#include <cmath>

#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "core/interfaces/sample_buffer_pool.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/env_integer.h"
#include "core/utils/logger.h"

namespace quorvex::core {

PlayerEngine::PlayerEngine() : PlayerEngine(Options{}) {}

// The clock is built from the timeSource member because options.now has already been moved from.
// The decode thread starts last, so decodeLoop finds the clock speed and the pool cap set.
PlayerEngine::PlayerEngine(Options options)
    : timeSource(std::move(options.now)), clock(timeSource) {
    clock.setSpeed(1.0);
    // Bounds the frames kept for reuse: retireFrameLocked hands any further ones back to its
    // caller.
    framePoolCap = 2 * queueMax;
    Logger::log(Logger::Info, "SYSTEM_INFO: ENGINE_VERSION=1.1");
    LogBuilder(Logger::Info) << "SYSTEM_INFO: QUEUE_MAX=" << queueMax;
    if (options.startDecodeThread) decodeThread = std::thread([this] { decodeLoop(); });
}

PlayerEngine::~PlayerEngine() {
    // The flag goes up before the wake, so the woken thread sees it and can leave its loop.
    stopRequested = true;
    wakeDecodeThread();
    workersStop = true;
    workerCv.notify_all();
    // The decode thread owns the worker list, so it ends first.
    if (decodeThread.joinable()) decodeThread.join();
    // A std::thread destroyed while still joinable ends the process, so each worker is joined
    // before the list is cleared.
    for (auto& worker : workers) {
        if (worker.joinable()) worker.join();
    }
    workers.clear();
    workersStop = false;
}

PlayerEngine::TimePoint PlayerEngine::now() const {
    return timeSource ? timeSource() : SteadyClock::now();
}

int64_t PlayerEngine::nowNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now().time_since_epoch()).count();
}

// Hands out a shared_ptr copy taken under the lock. The caller's copy keeps the decoder alive even
// if setDecoder replaces it meanwhile, so methods fetch it once and work on that local.
std::shared_ptr<Decoder> PlayerEngine::currentDecoder() const {
    std::lock_guard lock(queueMutex);
    return decoder;
}

// An active target rate wins over the decoder's rate, and 24 stands in when neither is positive.
// The result is therefore above zero, and callers may divide by it.
double PlayerEngine::getEffectiveFps() const {
    const double target = targetFps.load();
    if (targetFpsActive.load() && target > 0.0) return target;
    const double fps = decoderFps.load();
    return fps > 0.0 ? fps : 24.0;
}

// ---------------------------------------------------------------- attachment

void PlayerEngine::setISP(std::shared_ptr<ISPProcessor> newIsp) {
    std::lock_guard lock(pipelineMutex);
    // The same ISP handed again may have been reset for a new source meanwhile.
    uploadedInput = 0;
    // For the same ISP only the upload mark above is cleared; the pipeline stays initialized and
    // playback can go on.
    if (newIsp == isp) return;
    isp = std::move(newIsp);
    failedAutoInitIsp = nullptr;
    {
        // postProcessIsp is a second reference guarded by queueMutex, for code that does not hold
        // pipelineMutex. Here and in setDecoder pipelineMutex is taken first; nesting them the
        // other way round elsewhere could deadlock.
        std::lock_guard queueLock(queueMutex);
        postProcessIsp = isp;
    }
    outputTextureValid = false;
    // Until this is set again, play() refuses and playWhenReady() only notes the request.
    pipelineInitialized = false;
    currentFrameDirty = true;
}

void PlayerEngine::setRawPostProcessor(std::shared_ptr<RawPostProcessor> processor) {
    std::lock_guard lock(queueMutex);
    rawPostProcessor = std::move(processor);
    // Frames carry a postProcessGeneration stamp; a new number sets those stamped under the
    // previous processor apart.
    ++rawCorrectionGeneration;
    currentFrameDirty = true;
    lastRawCorrectionWarning.clear();
    lastServoBypassKey.clear();
}

// notifyFrameReadyNow copies the callback before calling it, so the previous one may still be
// running, or about to run, when this returns.
void PlayerEngine::setFrameReadyCallback(std::function<void()> callback) {
    std::lock_guard lock(callbackMutex);
    frameReadyCallback = std::move(callback);
}

void PlayerEngine::setRawPostProcessWarningCallback(std::function<void(const std::string&)> callback) {
    std::lock_guard lock(queueMutex);
    rawPostProcessWarningCallback = std::move(callback);
    lastRawCorrectionWarning.clear();
}

// Swaps the source and leaves the engine paused at frame 0 with nothing queued, pooled or held. A
// null decoder is accepted: it detaches the source, and play() then does nothing but warn.
void PlayerEngine::setDecoder(std::shared_ptr<Decoder> newDecoder) {
    // A play asked for the clip shown so far is not one for the next.
    playPending = false;
    std::lock_guard pipelineLock(pipelineMutex);
    {
        std::lock_guard stateLock(stateMutex);
        ++generation;
        startupBuffering = false;
    }
    // Collects the old frames so that their buffers are freed when the function ends, after
    // queueMutex and workerMutex are let go, and other threads do not wait for the freeing.
    std::vector<RawFrame> released;
    {
        std::lock_guard queueLock(queueMutex);
        decoder = std::move(newDecoder);
        ++attachedSources;
        decoderFps = decoder ? decoder->getFPS() : 0.0;
        paused = true;
        rangeIn = 0;
        // Both ends are inclusive: 100 frames give 0 to 99. Without a decoder the range is 0 to
        // -1, which play() recognizes as empty and does not enforce.
        rangeOut = decoder ? decoder->getFrameCount() - 1 : -1;
        sampledStep = 0;
        lastSampled = -1;
        seekPending = false;
        // The cast also yields null when there is no ISP, so one test covers both cases.
        if (auto* gl = dynamic_cast<RawISPProcessorGL*>(isp.get())) gl->invalidateOutput();
        outputTextureValid = false;
        for (auto& frame : frameQueue) released.push_back(std::move(frame));
        frameQueue.clear();
        for (auto& frame : framePool) released.push_back(std::move(frame));
        framePool.clear();
        clock.reset();
        stoppedAtEnd = false;
        endOfStream = false;
        lastPresented = -1;
        playStartFrameIndex = 0;
        nextDecode = -1;
        reverseStartIndex = -1;
    }
    {
        std::lock_guard workerLock(workerMutex);
        for (auto& entry : reorderMap) released.push_back(std::move(entry.second));
        reorderMap.clear();
        workerNextIndex = 0;
        workerNextEmit = 0;
        // Changed under the same lock that empties the reorder map, so a worker taking workerMutex
        // sees either the old source's state or the new one's, not a mix.
        ++workerGeneration;
    }
    workerCv.notify_all();
    // Cleared before the frame is moved out, as the index queries look at this flag before they
    // use the held frame's index.
    hasCurrentRawFrame = false;
    released.push_back(std::move(currentRawFrame));
    currentRawFrame = RawFrame{};
    currentRawFrameIndex = 0;
    failureCode = 0;
    resetActualRenderFpsStats();
}

// ---------------------------------------------------------------- helpers

void PlayerEngine::flushQueueLocked() { frameQueue.clear(); }

// Timestamps and credit are dropped together, so time that passed before a pause, seek or change
// of direction is not counted as reverse playing time.
void PlayerEngine::resetReversePacing() {
    lastReversePopNs = 0;
    lastReversePacingNs = 0;
    reversePacingCredit = 0.0;
    lastRenderCallNs = 0;
    lastReverseDecodeLogNs = 0;
    lastReverseStallLogNs = 0;
}

void PlayerEngine::resetActualRenderFpsStats() {
    renderFpsWindowStartNs = nowNs();
    renderFpsWindowCount = 0;
    actualRenderFps = 0.0;
}

// While startup buffering lasts, play() has left the clock paused at the start time. Whoever ends
// the buffering early passes the flag's old value here, still holding stateMutex, so the clock
// does not stay stopped during playback.
void PlayerEngine::startClockAtCurrentTimeIfBuffering(bool wasBuffering) {
    if (wasBuffering && !paused.load()) clock.start(clock.getTimeUs());
}

void PlayerEngine::updatePlaybackRateFromEstimate(bool force) {
    double rate = std::max(speedFactor.load(), 0.001);
    if (direction.load() == Reverse) rate = -rate;
    if (!force && std::fabs(appliedRate.load() - rate) < 0.02) return;
    clock.setSpeed(rate);
    appliedRate = rate;
    LogBuilder(Logger::Info) << "[PlayerEngine::updatePlaybackRateFromEstimate] requestedFps="
                             << std::max(getEffectiveFps(), 1.0)
                             << " estimatedDecodeUs=" << estimatedDecodeUs.load()
                             << " appliedRate=" << rate;
}

// Calls the copy after the lock is released, so the callback may itself call setFrameReadyCallback
// without deadlocking.
void PlayerEngine::notifyFrameReadyNow() {
    std::function<void()> callback;
    {
        std::lock_guard lock(callbackMutex);
        callback = frameReadyCallback;
    }
    if (callback) callback();
}

void PlayerEngine::maybeNotifyFrameReady() {
    {
        std::lock_guard lock(callbackMutex);
        // Leaving before the timestamp is touched means that a callback set later is not held back
        // by a notification nobody received.
        if (!frameReadyCallback) return;
    }
    if (continuousRender.load()) return;
    const double fps = getEffectiveFps();
    // The gap is about a tenth shorter than a frame so that a slightly early frame still gets
    // through: at 24 fps it is 37.9 ms against a frame time of 41.7 ms.
    const auto interval = fps > 0.0 ? static_cast<uint64_t>(1e9 / (fps * 1.1)) : uint64_t{37878787};
    const int64_t t = nowNs();
    const int64_t last = lastFrameReadyNotifyNs.load();
    if (t - last < static_cast<int64_t>(interval)) return;
    lastFrameReadyNotifyNs = t;
    notifyFrameReadyNow();
}

// Needs queueMutex held by the caller, since it changes framePool. Whatever the pool does not keep
// is moved to overflow, so the caller can free it after unlocking.
void PlayerEngine::retireFrameLocked(RawFrame&& frame, std::vector<RawFrame>& overflow) {
    if (framePool.size() < framePoolCap.load()) {
        // A pooled frame only lends its own buffers to the next decode: the decoder's plane goes
        // back now, so the decoder's ring writes into it again instead of taking another one.
        RawFrame decoderPlane;
        decoderPlane.sourceData = std::move(frame.sourceData);
        // Equal pointers mean there is no corrected copy. The second reference must go too, or the
        // pooled frame would keep the decoder's plane in use. A separate corrected copy stays and
        // can become a spare in takePooledFrame.
        if (frame.data == decoderPlane.sourceData) frame.data.reset();
        if (decoderPlane.sourceData) overflow.push_back(std::move(decoderPlane));
        framePool.push_back(std::move(frame));
    } else {
        overflow.push_back(std::move(frame));
    }
}

// Takes the most recently retired frame, or a blank one when the pool is empty, and strips it of
// old results. Buffers that nobody else holds move to the spare lists.
RawFrame PlayerEngine::takePooledFrame() {
    std::lock_guard lock(queueMutex);
    if (framePool.empty()) return RawFrame{};
    RawFrame frame = std::move(framePool.back());
    framePool.pop_back();
    // Its stamp belongs to its previous use; the new contents are not corrected yet.
    frame.postProcessGeneration = 0;
    // Applies to each of the two spare lists separately; beyond it, buffers are simply released.
    constexpr size_t kSpareBuffers = 4;
    // Its reduced mosaic's buffer serves the next reduction when nothing else holds it (the
    // mosaic is the engine's own, made for this frame).
    if (frame.previewMosaic && frame.previewMosaic.use_count() == 1 &&
        frame.previewMosaic->mosaic.data.use_count() == 1 && spareMosaicBuffers.size() < kSpareBuffers) {
        spareMosaicBuffers.push_back(std::move(std::const_pointer_cast<PreviewMosaic>(frame.previewMosaic)->mosaic.data));
    }
    frame.previewMosaic.reset();
    // The decoder replaces data with its own buffer; a corrected copy nobody else holds serves
    // the next correction.
    if (frame.data && frame.data != frame.sourceData && frame.data.use_count() == 1 &&
        spareSampleBuffers.size() < kSpareBuffers) {
        spareSampleBuffers.push_back(std::move(frame.data));
    }
    return frame;
}

// Only a buffer of exactly n samples will do. If none fits, all spares are dropped and the shared
// pool is asked, by then without queueMutex held.
std::shared_ptr<SampleBuffer> PlayerEngine::takeSpareSampleBuffer(size_t n) {
    {
        std::lock_guard lock(queueMutex);
        for (auto it = spareSampleBuffers.begin(); it != spareSampleBuffers.end(); ++it) {
            if ((*it)->size() != n) continue;
            std::shared_ptr<SampleBuffer> buffer = std::move(*it);
            spareSampleBuffers.erase(it);
            return buffer;
        }
        spareSampleBuffers.clear();  // another geometry
    }
    // One the process let go of when there is one: a fresh 28 MB plane costs its page faults.
    return SampleBufferPool::shared().acquire(n);
}

// Returns null when there is no spare. Sizes are not compared here, so checking the fit is left to
// the caller.
std::shared_ptr<SampleBuffer> PlayerEngine::takeSpareMosaicBuffer() {
    std::lock_guard lock(queueMutex);
    if (spareMosaicBuffers.empty()) return nullptr;
    std::shared_ptr<SampleBuffer> buffer = std::move(spareMosaicBuffers.back());
    spareMosaicBuffers.pop_back();
    return buffer;
}

// The helpers are created on first use, and call_once keeps two threads from creating them twice.
// Rendering has its own set in renderRowWorkers, so neither side has to share helpers with the
// other.
RowWorkers& PlayerEngine::rowWorkers() {
    std::call_once(rowWorkersOnce, [this] { rowWorkers_ = std::make_unique<RowWorkers>(RowWorkers::defaultHelperCount()); });
    return *rowWorkers_;
}

RowWorkers& PlayerEngine::renderRowWorkers() {
    std::call_once(renderRowWorkersOnce,
                   [this] { renderRowWorkers_ = std::make_unique<RowWorkers>(RowWorkers::defaultHelperCount()); });
    return *renderRowWorkers_;
}

// ---------------------------------------------------------------- queries

bool PlayerEngine::isReversePlayback() const { return direction.load() == Reverse; }

PlayerEngine::PlaybackDirection PlayerEngine::playbackDirection() const {
    return direction.load() == Reverse ? Reverse : Forward;
}

// Uses the source's own rate, so setTargetFps does not alter it: 240 frames at 24 fps are
// 10,000,000 us. An absent decoder or a rate of zero gives 0.
long long PlayerEngine::getDurationUs() const {
    const auto source = currentDecoder();
    if (!source) return 0;
    const double fps = source->getFPS();
    if (fps <= 0.0) return 0;
    return static_cast<long long>(static_cast<double>(source->getFrameCount()) * 1000000.0 / fps);
}

int PlayerEngine::getWidth() const {
    const auto source = currentDecoder();
    return source ? source->getWidth() : 0;
}

int PlayerEngine::getHeight() const {
    const auto source = currentDecoder();
    return source ? source->getHeight() : 0;
}

// The first known position wins: a pending seek's target, then the last presented frame, then,
// when paused, the held frame or the start index. Only running playback with nothing presented yet
// falls back to the clock.
long long PlayerEngine::getCurrentFrameIndex() const {
    if (seekPending.load()) return seekTarget.load();
    const long long presented = lastPresented.load();
    if (presented >= 0) return presented;
    if (paused.load()) {
        if (hasCurrentRawFrame.load()) return currentRawFrameIndex.load();
        return playStartFrameIndex.load();
    }
    const double position = static_cast<double>(clock.getTimeUs()) / 1000000.0 * getEffectiveFps();
    // Rounding goes against the direction of play, so a frame counts until the next one is
    // reached. At 24 fps and 1,020,000 us the position is 24.48: forward gives 24, reverse 25.
    return static_cast<long long>(direction.load() == Reverse ? std::ceil(position) : std::floor(position));
}

std::vector<long long> PlayerEngine::queuedFrameIndices() const {
    std::lock_guard lock(queueMutex);
    std::vector<long long> indices;
    for (const auto& frame : frameQueue) indices.push_back(frame.frameIndex);
    return indices;
}

bool PlayerEngine::hasPictureDue() const {
    if (!paused.load()) return false;
    const bool holds = hasCurrentRawFrame.load();
    if (holds && (currentFrameDirty.load() || currentFrameRetargeted.load())) return true;
    // Paused, render() takes the queue's nearest frame when it is another than the one held.
    std::lock_guard lock(queueMutex);
    if (frameQueue.empty()) return false;
    // With 10, 11 and 12 queued, forward looks at 12, the back of the queue, and reverse at the
    // front.
    const RawFrame& nearest = direction.load() == Reverse ? frameQueue.front() : frameQueue.back();
    return !holds || nearest.frameIndex != currentRawFrameIndex.load();
}

// True only if no seek or redraw is outstanding, so a caller can rely on the held frame being the
// one asked for.
bool PlayerEngine::heldPictureIsCurrent() const {
    return paused.load() && hasCurrentRawFrame.load() && !seekPending.load() && !hasPictureDue();
}

size_t PlayerEngine::framePoolSize() const {
    std::lock_guard lock(queueMutex);
    return framePool.size();
}

// ---------------------------------------------------------------- transport

void PlayerEngine::startupBufferDecision(size_t& targetFrames, bool& buffer) const {
    long long frames = 3;
    long long value = 0;
    if (envLeadingInteger("QUORVEX_PLAY_STARTUP_FRAMES", value)) frames = std::clamp(value, 0LL, 1024LL);
    const auto source = currentDecoder();
    const uint64_t width = source ? static_cast<uint64_t>(std::max(source->getWidth(), 0)) : 0;
    const uint64_t height = source ? static_cast<uint64_t>(std::max(source->getHeight(), 0)) : 0;
    const uint64_t pixels = width * height;
    // Counts 6 bytes per pixel. The pixel limit keeps the product within 268435456; a larger
    // picture, or one without a size, gives 0 and so no startup target.
    const uint64_t bytes = pixels < 44739243ULL ? 6 * pixels : 0;
    targetFrames = 0;
    // A frame of at most half of 268435456 bytes guarantees that the division below yields 2 or
    // more.
    if (bytes != 0 && bytes <= 134217728ULL) {
        long long f = std::min(frames, 4LL);
        if (f < 3) f = 2;
        // The target ends up between 2 and 4. 4096x2160 needs 53,084,160 bytes, so 5 would fit and
        // the default 3 stands; a frame of 126,000,000 bytes lowers it to 2.
        targetFrames = std::min<uint64_t>(static_cast<uint64_t>(f), 268435456ULL / bytes);
    }
    buffer = false;
    // Zero or less turns buffering off, while the target already computed is still returned. An
    // unset variable leaves the choice to the test below.
    if (envLeadingInteger("QUORVEX_PLAY_STARTUP_BUFFER", value) && value <= 0) return;
    long long threads = 0;
    const bool parallelAsked = envLeadingInteger("QUORVEX_DECODE_THREADS", threads) && threads >= 2;
    buffer = direction.load() == Forward && speedFactor.load() == 1.0 && !parallelAsked && targetFrames != 0;
}

void PlayerEngine::play() {
    const auto source = currentDecoder();
    if (!source) {
        Logger::log(Logger::Warning, "[PlayerEngine::play] play() ignored: no decoder set");
        return;
    }
    if (!pipelineInitialized.load()) {
        Logger::log(Logger::Warning, "[PlayerEngine::play] play() ignored: pipeline not initialized");
        return;
    }
    playPending = false;
    if (!paused.load()) return;

    // Only this adapter has the growth limit; for other decoders the cast gives null and the step
    // is skipped.
    if (auto* rebuilt = dynamic_cast<QvxcRebuiltDecoderAdapter*>(source.get())) {
        long long limit = 48;
        long long value = 0;
        if (envLeadingInteger("QUORVEX_PLAYBACK_RAW_BUFFER_MAX", value)) limit = std::clamp(value, 4LL, 256LL);
        rebuilt->setRawFrameBufferGrowthLimit(static_cast<uint32_t>(limit));
    }

    const bool reverse = direction.load() == Reverse;
    // After running to the end, forward restarts at the range's first frame. Reverse restarts
    // where it last began if that still lies in the range, otherwise at the range's last frame.
    if (stoppedAtEnd.load()) {
        long long start = rangeIn.load();
        if (reverse) {
            const long long from = reverseStartIndex.load();
            start = source->getFrameCount() > 0 && from >= rangeIn.load() && from <= rangeOut.load()
                        ? from
                        : rangeOut.load();
        }
        seekInternal(start, false, true);
        stoppedAtEnd = false;
    }
    // Any seek made just above is still pending or has set the start index, so this reads the new
    // position and not the old end.
    const long long p = getCurrentFrameIndex();
    if (rangeOut.load() >= rangeIn.load() && (p < rangeIn.load() || p > rangeOut.load())) {
        seekInternal(reverse ? rangeOut.load() : rangeIn.load(), false, true);
    }
    // Resuming after a pause: the pause emptied the queue, so a seek to the frame last shown
    // brings the decoder back to it.
    if (!seekPending.load() && lastPresented.load() >= 0) seekInternal(lastPresented.load(), false, true);

    failureCode = 0;
    resetActualRenderFpsStats();
    endOfStream = false;

    const double fps = getEffectiveFps();
    long long start = 0;
    const char* from = "Target (Queue/Index)";
    {
        std::lock_guard lock(queueMutex);
        // The clock should start on the frame that will be shown first, so a queued frame comes
        // before the held one. The held one counts only within one frame of the start index, as it
        // may otherwise belong to an older position.
        if (!frameQueue.empty()) {
            start = frameQueue.front().frameIndex;
            from = "Queue";
        } else if (hasCurrentRawFrame.load() &&
                   std::llabs(currentRawFrameIndex.load() - playStartFrameIndex.load()) <= 1) {
            start = currentRawFrameIndex.load();
            from = "CurrentFrame";
        } else {
            start = playStartFrameIndex.load();
        }
    }
    // Frame 48 at 24 fps starts the clock at 2,000,000 us.
    const auto startUs = static_cast<long long>(static_cast<double>(start) / fps * 1000000.0);
    if (reverse && start >= 0) reverseStartIndex = start;
    LogBuilder(Logger::Info) << "[PlayerEngine::play] Starting from " << from << ": " << startUs
                             << " (frameIndex=" << start << ", direction=" << (reverse ? "reverse" : "forward")
                             << ")";
    if (reverse) {
        LogBuilder(Logger::Info) << "[PlayerEngine::play] reverse_buffer queueTarget=" << currentQueueTargetSize()
                                 << " blockSize=" << currentDecodeBlockSize() << " fps=" << fps;
    }
    updatePlaybackRateFromEstimate(true);
    {
        // The clock, the buffering flag and paused change under one lock, so a seek or pause
        // cannot cancel the buffering halfway through. When buffering, the clock is left standing
        // at startUs although paused is already false.
        std::lock_guard lock(stateMutex);
        size_t target = 0;
        bool buffer = false;
        startupBufferDecision(target, buffer);
        clock.pause();
        clock.setTimeUs(startUs);
        startupTargetFrames = target;
        startupStartTime = now();
        startupBuffering = buffer;
        paused = false;
        if (!buffer) clock.start(startUs);
    }
    maybeNotifyFrameReady();
}

// Remembers the request while the pipeline is not ready; exchange makes repeated calls log once.
// Without a decoder it goes on to play(), which logs the refusal.
void PlayerEngine::playWhenReady() {
    if (currentDecoder() && !pipelineInitialized.load()) {
        if (paused.load() && !playPending.exchange(true))
            Logger::log(
                Logger::Info,
                "[PlayerEngine::play] pipeline not initialized yet: playback starts once it is");
        return;
    }
    play();
}

void PlayerEngine::startPendingPlay() {
    // Readiness is tested first, so a request made too early is kept. The exchange then uses it
    // up, and one request starts playback once.
    if (pipelineInitialized.load() && playPending.exchange(false)) play();
}

void PlayerEngine::pause() {
    playPending = false;
    // A second pause stops here, though it has already withdrawn a pending play.
    if (paused.exchange(true)) return;
    {
        std::lock_guard lock(stateMutex);
        ++generation;
        startupBuffering = false;
    }
    endOfStream = false;
    clock.pause();
    resetActualRenderFpsStats();
    Logger::log(Logger::Info, "[PlayerEngine::pause] Paused");
    std::deque<RawFrame> flushed;
    bool keptSeekFrame = false;
    {
        std::lock_guard lock(queueMutex);
        flushed.swap(frameQueue);
        // Nothing shown since the last seek (a pause right after play, before its first frame was
        // drawn): the frame that seek brought stays to be shown, or the preview is left without one.
        if (lastPresented.load() < 0 && !flushed.empty()) {
            frameQueue.push_back(std::move(flushed.front()));
            keptSeekFrame = true;
        }
    }
    if (keptSeekFrame) notifyFrameReadyNow();
    if (lastPresented.load() >= 0) playStartFrameIndex = lastPresented.load();
    if (direction.load() == Reverse) {
        // Reverse goes on below the frame last shown: with frame 50 on screen, 49 is decoded next.
        nextDecode = playStartFrameIndex.load() - 1;
        resetReversePacing();
    }
    const double fps = getEffectiveFps();
    const long long index = playStartFrameIndex.load();
    if (index >= 0 && fps > 0.0) {
        const auto time = static_cast<long long>(static_cast<double>(index) / fps * 1000000.0);
        clock.setTimeUs(time);
        LogBuilder(Logger::Info) << "[PlayerEngine::pause] Synced clock to frame " << index << " (new time=" << time
                                 << "us)";
    }
    LogBuilder(Logger::Info) << "[PlayerEngine::pause] playStartFrameIndex set to " << index;
}

// Pausing first matters: seekInternal waits for the picture only while paused. The target is frame
// 0, not the start of the playback range.
void PlayerEngine::stop() {
    pause();
    seekInternal(0, true);
}

void PlayerEngine::seek(long long frame) { seekInternal(frame, true); }

// Publishes a new target for the decode thread and discards everything belonging to the old
// position. With wait set it blocks only while paused; forPlay is passed on through
// seekStartsPlay.
void PlayerEngine::seekInternal(long long frame, bool wait, bool forPlay) {
    std::unique_lock seekLock(seekMutex);
    {
        std::lock_guard lock(stateMutex);
        ++generation;
        const bool wasBuffering = startupBuffering.exchange(false);
        startClockAtCurrentTimeIfBuffering(wasBuffering);
    }
    const auto source = currentDecoder();
    // With 100 frames, -5 becomes 0 and 150 becomes 99. If the count is not positive, only the
    // lower limit applies.
    long long target = std::max(frame, 0LL);
    if (source) {
        const long long count = source->getFrameCount();
        if (count > 0 && frame >= count) target = count - 1;
    }
    std::deque<RawFrame> flushed;
    {
        std::lock_guard lock(queueMutex);
        flushed.swap(frameQueue);
    }
    seekTarget = target;
    seekStartsPlay = forPlay;
    seekCompleted = false;
    playStartFrameIndex = target;
    stoppedAtEnd = false;
    endOfStream = false;
    sampledStep = 0;
    lastSampled = -1;
    failureCode = 0;
    resetActualRenderFpsStats();
    LogBuilder(Logger::Info) << "[PlayerEngine::seek] requested frameIndex=" << target;
    lastPresented = -1;
    hasCurrentRawFrame = false;
    const double fps = getEffectiveFps();
    clock.setTimeUs(static_cast<long long>(static_cast<double>(target) * 1000000.0 / fps));
    if (direction.load() == Reverse) {
        nextDecode = target - 1;
        resetReversePacing();
    }
    // Raised after the target, the clock and the reset state are written, so a thread that sees it
    // finds them ready.
    seekPending = true;
    wakeDecodeThread();
    if (!wait || !paused.load()) return;
    // The wait releases seekMutex and checks seekCompleted first, so a seek that finished early is
    // not missed. After 500 ms the caller goes on, but the request is not withdrawn.
    const bool completed =
        seekCv.wait_for(seekLock, std::chrono::milliseconds(500), [this] { return seekCompleted.load(); });
    if (completed) {
        Logger::log(Logger::Info, "[PlayerEngine::seek] Synchronous seek completed");
    } else {
        Logger::log(Logger::Warning, "[PlayerEngine::seek] Timeout waiting for seek");
    }
}

void PlayerEngine::setPlaybackRange(long long in, long long out) {
    const auto source = currentDecoder();
    if (!source) return;
    const long long count = source->getFrameCount();
    if (count < 1) return;
    // With 100 frames, -3 and 500 give 0 to 99. An end before the start collapses to one frame: 60
    // and 40 give 60 to 60.
    const long long newIn = in < 0 ? 0 : std::min(in, count - 1);
    const long long newOut = std::max(newIn, std::min(out, count - 1));
    if (newIn == rangeIn.load() && newOut == rangeOut.load()) return;
    const long long p = getCurrentFrameIndex();
    rangeIn = newIn;
    rangeOut = newOut;
    // Seeks even when the position is already inside, which empties the queue of frames chosen for
    // the old range. Position 80 with a new range of 10 to 50 moves to 50.
    seekInternal(std::clamp(p, newIn, newOut), false);
}

void PlayerEngine::setPlaybackSpeed(double speed) {
    // The sign is dropped, as direction is set separately: -4 plays at 4, and 0.5 is raised to 1.
    const double s = std::clamp(std::fabs(speed), 1.0, 16.0);
    const double old = speedFactor.exchange(s);
    updatePlaybackRateFromEstimate(true);
    if (std::fabs(old - s) < 1e-9) return;
    if (currentDecoder()) {
        const long long presented = lastPresented.load();
        // Queued frames were chosen for the old speed, so decoding starts afresh from the frame on
        // screen.
        seekInternal(presented >= 0 ? presented : playStartFrameIndex.load(), true);
    } else {
        sampledStep = 0;
        lastSampled = -1;
    }
}

void PlayerEngine::setTargetFps(double fps) {
    const long long presented = lastPresented.load();
    const long long anchor = presented >= 0 ? presented : playStartFrameIndex.load();
    LogBuilder(Logger::Info) << "[PlayerEngine::setTargetFps] target fps=" << fps
                             << " anchoring to presented frame=" << anchor;
    if (fps <= 0.0) {
        targetFpsActive = false;
        Logger::log(Logger::Info, "[PlayerEngine::setTargetFps] disabled (using source fps)");
    } else {
        targetFps = fps;
        targetFpsActive = true;
        LogBuilder(Logger::Info) << "[PlayerEngine::setTargetFps] target fps=" << fps;
    }
    // Read after the switch, so the anchor frame is converted with the new rate.
    const double e = getEffectiveFps();
    if (e > 0.0 && anchor >= 0) {
        // The extra thousandth of a frame makes up for truncation. Frame 1 at 24 fps is 41,666 us,
        // which converts back to 0.99998 and floors to 0; with 41 us added it floors to 1.
        const long long t = static_cast<long long>(static_cast<double>(anchor) / e * 1000000.0) +
                            static_cast<long long>(1000.0 / e);
        clock.setTimeUs(t);
        playStartFrameIndex = anchor;
        LogBuilder(Logger::Info) << "[PlayerEngine::setTargetFps] Clock adjusted to " << t
                                 << "us to maintain frame " << anchor;
    }
    updatePlaybackRateFromEstimate(true);
}

void PlayerEngine::setReversePlayback(bool reverse) { setPlaybackDirection(reverse ? Reverse : Forward); }

void PlayerEngine::setPlaybackDirection(PlaybackDirection newDirection) {
    // The new direction is stored before anything else, so the rate update at the end picks up the
    // right sign. Setting the same direction again disturbs nothing.
    if (direction.exchange(newDirection) == newDirection) return;
    {
        std::lock_guard lock(stateMutex);
        ++generation;
        const bool wasBuffering = startupBuffering.exchange(false);
        startClockAtCurrentTimeIfBuffering(wasBuffering);
    }
    LogBuilder(Logger::Info) << "[PlayerEngine::setPlaybackDirection] direction="
                             << (newDirection < 0 ? "reverse" : "forward");
    std::deque<RawFrame> flushed;
    {
        std::lock_guard lock(queueMutex);
        flushed.swap(frameQueue);
    }
    stoppedAtEnd = false;
    endOfStream = false;
    sampledStep = 0;
    lastSampled = -1;
    // No seek is made here; the decode position and the remembered reverse start are cleared
    // because they belonged to the old direction.
    nextDecode = -1;
    reverseStartIndex = -1;
    resetReversePacing();
    failureCode = 0;
    resetActualRenderFpsStats();
    updatePlaybackRateFromEstimate(true);
}

// Ends startup buffering without moving the position. With false the clock stays paused even if
// playback is active, and starting it is up to the caller.
void PlayerEngine::cancelStartupBuffer(bool startClockIfActive) {
    std::lock_guard lock(stateMutex);
    ++generation;
    const bool wasBuffering = startupBuffering.exchange(false);
    if (startClockIfActive) startClockAtCurrentTimeIfBuffering(wasBuffering);
}

}  // namespace quorvex::core
