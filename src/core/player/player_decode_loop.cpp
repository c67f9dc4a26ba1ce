// The decode thread: seeks, forward (sequential and sampled) decoding, reverse decoding in blocks
// and by samples, the start-up buffer and the classification of decode failures.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "core/player/player_engine.h"
#include "core/player/player_source_kind.h"
#include "core/utils/logger.h"

namespace quorvex::core {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr microseconds kNoSleep{0};

// A negative span counts as zero, so callers can cast the result to uint64_t without wrapping.
int64_t elapsedUs(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::max<int64_t>(std::chrono::duration_cast<microseconds>(to - from).count(), 0);
}

}  // namespace

// ---------------------------------------------------------------- queue targets

size_t PlayerEngine::currentDecodeBlockSize() const {
    // Forward play works frame by frame. In reverse the block is what can be decoded in three
    // frame periods, held between 50 and 125 ms: at 25 fps the window is 120000 us, and at 20000
    // us per frame that makes 6. The lower bounds on fps and cost keep both divisions away from
    // zero.
    if (direction.load() != Reverse) return 1;
    const double fps = getEffectiveFps();
    const auto period = static_cast<uint64_t>(1000000.0 / std::max(fps, 1.0));
    const uint64_t window = std::clamp<uint64_t>(3 * period, 50000, 125000);
    const uint64_t cost = std::max<uint64_t>(estimatedDecodeUs.load(), 1000);
    return static_cast<size_t>(std::clamp<uint64_t>(window / cost, 2, 8));
}

size_t PlayerEngine::currentQueueTargetSize() const {
    // Start-up buffering overrides direction. In reverse the queue holds six blocks so that a
    // whole block can be decoded while others are shown: a block of 6 asks for 36 frames, subject
    // to reverseQueueCap.
    if (startupBuffering.load()) return std::max<size_t>(startupTargetFrames.load(), 2);
    if (direction.load() == Reverse) return std::min(reverseQueueCap, std::max<size_t>(12, 6 * currentDecodeBlockSize()));
    return queueMax;
}

void PlayerEngine::updateDecodeEstimate(uint64_t sampleUs) {
    const uint64_t estimate = estimatedDecodeUs.load();
    // A moving average that gives the new sample a weight of one eighth: an estimate of 8000 and a
    // sample of 16000 give (56000 + 16000) / 8 = 9000. One slow frame therefore shifts the block
    // size little.
    estimatedDecodeUs = (7 * estimate + std::max<uint64_t>(sampleUs, 1000)) >> 3;
    updatePlaybackRateFromEstimate(false);
}

// ---------------------------------------------------------------- start-up buffer

bool PlayerEngine::pollStartupBuffer() {
    // Returns true while playback should go on waiting. stateMutex is taken before queueMutex
    // here; taking them in the opposite order elsewhere could deadlock.
    std::lock_guard stateLock(stateMutex);
    if (!startupBuffering.load()) return false;
    const auto t = now();
    const int64_t elapsed = elapsedUs(startupStartTime, t);
    size_t n = 0;
    bool eos = false;
    long long front = -1;
    {
        std::lock_guard queueLock(queueMutex);
        n = frameQueue.size();
        eos = endOfStream.load();
        if (n > 0) {
            front = frameQueue.front().frameIndex;
            const long long count = decoder ? decoder->getFrameCount() : 0;
            // A clip or range near its end may hold fewer frames than the target, so having the
            // last frame queued counts as the end and releases the buffer at once.
            if (count > 0 && frameQueue.back().frameIndex >= count - 1) eos = true;
        }
    }
    // Three things end the wait: the end of the clip, enough frames, or 250 ms gone by, the last
    // even with an empty queue.
    if (!eos && n < startupTargetFrames.load() && elapsed < 250000) return true;
    // Time starts at the first queued frame rather than at the requested one: frame 50 at 25 fps
    // gives 2000000 us. With an empty queue front is still -1 and the clock's present time is
    // kept.
    const long long startUs = front >= 0
                                  ? static_cast<long long>(static_cast<double>(front) * 1000000.0 / getEffectiveFps())
                                  : clock.getTimeUs();
    startupBuffering = false;
    if (!paused.load()) {
        // start ignores a running clock, so the time is set separately first; both a running and a
        // stopped clock end up at startUs.
        clock.setTimeUs(startUs);
        clock.start(startUs);
        resetActualRenderFpsStats();
    }
    LogBuilder(Logger::Info) << "[PlayerEngine] startup buffer released frames=" << n
                             << " elapsed_ms=" << elapsed / 1000 << " eos=" << (eos ? "1" : "0");
    return false;
}

// ---------------------------------------------------------------- the loop

void PlayerEngine::decodeLoop() {
    while (!stopRequested.load()) {
        // The try sits inside the loop, so an exception costs one iteration and not the thread.
        // The sleep in the handlers keeps a repeating error from spinning and flooding the log.
        try {
            const auto pause = runDecodeIteration();
            if (pause.count() > 0) sleepUnlessWoken(pause);
        } catch (const std::exception& error) {
            LogBuilder(Logger::Error) << "[DecodeLoop] unexpected exception: " << error.what();
            std::this_thread::sleep_for(milliseconds(10));
        } catch (...) {
            Logger::log(Logger::Error, "[DecodeLoop] unexpected exception");
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
}

void PlayerEngine::sleepUnlessWoken(Micros pause) {
    std::unique_lock lock(wakeMutex);
    // The flag makes a wake stick: one sent while the thread was still decoding ends the next
    // sleep at once, and a spurious wake-up does not end it early. It is cleared afterwards so
    // that it counts once.
    wakeCv.wait_for(lock, pause, [this] { return wakeRequested || stopRequested.load(); });
    wakeRequested = false;
}

void PlayerEngine::wakeDecodeThread() {
    {
        std::lock_guard lock(wakeMutex);
        // Set under the mutex, so the change cannot fall between the sleeper's check of the flag
        // and its wait, where the notification would be lost.
        wakeRequested = true;
    }
    wakeCv.notify_all();
}

std::chrono::microseconds PlayerEngine::runDecodeIteration() {
    if (stopRequested.load()) return kNoSleep;
    // The generation is read before the other state and handed down as g. Work done for it is
    // published after comparing again, which is how a seek made during a decode discards the
    // frame.
    const int64_t g = generation.load();
    const auto source = currentDecoder();
    if (!source) return milliseconds(10);
    const auto dir = static_cast<PlaybackDirection>(direction.load());
    startDecodeWorkersIfNeeded();
    // A seek is looked at before pause and end of stream, so scrubbing works while paused and a
    // seek can leave the end.
    if (seekPending.load()) return processSeek(source, g, dir);
    if (paused.load()) return milliseconds(10);
    if (endOfStream.load()) {
        maybeNotifyFrameReady();
        return milliseconds(2);
    }
    size_t n = 0;
    size_t target = 0;
    {
        std::unique_lock lock(queueMutex);
        n = frameQueue.size();
        const long long count = source->getFrameCount();
        // During start-up the last frame of the clip may already be queued while the queue is
        // below target; decoding further would run past the end and be treated as a failure or end
        // of stream.
        if (startupBuffering.load() && n > 0 && count > 0 && frameQueue.back().frameIndex >= count - 1) {
            endOfStream = true;
            lock.unlock();
            maybeNotifyFrameReady();
            return kNoSleep;
        }
        target = currentQueueTargetSize();
    }
    if (n >= target) {
        maybeNotifyFrameReady();
        return milliseconds(2);
    }
    if (dir == Reverse) {
        return speedFactor.load() > 1.0 ? decodeSampledReverse(source, g) : decodeBlockReverse(source, g);
    }
    // With workers running, frames come out of the reorder map, so a frame left over from
    // single-threaded decoding ahead has no place and is dropped.
    if (workersRunning.load()) {
        dropDecodedAhead();
        return drainReorderMap(source, g);
    }
    return decodeSequentialOrSampled(source, g);
}

std::chrono::microseconds PlayerEngine::processSeek(const std::shared_ptr<Decoder>& source, int64_t g,
                                                    PlaybackDirection dir) {
    long long t = 0;
    bool startsPlay = false;
    {
        std::lock_guard lock(seekMutex);
        // Target and generation are read together under seekMutex. If a newer seek has come in,
        // this one gives up with seekPending still set, and the next iteration takes the newer
        // target.
        if (generation.load() != g) return kNoSleep;
        t = seekTarget.load();
        startsPlay = seekStartsPlay.load();
    }
    LogBuilder(Logger::Info) << "[DecodeLoop] Processing seek to " << t;
    if (workersRunning.load()) resetDecodeWorkers(t);
    // The frame decoded ahead continues the position before the seek; left in place, it would be
    // returned as the first frame after the new one.
    dropDecodedAhead();
    Micros pause = kNoSleep;
    if (!source->seek(t)) {
        Logger::log(Logger::Warning, "[DecodeLoop] Seek failed");
        pause = handleDecodeFailure(source, "seek_failed", false);
    } else {
        {
            // Both containers are declared before the lock, so they are destroyed after it is
            // released, and whatever retireFrameLocked leaves in overflow is freed without holding
            // up the queue.
            std::deque<RawFrame> flushed;
            std::vector<RawFrame> overflow;
            std::lock_guard lock(queueMutex);
            flushed.swap(frameQueue);
            // Their buffers serve the frames decoded after the seek.
            for (RawFrame& frame : flushed) retireFrameLocked(std::move(frame), overflow);
        }
        // The frame at the target is decoded right here, so a seek made while paused also has a
        // picture to show.
        RawFrame prime;
        const bool ok = source->decodeNextFrame(prime);
        if (dir == Reverse) {
            if (ok) {
                applyRawPostProcess(prime);
                std::lock_guard lock(queueMutex);
                // The decoder may have been replaced or another seek made during the decode; the
                // frame is then left out of the queue.
                if (decoder == source && generation.load() == g) frameQueue.push_back(prime);
            } else {
                Logger::log(Logger::Warning, "[DecodeLoop] reverse decodeNextFrame failed after seek!");
            }
            // The target frame itself is queued, so reverse decoding goes on one below it. A
            // target of 0 gives -1, which decodeBlockReverse reads as nothing left. Step 1 follows
            // for the same reason: step 0 is the frame just decoded.
            nextDecode = t - 1;
            sampledStep = 1;
            if (!ok) pause = handleDecodeFailure(source, "reverse_seek_prime", false);
        } else if (ok) {
            // Decoding ahead serves forward play only: paused (scrubbing, stepping) the seek would
            // wait for a frame no one sees, since play seeks again.
            if (workersRunning.load() || (paused.load() && !startsPlay)) {
                applyRawPostProcess(prime);
            } else {
                correctWhileDecodingAhead(source, prime);
            }
            bool unchanged = false;
            {
                std::lock_guard lock(queueMutex);
                unchanged = decoder == source;
                if (unchanged && generation.load() == g) frameQueue.push_back(prime);
            }
            if (unchanged) LogBuilder(Logger::Info) << "[DecodeLoop] Pushed prime frame index=" << prime.frameIndex;
            sampledStep = 1;
            // The workers were first sent to the target; now they restart behind the frame already
            // queued. If that has index 100, they begin at 101 and do not deliver it twice.
            if (workersRunning.load()) resetDecodeWorkers(prime.frameIndex + 1);
        } else {
            Logger::log(Logger::Warning, "[DecodeLoop] decodeNextFrame failed after seek!");
            pause = handleDecodeFailure(source, "forward_seek_prime", false);
        }
    }
    // Reached after a failed seek as well, so a thread waiting on seekCv is released either way.
    // With a newer generation the flags stay as they are, since the pending request is then the
    // newer one.
    std::unique_lock lock(seekMutex);
    if (generation.load() == g) {
        seekPending = false;
        seekCompleted = true;
        lock.unlock();
        seekCv.notify_all();
        notifyFrameReadyNow();
    }
    return pause;
}

std::chrono::microseconds PlayerEngine::decodeSequentialOrSampled(const std::shared_ptr<Decoder>& source,
                                                                  int64_t g) {
    RawFrame frame;
    // -1 stands for plain sequential decoding; a value from 0 up is the sampled step, and the
    // branches below test its sign.
    long long s = -1;
    const double speed = speedFactor.load();
    if (speed > 1.0) {
        dropDecodedAhead();  // every sampled frame is sought
        const long long a = playStartFrameIndex.load();
        const long long span = std::max(rangeOut.load() - a + 1, 1LL);
        const double sp = std::clamp(speed, 1.0, 16.0);
        // Step s shows frame a + floor(s * sp). With 10 frames at speed 4, count is 3 and the
        // steps give offsets 0, 4 and 8; since the last offset, 9, is not among them, total
        // becomes 4 and the added step is clamped to 9. The final frame of the range is thus shown
        // at any speed.
        const long long count = std::max(static_cast<long long>(std::ceil(static_cast<double>(span) / sp)), 1LL);
        const auto last = static_cast<long long>(std::floor(static_cast<double>(count - 1) * sp));
        const long long total = span - 1 > last ? count + 1 : count;
        s = sampledStep.load();
        if (s >= total) {
            lastSampled =
                a + std::min(span - 1, static_cast<long long>(std::floor(static_cast<double>(total - 1) * sp)));
            // exchange returns the former value, so the message is written on the change to end of
            // stream and not on later passes.
            if (!endOfStream.exchange(true)) {
                LogBuilder(Logger::Info) << "[DecodeLoop] sampled playback reached end lastSampled="
                                         << lastSampled.load();
            }
            maybeNotifyFrameReady();
            return kNoSleep;
        }
        const long long offset =
            std::min(static_cast<long long>(std::floor(static_cast<double>(std::max(s, 0LL)) * sp)), span - 1);
        // The step has not moved yet, so the same frame is tried again after the sleep.
        if (!source->seek(a + offset)) return milliseconds(2);
    }
    uint64_t decodeUs = 0;
    const bool ok = nextDecodedFrame(source, frame, decodeUs);
    updateDecodeEstimate(decodeUs);
    if (!ok) {
        // A failure under an older generation belongs to a position already given up, so it
        // neither pauses playback nor ends the stream.
        if (generation.load() == g) return handleDecodeFailure(source, "sequential", true);
        return kNoSleep;
    }
    // The next sampled frame needs a seek of its own, so decoding the following one beside the
    // correction would be wasted work here.
    if (s >= 0) {
        applyRawPostProcess(frame);
    } else {
        correctWhileDecodingAhead(source, frame);
    }
    {
        std::lock_guard lock(queueMutex);
        // State is checked again because decode and correction ran without the lock; a pause, seek
        // or decoder change in that time makes the frame stale.
        if (decoder == source && !paused.load() && !seekPending.load() && generation.load() == g) {
            frameQueue.push_back(frame);
        }
    }
    // A seek in the meantime has set its own step, which must not be overwritten.
    if (s >= 0 && generation.load() == g) sampledStep = s + 1;
    maybeNotifyFrameReady();
    return kNoSleep;
}

std::chrono::microseconds PlayerEngine::decodeBlockReverse(const std::shared_ptr<Decoder>& source, int64_t g) {
    const long long next = nextDecode.load();
    if (next < 0) {
        maybeNotifyFrameReady();
        return milliseconds(2);
    }
    size_t n = 0;
    {
        std::lock_guard lock(queueMutex);
        n = frameQueue.size();
    }
    const size_t target = currentQueueTargetSize();
    // Waits until the queue is half empty: with a target of 36, nothing is decoded until fewer
    // than 18 frames remain. Each block costs a seek, so filling up one frame at a time would be
    // slow.
    const size_t lowWater = std::max<size_t>(target / 2, 1);
    if (n >= lowWater || n >= target) {
        maybeNotifyFrameReady();
        return milliseconds(1);
    }
    const size_t free = target - n;
    // The block is limited by free space, block size and the frames left down to 0. From next = 99
    // with a block of 6 it covers 94 to 99 and the cursor goes to 93; from next = 3 it covers 0 to
    // 3 and the cursor becomes -1.
    const long long count =
        std::min<long long>(std::max<long long>(std::min(free, currentDecodeBlockSize()), 1), next + 1);
    const long long blockStart = next - count + 1;
    const long long newNext = next - count;
    const int64_t t = nowNs();
    if (t - lastReverseDecodeLogNs.load() >= 500000000LL) {
        lastReverseDecodeLogNs = t;
        LogBuilder(Logger::Info) << "[ReverseDecode] queue=" << n << " capacity=" << free
                                 << " blockStart=" << blockStart << " blockCount=" << count
                                 << " nextAnchor=" << next << " estDecodeUs=" << estimatedDecodeUs.load();
    }
    dropDecodedAhead();
    if (!source->seek(blockStart)) {
        LogBuilder(Logger::Warning) << "[DecodeLoop] Reverse seek failed at blockStart=" << blockStart;
        // The cursor moves past the block that could not be sought, so reverse play skips these
        // frames instead of trying them forever.
        nextDecode = newNext;
        return milliseconds(2);
    }
    std::vector<RawFrame> block;
    bool failed = false;
    uint64_t sumUs = 0;
    for (long long i = 0; i < count; ++i) {
        RawFrame frame;
        const auto t0 = now();
        uint64_t decodeUs = 0;
        if (!nextDecodedFrame(source, frame, decodeUs)) {
            failed = true;
            break;
        }
        // The block is decoded forwards: its next frame is decoded beside this one's correction,
        // as in forward playback, so a frame costs the longer of the two, not their sum.
        if (i + 1 < count) {
            correctWhileDecodingAhead(source, frame);
        } else {
            // The frame after the block was handled before it, and the next block starts with a
            // seek, so there is nothing worth decoding ahead.
            applyRawPostProcess(frame);
        }
        // Wall time over both decode and correction is summed, since decodeUs alone would miss the
        // wait for a slower correction.
        sumUs += static_cast<uint64_t>(elapsedUs(t0, now()));
        block.push_back(std::move(frame));
    }
    if (!block.empty()) {
        updateDecodeEstimate(sumUs / block.size());
        std::lock_guard lock(queueMutex);
        if (decoder == source && generation.load() == g) {
            // Decoded upwards but shown downwards: a block of 94 to 99 is queued as 99 first and
            // 94 last.
            for (auto it = block.rbegin(); it != block.rend(); ++it) frameQueue.push_back(std::move(*it));
        }
    }
    // A seek or direction change meanwhile has set its own cursor.
    if (generation.load() == g) nextDecode = newNext;
    // Frames decoded before the failure are already queued at this point and can still be shown.
    if (failed) {
        LogBuilder(Logger::Warning) << "[DecodeLoop] Reverse block decode stopped early at " << blockStart;
        return handleDecodeFailure(source, "reverse_block", false);
    }
    maybeNotifyFrameReady();
    return kNoSleep;
}

std::chrono::microseconds PlayerEngine::decodeSampledReverse(const std::shared_ptr<Decoder>& source, int64_t g) {
    const long long a = rangeIn.load();
    const long long p = playStartFrameIndex.load();
    const long long span = std::max(p - a, 0LL);
    const double sp = std::clamp(speedFactor.load(), 1.0, 16.0);
    // The mirror of the forward sampling, counted down from p. With p = 9, a = 0 and speed 4, the
    // span is 9 and the steps give frames 9, 5, 1 and, through the added step, 0.
    const long long count = std::max(static_cast<long long>(std::ceil(static_cast<double>(span + 1) / sp)), 1LL);
    const auto last = static_cast<long long>(std::floor(static_cast<double>(count - 1) * sp));
    const long long total = span > last ? count + 1 : count;
    const long long s = sampledStep.load();
    if (s >= total) {
        lastSampled = p - std::min(span, static_cast<long long>(std::floor(static_cast<double>(total - 1) * sp)));
        if (!endOfStream.exchange(true)) Logger::log(Logger::Info, "[DecodeLoop] sampled reverse reached end");
        maybeNotifyFrameReady();
        return milliseconds(2);
    }
    size_t n = 0;
    {
        std::lock_guard lock(queueMutex);
        n = frameQueue.size();
    }
    if (n >= std::max<size_t>(currentQueueTargetSize() / 2, 1)) {
        maybeNotifyFrameReady();
        return milliseconds(1);
    }
    RawFrame frame = takePooledFrame();
    const long long target =
        p - std::min(span, static_cast<long long>(std::floor(static_cast<double>(std::max(s, 0LL)) * sp)));
    dropDecodedAhead();
    if (!source->seek(target)) return milliseconds(2);
    if (!source->decodeNextFrame(frame)) return handleDecodeFailure(source, "reverse_sampled", false);
    // Corrected here like every other decode path, so a pooled frame's old stamp never decides.
    applyRawPostProcess(frame);
    // Step and cursor move on after the frame has really been queued; if it was refused, the same
    // step is still due.
    bool queued = false;
    {
        std::lock_guard lock(queueMutex);
        if (decoder == source && !paused.load() && !seekPending.load() && generation.load() == g) {
            frameQueue.push_back(frame);
            queued = true;
        }
    }
    if (queued) {
        sampledStep = s + 1;
        // Keeps the block path's cursor in line, as that path takes over when the speed is 1 or
        // less.
        nextDecode = target - 1;
        maybeNotifyFrameReady();
    }
    return kNoSleep;
}

// ---------------------------------------------------------------- decoding ahead

bool PlayerEngine::nextDecodedFrame(const std::shared_ptr<Decoder>& source, RawFrame& frame, uint64_t& decodeUs) {
    // The source is compared because the decoder may have been replaced since; a frame from the
    // old one must not enter the new clip.
    if (decodedAhead && decodedAhead->source == source) {
        // Moving it out empties the slot, so the frame is handed over once. A failed decode ahead
        // also surfaces here, when its frame is asked for, and not while the frame before it is
        // still being handled.
        const std::unique_ptr<DecodedAhead> ahead = std::move(decodedAhead);
        frame = std::move(ahead->frame);
        decodeUs = ahead->decodeUs;
        return ahead->ok;
    }
    dropDecodedAhead();
    frame = takePooledFrame();
    const auto t0 = now();
    const bool ok = source->decodeNextFrame(frame);
    decodeUs = static_cast<uint64_t>(elapsedUs(t0, now()));
    return ok;
}

void PlayerEngine::dropDecodedAhead() { decodedAhead.reset(); }

void PlayerEngine::correctWhileDecodingAhead(const std::shared_ptr<Decoder>& source, RawFrame& frame) {
    // Created on first use and kept, so playback does not start a thread for every frame.
    if (!aheadWorker_) aheadWorker_ = std::make_unique<RowWorkers>(1);
    auto ahead = std::make_unique<DecodedAhead>();
    ahead->source = source;
    // Two items: the correction (with its own row workers) and the next decode (with the
    // decoder's threads). The caller takes the second itself when the helper is late.
    const RowWorkers::Body body = [&](int begin, int end) {
        // The range may hold one item or both, so the body loops. The items share no frame: item 0
        // touches the caller's, item 1 the decoder and the new one. Both refer to locals of this
        // function, so run must not return before they are finished.
        for (int item = begin; item < end; ++item) {
            if (item == 0) {
                applyRawPostProcess(frame);
                continue;
            }
            ahead->frame = takePooledFrame();
            const auto t0 = now();
            ahead->ok = source->decodeNextFrame(ahead->frame);
            ahead->decodeUs = static_cast<uint64_t>(elapsedUs(t0, now()));
        }
    };
    try {
        aheadWorker_->run(2, body);
    } catch (...) {
        decodedAhead = std::move(ahead);  // the decoder has moved on either way
        throw;
    }
    // From here the decoder stands one frame further than the caller has seen. The next frame must
    // therefore come through nextDecodedFrame, and a seek has to drop this one first.
    decodedAhead = std::move(ahead);
}

// ---------------------------------------------------------------- failures

int PlayerEngine::classifyFailure(const Decoder& source) const {
    // Result 0 is an end that may be normal, 1 a source that cannot be reached, 2 a decode error.
    // For clips the file is looked up again: missing or no longer a regular file gives 1, still
    // present gives 2.
    if (const auto* clip = dynamic_cast<const QvxcDecoderBase*>(&source)) {
        const int reason = clip->getLastDecodeFailureReason();
        if (reason == kDecodeFailureEndOfClip) return 0;
        if (reason == kDecodeFailureSourceInaccessible) return 1;
        const std::string& path = clip->getFilePath();
        if (path.empty()) return 1;
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) return 1;
        return S_ISREG(status.st_mode) ? 2 : 1;
    }
    if (classifyPlayerSource(source).kind == PlayerSourceKind::Dng) return 0;
    return 2;
}

std::chrono::microseconds PlayerEngine::handleDecodeFailure(const std::shared_ptr<Decoder>& source,
                                                            const char* context, bool endOfClipAcceptable) {
    const int code = classifyFailure(*source);
    // Code 0 ends the stream quietly just where the caller allows it, as sequential decoding does.
    // After a seek or in reverse no end is expected, so there even 0 pauses playback.
    if (!endOfClipAcceptable || code != 0) {
        failureCode = code;
        LogBuilder(Logger::Error) << "[DecodeLoop] decode failure, pausing playback context=" << context
                                  << " reason=" << (code == 1 ? "source_unavailable" : "decode_error");
        pause();
        maybeNotifyFrameReady();
        // A longer pause than elsewhere, so a source that goes on failing is not retried at full
        // speed.
        return milliseconds(50);
    }
    if (!endOfStream.exchange(true)) {
        LogBuilder(Logger::Info) << "[DecodeLoop] reached end of stream context=" << context
                                 << " pending final present lastPresented=" << lastPresented.load();
    }
    maybeNotifyFrameReady();
    return kNoSleep;
}

// ---------------------------------------------------------------- other decode entries

size_t PlayerEngine::warmupActiveDecoderReads(size_t n) {
    if (n == 0 || !paused.load()) {
        LogBuilder(Logger::Info) << "[PlayerEngine] active decoder read warmup skipped reason="
                                 << (n == 0 ? "zero_budget" : "playing");
        return 0;
    }
    const auto source = currentDecoder();
    // dynamic_cast of a null pointer gives null, so the check below also covers having no decoder.
    auto* rebuilt = dynamic_cast<QvxcRebuiltDecoderAdapter*>(source.get());
    if (!rebuilt) {
        Logger::log(Logger::Info, "[PlayerEngine] active decoder read warmup skipped reason=non_rebuilt_decoder");
        return 0;
    }
    const int64_t decoded = rebuilt->warmupSequentialReads(n);
    LogBuilder(Logger::Info) << "[PlayerEngine] active decoder read warmup decoded=" << decoded
                             << " requested=" << n;
    // A negative count becomes 0 here; cast directly to size_t it would turn into a huge number.
    return decoded > 0 ? static_cast<size_t>(decoded) : 0;
}

}  // namespace quorvex::core
