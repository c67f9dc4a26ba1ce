// Opt-in parallel decode for forward play: workers with their own decoders on the same file
// decode chunks of frames into a reorder map; the decode thread moves them into the queue in
// index order. An index no worker can produce is marked in the map so that emission never stalls
// on it silently.
#include <algorithm>
#include <thread>

#include "core/decoder/decoder_factory.h"
#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "core/player/env_integer.h"
#include "core/player/parallel_decode_limits.h"
#include "core/player/player_engine.h"
#include "core/player/player_source_kind.h"
#include "core/utils/logger.h"
#include "core/utils/env.h"
#include "core/utils/thread_policy.h"

namespace quorvex::core {
namespace {

using std::chrono::milliseconds;

// An entry of the reorder map that stands for a frame no worker could produce.
bool isMissingFrameMarker(const RawFrame& frame) { return !frame.data; }

}  // namespace

// These three report the settings that startDecodeWorkersIfNeeded stored when it last started
// workers, after the memory cap, not the raw environment values.
int PlayerEngine::parallelDecodeThreads() const { return workerCount.load(); }
size_t PlayerEngine::parallelDecodeChunk() const { return workerChunk.load(); }
size_t PlayerEngine::parallelDecodePrefetch() const { return workerPrefetch.load(); }

// Joins the workers, so the caller must not hold workerMutex, which a worker may need before it
// can see the stop flag. The flag is cleared again at the end because the next set of workers
// tests it in its loop.
void PlayerEngine::stopDecodeWorkers() {
    workersRunning = false;
    workersStop = true;
    workerCv.notify_all();
    for (auto& worker : workers) {
        if (worker.joinable()) worker.join();
    }
    workers.clear();
    workersStop = false;
}

// Moves emission and claiming to the same start index. The new generation makes workers drop
// chunks begun before it. The old frames are moved out first, so their buffers are freed after
// workerMutex is released.
void PlayerEngine::resetDecodeWorkers(int64_t start) {
    std::vector<RawFrame> released;
    {
        std::lock_guard lock(workerMutex);
        for (auto& entry : reorderMap) released.push_back(std::move(entry.second));
        reorderMap.clear();
        workerNextEmit = start;
        workerNextIndex = start;
        ++workerGeneration;
    }
    workerCv.notify_all();
}

// Settles threads, prefetch and chunk from the source kind, the environment and the memory budget,
// then starts, keeps or stops the workers. Reverse play runs without them.
void PlayerEngine::startDecodeWorkersIfNeeded() {
    setThreadPolicyMode(ThreadPolicyMode::GuiPreview);
    if (direction.load() == Reverse) {
        if (!workers.empty() || workersRunning.load()) stopDecodeWorkers();
        return;
    }
    const auto source = currentDecoder();
    if (!source) return;
    const PlayerSourceInfo info = classifyPlayerSource(*source);
    if (info.kind == PlayerSourceKind::Rebuilt) {
        int enabled = 0;
        if (!getenvPositive("QUORVEX_REBUILT_ENABLE_PLAYER_PREFETCH", enabled)) {
            if (!workers.empty() || workersRunning.load()) stopDecodeWorkers();
            return;
        }
    }
    const bool dng = info.kind == PlayerSourceKind::Dng;
    long long value = 0;
    // By default only a DNG source with at least two frames gets two threads; the others get one,
    // which leaves parallel decode off.
    long long threads = dng && source->getFrameCount() >= 2 ? 2 : 1;
    if (envLeadingInteger("QUORVEX_DECODE_THREADS", value)) threads = std::clamp(value, 0LL, 1024LL);
    size_t prefetch = 0;
    if (envLeadingInteger("QUORVEX_DECODE_PREFETCH", value) && value > 0) {
        prefetch = static_cast<size_t>(std::min(value, 1024LL));
    }
    // With a queueMax of 6 this gives 12 frames for DNG and 24 for other sources, and never fewer
    // than 8.
    if (prefetch == 0) prefetch = std::max<size_t>(queueMax * (dng ? 2 : 4), 8);
    size_t chunk = dng ? 1 : 4;
    if (envLeadingInteger("QUORVEX_DECODE_CHUNK", value) && value >= 1) {
        chunk = static_cast<size_t>(std::min(std::min(value, 1024LL), 64LL));
    }

    if (threads >= 2) {
        // Negative sizes become 0 before the cast, which would otherwise turn them into huge
        // unsigned values. A 4608x3072 frame counts as 28311552 bytes.
        const uint64_t frameBytes = static_cast<uint64_t>(std::max(source->getWidth(), 0)) *
                                    static_cast<uint64_t>(std::max(source->getHeight(), 0)) * sizeof(uint16_t);
        // Memory held whatever the workers do: the full queue plus the frame pool at the size it
        // is given below once workers run.
        const size_t fixedFrames = queueMax + std::min<size_t>(std::max(framePoolBaseCap, 2 * queueMax), 64);
        const ParallelDecodeLimits limits = capParallelDecodeMemory(static_cast<int>(threads), prefetch, chunk,
                                                                    fixedFrames, frameBytes,
                                                                    playbackMemoryBudgetBytes());
        if (limits.capped) {
            static std::atomic<int64_t> lastLoggedRequest{-1};
            // Threads and prefetch packed into one number, so 4 threads with a prefetch of 24 give
            // 400024. The warning is repeated only when the request changes.
            const int64_t request = threads * 100000 + static_cast<int64_t>(prefetch);
            if (lastLoggedRequest.exchange(request) != request) {
                LogBuilder(Logger::Warning) << "[PlayerEngine] Parallel decode capped to memory threads=" << threads
                                            << "->" << limits.threads << " prefetch=" << prefetch << "->"
                                            << limits.prefetch << " frameBytes=" << frameBytes;
            }
        }
        threads = limits.threads;
        prefetch = limits.prefetch;
    }

    // Without a path to reopen, a worker cannot have a decoder of its own. A cap that leaves fewer
    // than two threads also ends here.
    if (threads < 2 || info.reopenPath.empty()) {
        if (workersRunning.load()) Logger::log(Logger::Info, "[PlayerEngine] Disabling parallel decode");
        workersRunning = false;
        framePoolCap = framePoolBaseCap;
        if (!workers.empty()) stopDecodeWorkers();
        return;
    }
    // Only a different thread count restarts running workers; a changed chunk or prefetch waits
    // for the next start.
    if (workersRunning.load() && workerCount.load() == threads) return;

    stopDecodeWorkers();
    workerCount = static_cast<int>(threads);
    workersRunning = true;
    {
        // workerMutex is taken before queueMutex, the same order as in drainReorderMap; the
        // reverse order could deadlock with it.
        std::lock_guard lock(workerMutex);
        reorderMap.clear();
        int64_t start = 0;
        // Workers begin at a pending seek target, else just after the last queued frame (42 when
        // the queue ends at 41), else at 0.
        if (seekPending.load()) {
            start = seekTarget.load();
        } else {
            std::lock_guard queueLock(queueMutex);
            if (!frameQueue.empty()) start = frameQueue.back().frameIndex + 1;
        }
        workerNextEmit = start;
        workerNextIndex = start;
        ++workerGeneration;
        workerChunk = chunk;
        workerPrefetch = prefetch;
    }
    framePoolCap = std::min<size_t>(std::max(framePoolBaseCap, 2 * queueMax), 64);
    LogBuilder(Logger::Info) << "[PlayerEngine] Enabling parallel decode threads=" << threads << " chunk=" << chunk
                             << " prefetch=" << prefetch << " (experimental)";
    LogBuilder(Logger::Info) << "SYSTEM_INFO: DECODE_THREADS=" << threads;
    Logger::log(Logger::Warning,
                "[PlayerEngine] Parallel decode uses multiple decoder instances reading the same file; depending on "
                "backend I/O/seeking behavior it can be slower or more jittery. Prefer QUORVEX_DECODE_THREADS=1 "
                "unless profiling shows a clear win.");
    // Started last, since a worker reads the indices, chunk and prefetch as soon as it runs.
    for (int i = 0; i < threads; ++i) workers.emplace_back([this, i] { decodeWorkerLoop(i); });
    workerCv.notify_all();
}

// An exception that left the thread function would terminate the process, so it ends only this
// worker and is logged.
void PlayerEngine::decodeWorkerLoop(int index) {
    try {
        runDecodeWorker();
    } catch (const std::exception& error) {
        LogBuilder(Logger::Error) << "[PlayerEngine] decode worker " << index << " ended: " << error.what();
    } catch (...) {
        LogBuilder(Logger::Error) << "[PlayerEngine] decode worker " << index << " ended";
    }
}

// Each round claims a chunk of indices, decodes it with this worker's own decoder and puts the
// frames into the reorder map. What cannot be decoded is filled with markers.
void PlayerEngine::runDecodeWorker() {
    std::shared_ptr<Decoder> own;
    std::string ownPath;
    auto openOwn = [&](const PlayerSourceInfo& info) {
        // The old decoder and path go first, so after a failed open the path cannot match and the
        // next chunk tries to open again.
        own.reset();
        ownPath.clear();
        try {
            auto fresh = info.createDecoder ? info.createDecoder() : CreateDecoderForSource(info.reopenPath);
            if (fresh && fresh->open(info.reopenPath)) {
                own = std::move(fresh);
                ownPath = info.reopenPath;
            }
        } catch (...) {
            own.reset();
        }
        return own != nullptr;
    };

    while (!stopRequested.load() && !workersStop.load()) {
        if (!workersRunning.load() || paused.load() || !pipelineInitialized.load()) {
            std::unique_lock lock(workerMutex);
            workerCv.wait_for(lock, milliseconds(10));
            continue;
        }
        const int64_t wg = workerGeneration.load();
        const auto source = currentDecoder();
        const PlayerSourceInfo info = source ? classifyPlayerSource(*source) : PlayerSourceInfo{};
        if (info.reopenPath.empty()) {
            std::this_thread::sleep_for(milliseconds(10));
            continue;
        }
        {
            std::unique_lock lock(workerMutex);
            // Room is checked only before a chunk is claimed. A claimed chunk is never held back
            // by a full map, since it may contain the very index emission waits for. The limit is
            // therefore soft: with 7 frames, a limit of 8 and chunks of 4, two workers can bring
            // the map to 15.
            if (reorderMap.size() >= workerPrefetch.load()) {
                workerCv.wait_for(lock, milliseconds(2));
                continue;
            }
        }
        const size_t chunk = workerChunk.load();
        // The atomic add gives each worker a range of its own: with chunks of 4, the starts are 0,
        // 4, 8 and so on.
        const int64_t start = workerNextIndex.fetch_add(static_cast<int64_t>(chunk));
        const long long count = source->getFrameCount();
        if (count > 0 && start >= count) {
            std::this_thread::sleep_for(milliseconds(5));
            continue;
        }
        // The last chunk is cut at the frame count: with 10 frames, a chunk of 4 starting at 8
        // ends at 10. An unknown count (0 or less) leaves it whole.
        const int64_t end = count > 0 ? std::min<int64_t>(start + static_cast<int64_t>(chunk), count)
                                      : start + static_cast<int64_t>(chunk);
        int64_t produced = start;
        bool ready = (own && ownPath == info.reopenPath) || openOwn(info);
        // A decoder whose seek fails is replaced once; if the new one cannot seek either, the
        // whole chunk is marked missing.
        if (ready && !own->seek(start)) ready = openOwn(info) && own->seek(start);
        if (ready) {
            while (produced < end && !stopRequested.load() && !workersStop.load() &&
                   workerGeneration.load() == wg) {
                RawFrame frame;
                if (!own->decodeNextFrame(frame)) break;
                // Correction is done here, before the lock is taken, so workers can correct frames
                // side by side.
                applyRawPostProcess(frame);
                std::unique_lock lock(workerMutex);
                // Tested again under the lock, because resetDecodeWorkers clears the map under it
                // and a late frame must not land in the new map.
                if (workerGeneration.load() != wg) break;
                reorderMap.emplace(frame.frameIndex, std::move(frame));
                lock.unlock();
                workerCv.notify_all();
                ++produced;
            }
        }
        // Frames of this chunk that will never come: mark them so emission moves past them.
        if (produced < end && !stopRequested.load() && !workersStop.load()) {
            std::unique_lock lock(workerMutex);
            if (workerGeneration.load() == wg) {
                // If decoding of 8 to 11 stops after 9, indices 10 and 11 get markers. emplace
                // leaves an entry that is already there alone.
                for (int64_t index = produced; index < end; ++index) reorderMap.emplace(index, RawFrame{});
                lock.unlock();
                workerCv.notify_all();
            }
        }
        // Keeps a source that cannot be opened or positioned from being retried in a tight loop.
        if (!ready) std::this_thread::sleep_for(milliseconds(5));
    }
}

// Moves consecutive frames from the map to the queue until the queue is full, an index is absent
// or a marker turns up. Returns zero when frames were moved and 1 ms when there was nothing to do.
std::chrono::microseconds PlayerEngine::drainReorderMap(const std::shared_ptr<Decoder>& source, int64_t g) {
    std::unique_lock lock(workerMutex);
    size_t n = 0;
    {
        std::lock_guard queueLock(queueMutex);
        n = frameQueue.size();
    }
    if (n >= queueMax || reorderMap.empty()) {
        lock.unlock();
        maybeNotifyFrameReady();
        return milliseconds(1);
    }
    bool moved = false;
    long long missing = -1;
    std::vector<RawFrame> dropped;
    while (true) {
        // Only the exact next index may go out. With 5 and 7 in the map and 5 due, 5 is moved and
        // the loop stops until 6 arrives.
        auto it = reorderMap.find(workerNextEmit);
        if (it == reorderMap.end()) break;
        RawFrame frame = std::move(it->second);
        reorderMap.erase(it);
        ++workerNextEmit;
        // The marker is already erased and the index advanced, so a later call goes on behind the
        // gap.
        if (isMissingFrameMarker(frame)) {
            missing = workerNextEmit - 1;
            break;
        }
        bool full = false;
        {
            std::lock_guard queueLock(queueMutex);
            // A frame from a replaced source or an older generation must not enter the queue. It
            // is collected instead and freed after both locks are released.
            if (decoder == source && generation.load() == g) {
                frameQueue.push_back(std::move(frame));
            } else {
                dropped.push_back(std::move(frame));
            }
            full = frameQueue.size() >= queueMax;
        }
        moved = true;
        if (full || reorderMap.empty()) break;
    }
    lock.unlock();
    workerCv.notify_all();
    dropped.clear();
    // A gap found for an older generation no longer matters and is not treated as a failure.
    if (missing >= 0 && generation.load() == g) {
        LogBuilder(Logger::Warning) << "[DecodeLoop] parallel decode produced no frame index=" << missing;
        return handleDecodeFailure(source, "parallel_decode", false);
    }
    maybeNotifyFrameReady();
    return moved ? std::chrono::microseconds(0) : std::chrono::microseconds(milliseconds(1));
}

}  // namespace quorvex::core
