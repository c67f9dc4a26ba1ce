/*
 * Runs an FFmpegEncoder on a thread of its own, fed through a bounded queue. start opens the
 * encoder on the caller's thread and launches threadMain; pushFrame queues frames, waiting while
 * the queue is full, and threadMain encodes them in order. stop ends the thread, then closes and
 * releases the encoder. queueMutex and queueCv serve producers and the thread alike: accepting
 * says whether frames may still be queued, running whether the thread is at work. A failed encode
 * clears both and ends the thread by itself, but the encoder stays until stop or the next start.
 */
#include "core/encoder/encoder_worker.h"

#include <chrono>
#include <exception>

#include "core/utils/logger.h"

namespace quorvex::core {
namespace {

using Clock = std::chrono::steady_clock;
// The longest a timed wait lasts before the flags are looked at again. It is needed because a
// caller's abort flag and pause() change without notifying queueCv.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

int64_t millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A null flag means the caller gave no way to abort.
bool isSet(const std::atomic<bool>* flag) { return flag != nullptr && flag->load(); }

}  // namespace

// Drains the queue first, so destruction can block until every queued frame is encoded and the
// encoder is closed.
EncoderWorker::~EncoderWorker() { stop(true); }

bool EncoderWorker::start(const FFmpegEncoder::Settings& settings, uint64_t maxQueue) {
    if (running) return false;
    // A thread that ended on its own (fatal failure) is joined before a new one starts.
    if (encodeThread.joinable()) encodeThread.join();
    fatal = false;
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        fatalErrorMessage.clear();
        fatalErrorCode = 0;
        encoderError.clear();
        encoderErrorCode = 0;
    }
    encoder = std::make_unique<FFmpegEncoder>();
    if (!encoder->open(settings)) {
        // Copied before the encoder is released: without an encoder, getEncoderError and
        // getEncoderErrorCode answer from these copies.
        const std::string text = encoder->getLastError();
        {
            std::lock_guard<std::mutex> lock(errorMutex);
            encoderError = text;
            encoderErrorCode = encoder->getLastErrorCode();
        }
        LogBuilder(Logger::Error) << "EncoderWorker: failed to open encoder: " << text;
        encoder.reset();
        return false;
    }
    capacity = maxQueue;
    inFlight = 0;
    encodedFrames = 0;
    writtenPacketsFinal = 0;
    queueFullWaits = 0;
    queueFullWaitMs = 0;
    maxQueueDepth = 0;
    lastCloseOk = true;
    drainOnStop = true;
    // Both must be set before the thread starts: if it found accepting false and the queue empty,
    // it would end at once.
    running = true;
    accepting = true;
    paused = false;
    encodeThread = std::thread(&EncoderWorker::threadMain, this);
    return true;
}

// Returns false when the worker is stopped, the caller aborts or the time runs out. The frame is
// moved only at the push, so after false the caller still has it intact.
bool EncoderWorker::pushFrame(RGBFrame&& frame, const std::atomic<bool>* abort,
                              int64_t timeoutMs) {
    if (!running || !accepting) return false;
    std::unique_lock<std::mutex> lock(queueMutex);
    const auto t0 = Clock::now();
    const uint64_t cap = capacity;
    bool waited = false;

    if (timeoutMs == kUnlimitedTimeout) {
        waited = frameQueue.size() >= cap;
        // Testing the two flags as well lets a stop or a fatal failure release the producer; by
        // then nobody may be left to make room.
        queueCv.wait(lock, [&] { return !running || !accepting || frameQueue.size() < cap; });
    } else if (frameQueue.size() >= cap && accepting) {
        if (isSet(abort)) return false;
        // Negative timeouts count as 0. With 250 ms and a queue that stays full, the waits end at
        // about 100, 200 and 250 ms, then the push fails.
        const auto deadline = t0 + std::chrono::milliseconds(std::max<int64_t>(0, timeoutMs));
        while (running) {
            if (!accepting || frameQueue.size() < cap) break;
            if (isSet(abort)) return false;
            const auto now = Clock::now();
            queueCv.wait_until(lock, std::min(now + kWaitSlice, deadline));
            // Room is tested again at the deadline, so a slot freed at the last moment is still
            // used.
            if (Clock::now() >= deadline && frameQueue.size() >= cap) return false;
        }
        waited = true;
    }
    // Waits given up inside the loop have already returned, so they are not counted.
    if (waited) {
        ++queueFullWaits;
        queueFullWaitMs += millisecondsBetween(t0, Clock::now());
    }
    // A wait can also end because of a stop, so an end of waiting does not prove there is room.
    if (isSet(abort) || !running || !accepting) return false;

    frameQueue.push_back(std::move(frame));
    const uint64_t depth = frameQueue.size();
    // Raises the maximum and never lowers it: a failed exchange reloads seen, and the loop ends
    // once the stored value is at least depth.
    uint64_t seen = maxQueueDepth.load();
    while (depth > seen && !maxQueueDepth.compare_exchange_weak(seen, depth)) {
    }
    queuedCount = depth;
    // Unlocked first, so that the woken thread does not run straight into a held mutex.
    lock.unlock();
    queueCv.notify_one();
    return true;
}

// Takes effect between frames: the one being encoded is finished, and producers can go on filling
// the queue up to its capacity.
void EncoderWorker::pause() {
    if (running) paused = true;
}

void EncoderWorker::resume() {
    if (!running) return;
    {
        // Under the lock so a waiter cannot miss the change between its check and its wait.
        std::lock_guard<std::mutex> lock(queueMutex);
        paused = false;
    }
    queueCv.notify_all();
}

void EncoderWorker::threadMain() {
    LogBuilder() << "EncoderWorker: thread started";
    try {
        while (true) {
            if (paused) {
                std::unique_lock<std::mutex> lock(queueMutex);
                queueCv.wait_for(lock, kWaitSlice,
                                 [this] { return !paused || !running || !accepting; });
                continue;
            }
            RGBFrame frame;
            {
                std::unique_lock<std::mutex> lock(queueMutex);
                // A stop without draining leaves at once, even with frames queued; stop clears
                // them itself.
                if (!accepting && !drainOnStop) {
                    running = false;
                    break;
                }
                // Paused between the check above and this lock: a frame queued after the pause
                // must wait for the resume.
                if (paused) continue;
                if (frameQueue.empty()) {
                    // Has no predicate, so it can end by a notification, by the time limit or for
                    // no reason; hence every condition is tested again below.
                    queueCv.wait_for(lock, kWaitSlice);
                    // An empty queue that takes no more frames is fully drained: this is how
                    // stop(true) ends the thread.
                    if (frameQueue.empty() && !accepting) {
                        running = false;
                        break;
                    }
                    if (!running) break;
                    if (frameQueue.empty()) continue;
                    if (paused) continue;
                    // stop(false) arrived during the wait: go back to the exit test instead of
                    // encoding another frame.
                    if (!accepting && !drainOnStop) continue;
                }
                // Taken out under the lock but encoded after its release, so producers can queue
                // frames during a slow encode.
                frame = std::move(frameQueue.front());
                frameQueue.pop_front();
                queuedCount = frameQueue.size();
            }
            queueCv.notify_one();
            if (!encoder) continue;
            ++inFlight;
            const bool ok = encoder->encodeFrame(frame);
            --inFlight;
            if (ok) {
                ++encodedFrames;
                continue;
            }
            std::string message = encoder->getLastError();
            if (message.empty()) message = "encodeFrame failed";
            setFatalError(message, encoder->getLastErrorCode());
            LogBuilder(Logger::Error) << "EncoderWorker: fatal encodeFrame failure: " << message;
            {
                // Changed under the lock so that a producer cannot miss it between its test and
                // its sleep. The notification then wakes them all, and their pushes return false.
                std::lock_guard<std::mutex> lock(queueMutex);
                accepting = false;
                running = false;
            }
            queueCv.notify_all();
            break;
        }
    } catch (const std::exception& e) {
        setFatalError(e.what(), 0);
        accepting = false;
        LogBuilder(Logger::Error) << "EncoderWorker: UNHANDLED EXCEPTION in threadMain: "
                                  << e.what();
    } catch (...) {
        setFatalError("unknown encoder worker exception", 0);
        accepting = false;
        LogBuilder(Logger::Error) << "EncoderWorker: UNHANDLED UNKNOWN EXCEPTION in threadMain";
    }
    {
        // Every way out of the loop passes here, exceptions included, so no producer stays blocked
        // on a thread that has ended.
        std::lock_guard<std::mutex> lock(queueMutex);
        running = false;
    }
    queueCv.notify_all();
    LogBuilder() << "EncoderWorker: thread exiting";
}

// Saves the packet count for the time after the encoder is released. stop calls it on both sides
// of close, so packets written during close are included and a lower reading afterwards cannot
// reduce the total.
void EncoderWorker::raiseWrittenPacketsFinal() {
    if (!encoder) return;
    const int64_t written = encoder->getWrittenPackets();
    int64_t seen = writtenPacketsFinal.load();
    while (written > seen && !writtenPacketsFinal.compare_exchange_weak(seen, written)) {
    }
}

// With finish, encodes what is queued, joins and closes the encoder; without it, drops the queue
// and reports success. The result is false only when close fails.
bool EncoderWorker::stop(bool finish) {
    // Nothing is left to stop, as when the destructor follows an explicit stop, so the earlier
    // result is repeated. After a fatal failure the encoder still exists, and the full path below
    // is taken.
    if (!running && !encoder) {
        if (encodeThread.joinable()) encodeThread.join();
        return lastCloseOk;
    }
    const auto t0 = Clock::now();
    const uint64_t queuedAtStart = queuedCount;
    const int64_t inFlightAtStart = inFlight;
    const int64_t encodedAtStart = encodedFrames;

    {
        // Set together under the lock, so the thread cannot see the stop with an old drainOnStop.
        // paused is cleared because a paused thread would take no more frames and the join would
        // not return.
        std::lock_guard<std::mutex> lock(queueMutex);
        drainOnStop = finish;
        accepting = false;
        paused = false;
    }
    if (!finish) {
        // Called before the join, while the thread may still be inside encodeFrame, so closeFast
        // has to bear that overlap.
        if (encoder) encoder->closeFast();
        raiseWrittenPacketsFinal();
        std::lock_guard<std::mutex> lock(queueMutex);
        frameQueue.clear();
        queuedCount = 0;
    }
    queueCv.notify_all();
    // Must come before close: from here on the worker thread no longer uses the encoder.
    if (encodeThread.joinable()) encodeThread.join();
    running = false;
    const auto t1 = Clock::now();

    bool result = true;
    if (encoder) {
        if (finish) {
            LogBuilder() << "EncoderWorker::stop begin queued=" << queuedAtStart
                         << " inflight=" << inFlightAtStart << " encoded=" << encodedAtStart;
            raiseWrittenPacketsFinal();
            const bool closed = encoder->close();
            raiseWrittenPacketsFinal();
            if (!closed) {
                std::string message = encoder->getLastError();
                if (message.empty()) message = "encoder close failed";
                // Kept as the fatal error because the encoder, with its own message, is released
                // just below.
                setFatalError(message, encoder->getLastErrorCode());
                LogBuilder(Logger::Error) << "EncoderWorker: encoder close failed: " << message;
                result = false;
            }
        }
        encoder.reset();
    }
    lastCloseOk = result;
    const auto t2 = Clock::now();
    LogBuilder() << "EncoderWorker::stop end joinMs=" << millisecondsBetween(t0, t1)
                 << " closeMs=" << millisecondsBetween(t1, t2)
                 << " totalMs=" << millisecondsBetween(t0, t2)
                 << " encodedFinal=" << encodedFrames.load()
                 << " writtenFinal=" << writtenPacketsFinal.load()
                 << " maxQueue=" << maxQueueDepth.load() << "/" << capacity.load()
                 << " queueFullWaits=" << queueFullWaits.load()
                 << " queueFullWaitMs=" << queueFullWaitMs.load()
                 << " closeOk=" << (result ? 1 : 0);
    return result;
}

// Asks the live encoder, else returns the saved open failure. After a successful start and a stop
// that is empty; the fatal error is what remains to be read.
std::string EncoderWorker::getEncoderError() const {
    if (encoder) return encoder->getLastError();
    std::lock_guard<std::mutex> lock(errorMutex);
    return encoderError;
}

std::string EncoderWorker::getOpenedEncoderName() const {
    return encoder ? encoder->getOpenedEncoderName() : std::string();
}

std::string EncoderWorker::getFatalErrorMessage() const {
    std::lock_guard<std::mutex> lock(errorMutex);
    return fatalErrorMessage;
}

int EncoderWorker::getEncoderErrorCode() const {
    if (encoder) return encoder->getLastErrorCode();
    std::lock_guard<std::mutex> lock(errorMutex);
    return encoderErrorCode;
}

int EncoderWorker::getFatalErrorCode() const {
    std::lock_guard<std::mutex> lock(errorMutex);
    return fatalErrorCode;
}

void EncoderWorker::setFatalError(const std::string& message, int code) {
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        fatalErrorMessage = message;
        fatalErrorCode = code;
    }
    // Raised last, so that whoever sees it finds the message and code already stored.
    fatal = true;
}

// The live count while an encoder exists, then the total saved by stop.
int64_t EncoderWorker::writtenPackets() const {
    return encoder ? encoder->getWrittenPackets() : writtenPacketsFinal.load();
}

}  // namespace quorvex::core
