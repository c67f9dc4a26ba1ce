// Presentation: RAW post-processing of decoded frames and render(), which picks the frame for
// the clock, develops it through the ISP, paces reverse play and stops at the end of the range.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/isp/preview_mosaic.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::core {
namespace {

// Corrects decoded frames and turns the one that is due into a texture. Correction runs on the
// decode side or, when the settings have changed since, again in render; a generation number
// stamped on each frame tells which is needed. The render path then develops either a reduced
// mosaic or the full frame and remembers which, so the texture can be looked up again later.
// pipelineMutex guards the ISP, the current frame and the picture; queueMutex guards the queue and
// the processor, and is taken inside pipelineMutex.
constexpr const char* kRawCorrectionMismatch =
    "RAW correction skipped: frame size or Bayer pattern does not match calibration";

// Whether a picture may be developed from a reduced mosaic. The RAW-domain passes on the GPU
// (servo sidecar, bad pixels) need the full mosaic; frame is null where no frame is at hand.
bool reducibleFor(const RawISPProcessorGL* gl, const RawFrame* frame) {
    if (gl == nullptr || (frame != nullptr && (frame->servoCorrection || frame->cpuCorrectedData))) return false;
    const BadPixelCorrectionParams badPixels = gl->badPixelCorrectionParams();
    return !(badPixels.enabled && (badPixels.detectHot || badPixels.detectDead));
}

bool developsReduced(const PreviewRegion& region, bool reducible) {
    return reducible && region.valid() && region.reduction() >= PlayerEngine::kSmallestPreviewReduction;
}

}  // namespace

// data becomes a buffer of the frame's own, the size of the source: data's own buffer when
// nothing else holds it, else a spare one. Its contents are whatever it held.
void PlayerEngine::takePrivateData(RawFrame& frame) {
    const size_t samples = frame.sourceData->size();
    // A snapshot or queued copy of the frame shares this buffer, so writing into it while
    // use_count is above 1 would change samples under another reader.
    if (!(frame.data && frame.data != frame.sourceData && frame.data.use_count() == 1 &&
          frame.data->size() == samples)) {
        frame.data = takeSpareSampleBuffer(samples);
    }
}

// data becomes a private copy of the source samples; the rows are copied by the row workers.
void PlayerEngine::copySourceIntoPrivateData(RawFrame& frame, RowWorkers& workers) {
    const SampleBuffer& source = *frame.sourceData;
    takePrivateData(frame);
    constexpr size_t kRowsOfSamples = 4096;
    // Rounded up so the tail is copied too: 10000 samples make 3 parts, the last one holding 1808.
    const size_t parts = (source.size() + kRowsOfSamples - 1) / kRowsOfSamples;
    uint16_t* target = frame.data->data();
    runRows(&workers, static_cast<int>(parts), [&](int begin, int end) {
        const size_t from = static_cast<size_t>(begin) * kRowsOfSamples;
        const size_t to = std::min(static_cast<size_t>(end) * kRowsOfSamples, source.size());
        std::memcpy(target + from, source.data() + from, (to - from) * sizeof(uint16_t));
    });
}

// Text equal to the last warning is dropped, so a mismatch on each frame is reported once. The
// callback runs after the lock is released and may therefore call methods that take queueMutex.
void PlayerEngine::reportRawCorrectionWarning(const std::string& text) {
    std::function<void(const std::string&)> callback;
    {
        std::lock_guard lock(queueMutex);
        if (text == lastRawCorrectionWarning) return;
        lastRawCorrectionWarning = text;
        callback = rawPostProcessWarningCallback;
    }
    if (callback) callback(text);
}

void PlayerEngine::applyRawPostProcess(RawFrame& frame) { applyRawPostProcess(frame, rowWorkers()); }

// The order matters: the mosaic is reduced from the corrected samples and takes over the
// generation that correctFrame stamped.
void PlayerEngine::applyRawPostProcess(RawFrame& frame, RowWorkers& workers) {
    correctFrame(frame, workers);
    attachPreviewMosaic(frame, workers);
}

void PlayerEngine::correctFrame(RawFrame& frame, RowWorkers& workers) {
    // Read before the work starts. If a refresh comes in during correction, the frame keeps the
    // older number and render corrects it again.
    frame.postProcessGeneration = rawCorrectionGeneration.load();
    frame.servoCorrection.reset();
    frame.cpuCorrectedData.reset();
    frame.previewMosaic.reset();
    // The first pass keeps the decoded samples as the source. Later passes start from them, so
    // corrections never pile up.
    if (!frame.sourceData && frame.data) frame.sourceData = frame.data;

    std::shared_ptr<RawPostProcessor> processor;
    std::shared_ptr<ISPProcessor> routeIsp;
    {
        // The copied pointers keep the processor and ISP alive while they are used without the
        // lock.
        std::lock_guard lock(queueMutex);
        processor = rawPostProcessor;
        routeIsp = postProcessIsp;
    }
    // With correction off, a frame corrected earlier goes back to its decoded samples.
    if (!processor || !processor->isEnabled()) {
        if (frame.sourceData && frame.data != frame.sourceData) frame.data = frame.sourceData;
        return;
    }
    // On false the route has left no sidecar, and the CPU correction below starts from the source
    // samples.
    if (routeIsp && applyGpuServoRoute(frame, *processor, *routeIsp)) return;

    // A corrector that writes every sample from the source needs no copy of it to start from.
    const bool fromSource = frame.sourceData && processor->writesEverySampleFromSource();
    if (fromSource) {
        takePrivateData(frame);
    } else if (frame.sourceData) {
        copySourceIntoPrivateData(frame, workers);
    }
    if (processor->processOnWorkers(frame, workers)) {
        // Once a frame has been corrected, the same mismatch counts as news again and will be
        // reported.
        std::lock_guard lock(queueMutex);
        lastRawCorrectionWarning.clear();
    } else {
        // The buffer from takePrivateData may hold samples of some other frame, which must not
        // reach the screen.
        if (fromSource) frame.data = frame.sourceData;  // uncorrected, as the frame was decoded
        reportRawCorrectionWarning(kRawCorrectionMismatch);
    }
}

// An unchanged target is ignored, so repeated calls cost no new development. A changed one only
// sets a flag, which a paused render picks up.
void PlayerEngine::setPreviewTarget(const PreviewTarget& target) {
    std::lock_guard lock(previewMutex);
    if (target == previewTarget_) return;
    previewTarget_ = target;
    currentFrameRetargeted = true;
}

PlayerEngine::PreviewTarget PlayerEngine::previewTarget() const {
    std::lock_guard lock(previewMutex);
    return previewTarget_;
}

PlayerEngine::PreviewPicture PlayerEngine::previewPicture() const {
    std::lock_guard lock(pipelineMutex);
    return picture;
}

// Reduces the frame ahead of time, so render only has to upload the small mosaic. It is only a
// shortcut: when the region, frame or generation no longer matches, developForPreview reduces the
// frame itself.
void PlayerEngine::attachPreviewMosaic(RawFrame& frame, RowWorkers& workers) {
    if (frame.servoCorrection || frame.cpuCorrectedData || !frame.data) return;
    const PreviewRegion region = previewTarget().shown;
    if (!region.valid() || region.reduction() < kSmallestPreviewReduction) return;
    auto reduced = std::make_shared<PreviewMosaic>();
    reduced->mosaic = reducePreviewMosaic(frame, region, &workers, takeSpareMosaicBuffer());
    if (!reduced->mosaic.data) return;
    reduced->region = region;
    reduced->postProcessGeneration = frame.postProcessGeneration;
    frame.previewMosaic = std::move(reduced);
}

// Develops currentRawFrame for the present target; pipelineMutex must be held. samplesOnGpu says
// that the last upload still holds this frame's samples, and otherwise the upload is forgotten
// here so that a new one is made.
void PlayerEngine::developForPreview(bool samplesOnGpu) {
    const RawFrame& frame = currentRawFrame;
    if (!samplesOnGpu) uploadedInput = 0;
    auto* gl = dynamic_cast<RawISPProcessorGL*>(isp.get());
    const PreviewTarget target = previewTarget();
    picture = PreviewPicture{};
    picture.x1 = frame.width;
    picture.y1 = frame.height;
    pictureReduced = false;
    wholeIsFullOutput = false;
    // True only with a GL ISP, which is why developReduced can use gl without a check.
    const bool reducible = reducibleFor(gl, &frame);
    auto reduces = [&](const PreviewRegion& region) { return developsReduced(region, reducible); };
    auto developReduced = [&](const PreviewRegion& region, int slot) -> unsigned {
        const PreviewMosaic* prepared = frame.previewMosaic.get();
        // A mosaic prepared for an older target, another frame or an older correction would show
        // the wrong picture.
        if (prepared != nullptr && prepared->region == region && prepared->mosaic.frameIndex == frame.frameIndex &&
            prepared->postProcessGeneration == frame.postProcessGeneration) {
            return gl->processSmallMosaic(prepared->mosaic, slot);
        }
        const RawFrame mosaic = reducePreviewMosaic(frame, region, &renderRowWorkers());
        return mosaic.data ? gl->processSmallMosaic(mosaic, slot) : 0u;
    };

    // When both regions are equal, one development serves for both. Otherwise the whole frame uses
    // slot 1 and the part on screen slot 0, so neither overwrites the other.
    const bool wholeApart = target.whole.valid() && !(target.whole == target.shown);
    if (wholeApart && reduces(target.whole)) {
        picture.wholeTexture = developReduced(target.whole, 1);
        picture.wholeWidth = target.whole.width;
        picture.wholeHeight = target.whole.height;
    }
    if (reduces(target.shown)) {
        picture.texture = developReduced(target.shown, 0);
        picture.x0 = target.shown.x0;
        picture.y0 = target.shown.y0;
        picture.x1 = target.shown.x1;
        picture.y1 = target.shown.y1;
        if (!wholeApart && target.whole.valid()) {
            picture.wholeTexture = picture.texture;
            picture.wholeWidth = target.shown.width;
            picture.wholeHeight = target.shown.height;
        }
        pictureReduced = true;
        return;
    }
    // The full development, only of the part on screen when that is not the whole frame. A whole
    // frame wanted apart and not developed reduced (too small a reduction, or a RAW pass that needs
    // the full mosaic) comes from it too: it then develops the whole frame.
    const PreviewRegion& shown = target.shown;
    const bool wholeFromFull = wholeApart && picture.wholeTexture == 0;
    const bool limited = gl != nullptr && shown.valid() && !wholeFromFull &&
                         (shown.x0 > 0.0 || shown.y0 > 0.0 || shown.x1 < frame.width || shown.y1 < frame.height);
    if (limited) {
        // Two pixels around the part on screen, which the window's linear filter reads.
        const int x0 = std::max(0, static_cast<int>(std::floor(shown.x0)) - 2);
        const int y0 = std::max(0, static_cast<int>(std::floor(shown.y0)) - 2);
        const int x1 = std::min(static_cast<int>(frame.width), static_cast<int>(std::ceil(shown.x1)) + 2);
        const int y1 = std::min(static_cast<int>(frame.height), static_cast<int>(std::ceil(shown.y1)) + 2);
        // Takes an origin and a size: a part from 100.4 to 500.2 becomes 98 to 503 with its
        // margin, so the width is 405.
        gl->setDevelopRegion(x0, y0, x1 - x0, y1 - y0);
    }
    processFrameForIsp(frame, samplesOnGpu);
    // Cleared again, so that the region does not carry over to the next development.
    if (limited) gl->setDevelopRegion(0, 0, 0, 0);
    // The output covers the whole frame, so it serves as the whole picture too. Its texture is
    // filled in by presentedTextureLocked, which asks the ISP for it each time.
    if (!limited && picture.wholeTexture == 0) {
        wholeIsFullOutput = true;
        picture.wholeWidth = static_cast<int>(frame.width);
        picture.wholeHeight = static_cast<int>(frame.height);
    }
}

// Does the costly set-up ahead of the first full development, at most one step per call: first the
// pipeline, on a later call the storage. Returns false when there is nothing to prepare. The
// pipeline flag is tested after set-up because ensurePipelineInitializedLocked also returns true
// without a source.
bool PlayerEngine::prepareDevelopmentStorage() {
    std::lock_guard lock(pipelineMutex);
    auto* gl = dynamic_cast<RawISPProcessorGL*>(isp.get());
    if (gl == nullptr) return false;
    // Without a target (no clip size yet) what will be developed is not known.
    const PreviewRegion shown = previewTarget().shown;
    if (!shown.valid() || developsReduced(shown, reducibleFor(gl, nullptr))) return false;
    // Setting the pipeline up compiles the ISP's programs: a turn of its own as well.
    if (!pipelineInitialized.load()) return ensurePipelineInitializedLocked() && pipelineInitialized.load();
    // Samples that are already uploaded will be developed from where they are, so no storage is
    // needed for another upload.
    if (nextDevelopmentUsesSamplesOnGpu()) return false;
    return gl->prepareFullDevelopmentStorage();
}

// Predicts the choice renderUnderLock will make, and has to be kept in step with it. Play brings a
// new frame, while a dirty flag or newer correction generation means a new upload of the held one.
bool PlayerEngine::nextDevelopmentUsesSamplesOnGpu() const {
    if (uploadedInput == 0 || !paused.load() || !hasCurrentRawFrame.load() || currentFrameDirty.load() ||
        currentRawFrame.postProcessGeneration != rawCorrectionGeneration.load()) {
        return false;
    }
    // Paused, render() presents a queued frame other than the held one.
    std::lock_guard queueLock(queueMutex);
    if (frameQueue.empty()) return true;
    // The same pick as in a paused render: the front in reverse, the back in forward play.
    const RawFrame& nearest = direction.load() == Reverse ? frameQueue.front() : frameQueue.back();
    return nearest.frameIndex == currentRawFrame.frameIndex;
}

// Looks the textures up anew instead of trusting the stored names, since the ISP may have released
// its objects after the development. Needs pipelineMutex and an ISP.
unsigned PlayerEngine::presentedTextureLocked() {
    auto* gl = dynamic_cast<RawISPProcessorGL*>(isp.get());
    if (pictureReduced && (gl == nullptr || !gl->holdsSmallMosaicOutput(picture.texture))) {
        // The ISP released its GL objects since: the picture is gone.
        picture.texture = 0;
        picture.wholeTexture = 0;
    }
    if (!pictureReduced) {
        picture.texture = isp->getOutputTexture();
        if (wholeIsFullOutput) {
            picture.wholeTexture = picture.texture;
        } else if (gl == nullptr || !gl->holdsSmallMosaicOutput(picture.wholeTexture)) {
            picture.wholeTexture = 0;
        }
    }
    outputTextureValid = picture.texture != 0;
    return picture.texture;
}

unsigned PlayerEngine::presentedTexture() {
    std::lock_guard lock(pipelineMutex);
    if (!isp || !pipelineInitialized.load() || !outputTextureValid) return 0;
    return presentedTextureLocked();
}

void PlayerEngine::processFrameForIsp(const RawFrame& frame, bool samplesOnGpu) {
    if (auto* gl = dynamic_cast<RawISPProcessorGL*>(isp.get())) {
        // A 4608x3072 upload is 28 MB copied, and each upload buffer's first use new storage
        // that a software rasteriser clears: neither is needed to develop the same samples again.
        if (!samplesOnGpu || uploadedInput == 0) uploadedInput = gl->uploadFrame(frame, frame.servoCorrection);
        // An upload that returns 0 develops nothing, and since uploadedInput stays 0 the next call
        // uploads again.
        if (uploadedInput != 0) {
            gl->developUploaded(uploadedInput, frame.metadata);
            gl->convertForReadback();
        }
        // Only the validation mode sets this reference. The check comes last because it reads back
        // the result of the pass that has just run.
        if (frame.cpuCorrectedData) validateGpuServoCandidate(frame);
        return;
    }
    isp->process(frame);
}

bool PlayerEngine::initializeVideoPipeline(int width, int height) {
    std::lock_guard lock(pipelineMutex);
    return initializeVideoPipelineLocked(width, height);
}

// Needs pipelineMutex. A handle from before must not be developed after the ISP is initialized
// anew, so it is dropped first.
bool PlayerEngine::initializeVideoPipelineLocked(int width, int height, bool logFailure) {
    if (!isp) return false;
    uploadedInput = 0;
    if (isp->initialize(width, height)) {
        pipelineInitialized = true;
        LogBuilder(Logger::Info) << "PlayerEngine: video pipeline initialized (" << width << "x" << height << ")";
        return true;
    }
    pipelineInitialized = false;
    outputTextureValid = false;
    // Makes a paused render develop the held frame again once the pipeline works.
    currentFrameDirty = true;
    if (logFailure) {
        LogBuilder(Logger::Error) << "PlayerEngine: failed to initialize video pipeline (" << width << "x" << height
                                  << ")";
    }
    return false;
}

RawFrame PlayerEngine::currentRawFrameSnapshot() const {
    std::lock_guard lock(pipelineMutex);
    return currentRawFrame;
}

bool PlayerEngine::readProcessedPixels(RGBFrame& frame) {
    std::lock_guard lock(pipelineMutex);
    return isp ? isp->readPixels(frame) : false;
}

// Only sets the flag and asks for a paint; the ISP work is left to render, which holds
// pipelineMutex.
void PlayerEngine::requestReprocessCurrentFrame() {
    currentFrameDirty = true;
    maybeNotifyFrameReady();
}

// Raising the generation makes every frame corrected before it out of date, including those still
// queued; each is corrected again when render picks it. The remembered messages are cleared so
// that the new settings can report their own.
void PlayerEngine::requestRawPostProcessRefresh() {
    ++rawCorrectionGeneration;
    {
        std::lock_guard lock(queueMutex);
        lastRawCorrectionWarning.clear();
        lastServoBypassKey.clear();
    }
    currentFrameDirty = true;
    maybeNotifyFrameReady();
}

// False means that an attempt to initialize failed. True is also returned without an ISP or a
// source, so callers still have to test pipelineInitialized.
bool PlayerEngine::ensurePipelineInitializedLocked() {
    if (pipelineInitialized.load() || !isp) return true;
    const auto source = currentDecoder();
    if (!source) return true;
    const int w = source->getWidth();
    const int h = source->getHeight();
    // A set-up that failed for this ISP and size is tried again on every paint, but logged only
    // when something changed.
    const bool repeat = failedAutoInitIsp == isp.get() && failedAutoInitWidth == w && failedAutoInitHeight == h;
    if (!repeat) {
        LogBuilder(Logger::Info) << "[PlayerEngine::render] Auto-initializing video pipeline " << "(" << w << "x"
                                 << h << ")";
    }
    if (!initializeVideoPipelineLocked(w, h, !repeat)) {
        failedAutoInitIsp = isp.get();
        failedAutoInitWidth = w;
        failedAutoInitHeight = h;
        return false;
    }
    // Forgetting the failure lets a later one with the same ISP and size be logged.
    failedAutoInitIsp = nullptr;
    return true;
}

unsigned PlayerEngine::render() {
    const unsigned texture = renderUnderLock();
    // A play that waited for the pipeline starts once the clip's frame is on screen, so that a
    // pause right after it keeps that frame; outside the lock, since play() takes other locks.
    if (texture != 0) startPendingPlay();
    return texture;
}

// Picks a frame under queueMutex, then develops it without that lock so the decode side can go on
// filling the queue. Returns the texture to draw, or 0 for none.
unsigned PlayerEngine::renderUnderLock() {
    std::lock_guard pipelineLock(pipelineMutex);
    if (!ensurePipelineInitializedLocked()) return 0;

    // While the start-up buffer is filling, the last picture stays up and no frame is taken from
    // the queue.
    if (pollStartupBuffer()) {
        if (isp && pipelineInitialized.load() && outputTextureValid) return presentedTextureLocked();
        return 0;
    }

    // Compared again below, so that a frame picked before a change of generation is not shown
    // after it.
    const int64_t g = generation.load();
    const long long t = clock.getTimeUs();
    const double fps = getEffectiveFps();
    const bool reverse = direction.load() == Reverse;
    const int64_t nowTime = nowNs();
    const double position = static_cast<double>(t) / 1000000.0 * fps;
    // At 0.53 s and 25 fps the position is 13.25, giving 13 forward and 14 in reverse. Reverse
    // uses the index only for its stall log; its pace comes from the credit below.
    const auto desired = static_cast<long long>(reverse ? std::ceil(position) : std::floor(position));
    int64_t gapMs = 0;
    if (reverse) {
        const int64_t previous = lastRenderCallNs.exchange(nowTime);
        if (previous != 0 && nowTime >= previous) gapMs = (nowTime - previous) / 1000000;
    }

    bool haveCandidate = false;
    RawFrame candidate;
    std::vector<RawFrame> overflow;
    size_t pacingQueue = 0;
    double pacingWaitMs = 0.0;
    const bool isPaused = paused.load();
    {
        std::lock_guard queueLock(queueMutex);
        if (!frameQueue.empty()) {
            if (isPaused) {
                // Paused, the frame is copied and stays in the queue, so play can resume without
                // decoding it again. The one already held is not picked twice.
                const RawFrame& nearest = reverse ? frameQueue.front() : frameQueue.back();
                if (!(hasCurrentRawFrame.load() && nearest.frameIndex == currentRawFrame.frameIndex)) {
                    candidate = nearest;
                    haveCandidate = true;
                }
            } else if (!reverse) {
                if (frameQueue.front().frameIndex <= desired) {
                    candidate = std::move(frameQueue.front());
                    frameQueue.pop_front();
                    haveCandidate = true;
                    const long long out = rangeOut.load();
                    // Late frames are skipped, but not beyond the end of the range. With 10, 11
                    // and 12 queued, 12 due and the range ending at 11, frame 10 is retired and 11
                    // is shown.
                    while (candidate.frameIndex < out && !frameQueue.empty() &&
                           frameQueue.front().frameIndex <= desired) {
                        retireFrameLocked(std::move(candidate), overflow);
                        candidate = std::move(frameQueue.front());
                        frameQueue.pop_front();
                    }
                }
            } else {
                pacingQueue = frameQueue.size();
                // At least one frame per second, which also avoids a division by zero; the period
                // on the next line is at least 1 ms.
                const double rate = std::max(fps * std::fabs(appliedRate.load()), 1.0);
                const double period = std::max(1e9 / rate, 1e6);
                const int64_t lastPacing = lastReversePacingNs.load();
                // Credit counts the frames owed: elapsed time over the period, plus what was left.
                // At 25 fps, 50 ms give 1.25, so one frame is shown and 0.25 kept; 20 ms later it
                // is 0.75 and the wait is 10 ms. The first call starts with 1 and shows a frame at
                // once.
                double credit = lastPacing != 0 && nowTime > lastPacing
                                    ? static_cast<double>(nowTime - lastPacing) / period + reversePacingCredit.load()
                                    : 1.0;
                // After a long gap at most two frames of credit remain to be caught up, instead of
                // a burst.
                credit = std::clamp(credit, 0.0, 3.0);
                // Set whether or not a frame is shown, since the elapsed time is now part of the
                // credit and must not count twice.
                lastReversePacingNs = nowTime;
                if (credit >= 1.0) {
                    reversePacingCredit = std::max(credit - 1.0, 0.0);
                    candidate = std::move(frameQueue.front());
                    frameQueue.pop_front();
                    haveCandidate = true;
                    lastReversePopNs = nowTime;
                } else {
                    reversePacingCredit = credit;
                    pacingWaitMs = period * std::clamp(1.0 - credit, 0.0, 1.0) / 1000000.0;
                }
            }
        }
    }
    // Frames that retireFrameLocked put here are freed only now, without queueMutex held.
    overflow.clear();

    // The frame on screen developed again (paused: its settings or the preview target changed,
    // or its picture was lost). samplesOnGpu: only the target changed.
    const auto developHeldFrame = [this](bool samplesOnGpu) {
        // New correction changes the samples, so those on the GPU are out of date and must be
        // uploaded again.
        if (currentRawFrame.postProcessGeneration != rawCorrectionGeneration.load()) {
            applyRawPostProcess(currentRawFrame, renderRowWorkers());
            samplesOnGpu = false;
        }
        developForPreview(samplesOnGpu);
        ++presentedFrameCount;
    };
    bool rendered = false;
    if (haveCandidate && generation.load() == g) {
        if (candidate.postProcessGeneration != rawCorrectionGeneration.load()) {
            applyRawPostProcess(candidate, renderRowWorkers());
        }
        RawFrame previous = std::move(currentRawFrame);
        const bool hadPrevious = hasCurrentRawFrame.load();
        currentRawFrame = std::move(candidate);
        currentRawFrameIndex = currentRawFrame.frameIndex;
        hasCurrentRawFrame = true;
        // Catches a refresh that came in while the frame was being taken over.
        if (currentRawFrame.postProcessGeneration != rawCorrectionGeneration.load()) {
            applyRawPostProcess(currentRawFrame, renderRowWorkers());
        }
        if (isp) {
            currentFrameDirty = false;
            currentFrameRetargeted = false;
            developForPreview(false);
        }
        lastPresented = currentRawFrame.frameIndex;
        ++presentedFrameCount;
        if (reverse && nowTime - lastReverseStallLogNs.load() >= 500000000LL) lastReverseStallLogNs = nowTime;
        const int64_t windowStart = renderFpsWindowStartNs.load();
        if (windowStart != 0 && nowTime > windowStart) {
            // fetch_add returns the count before this frame, hence k + 1 below: the 25th frame of
            // a window one second long gives 25 fps.
            const uint64_t k = renderFpsWindowCount.fetch_add(1);
            if (nowTime - windowStart >= 1000000000LL) {
                actualRenderFps = static_cast<double>(k + 1) * 1e9 / static_cast<double>(nowTime - windowStart);
                renderFpsWindowStartNs = nowTime;
                renderFpsWindowCount = 0;
            }
        } else {
            renderFpsWindowStartNs = nowTime;
            renderFpsWindowCount = 1;
        }
        // The old frame is handed back only after the new one is developed, and under queueMutex
        // as retireFrameLocked requires.
        if (hadPrevious && previous.data) {
            std::lock_guard queueLock(queueMutex);
            retireFrameLocked(std::move(previous), overflow);
        }
        rendered = isp != nullptr;
    } else if (isPaused && hasCurrentRawFrame.load() && isp &&
               (currentFrameDirty.load() || currentFrameRetargeted.load())) {
        currentFrameRetargeted = false;
        // A dirty frame is uploaded again. When only the target changed, the samples already on
        // the GPU are developed anew.
        developHeldFrame(!currentFrameDirty.exchange(false));
        rendered = true;
    } else if (reverse && !isPaused && nowTime - lastReverseStallLogNs.load() >= 500000000LL) {
        // Limits the stall line to one every half second, however often render is called.
        lastReverseStallLogNs = nowTime;
        // The decode time is taken as at least 1000 us, which avoids a division by zero: 40000 us
        // gives 25 fps, and the highest value logged is 1000.
        const double sustainable =
            std::max(1000000.0 / static_cast<double>(std::max<uint64_t>(estimatedDecodeUs.load(), 1000)), 1.0);
        LogBuilder(Logger::Info) << "[ReverseRender] stalled desiredIndex=" << desired
                                 << " lastPresented=" << lastPresented.load() << " queue=" << pacingQueue
                                 << " nextDecode=" << nextDecode.load() << " sustainableFps=" << sustainable
                                 << " pacingWaitMs=" << pacingWaitMs << " renderCallGapMs=" << gapMs;
    }

    if (!paused.load() && generation.load() == g) {
        const auto source = currentDecoder();
        if (source) {
            const long long c = source->getFrameCount();
            // The end is judged by the frame really shown, not by the clock, so the last frame of
            // the range is on screen before play stops. A pending seek holds the check back.
            const long long lp = lastPresented.load();
            if (c > 0 && lp >= 0 && lp < c && !seekPending.load() &&
                ((!reverse && lp >= rangeOut.load()) || (reverse && lp <= rangeIn.load()))) {
                LogBuilder(Logger::Info) << "[PlayerEngine] EOS Reached. LastPresented=" << lp;
                pause();
                stoppedAtEnd = true;
                endOfStream = false;
                notifyFrameReadyNow();
            }
        }
    }

    // Paused on a held frame, the picture must not depend on an earlier development still being
    // there: once the ISP's output is gone (texture 0) the frame is developed again, here, so the
    // paint that follows a resize or an expose draws it instead of the clear colour.
    const bool holdsPausedFrame = isPaused && hasCurrentRawFrame.load();
    if (isp && pipelineInitialized.load() && (rendered || outputTextureValid || holdsPausedFrame)) {
        // Reads 0 when the ISP has lost its output; the held frame is then developed once more,
        // with a full upload.
        unsigned texture = rendered || outputTextureValid ? presentedTextureLocked() : 0;
        if (texture == 0 && !rendered && holdsPausedFrame) {
            currentFrameDirty = false;
            developHeldFrame(false);
            texture = presentedTextureLocked();
        }
        outputTextureValid = texture != 0;
        return texture;
    }
    return 0;
}

}  // namespace quorvex::core
