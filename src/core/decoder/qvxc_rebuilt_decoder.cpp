/*
 * Opens a clip of equally sized compressed frames and decodes them in turn into 16-bit samples,
 * either in a ring of reference-counted buffers or in a buffer the caller supplies. open()
 * validates header and geometry and settles the ring, thread count and batch size; setClip() and
 * seekFrame() then place the position that decodeNext() reads, decodes and advances. A frame's
 * packets are decoded by the calling thread alone or together with persistent workers that claim
 * ranges from an atomic counter. The frame plan is built on first use and has to exist before
 * workers get a job, since they dereference it directly. close() joins the workers and waits for a
 * running prefetch before it resets the state they use.
 */
#include "core/decoder/qvxc_rebuilt_decoder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

#include "core/decoder/qvxc_bit_reader.h"
#include "core/interfaces/sample_buffer_pool.h"
#include "core/utils/env.h"
#include "core/utils/logger.h"
#include "core/utils/thread_policy.h"

namespace quorvex::core {

namespace {

bool isRegularFile(const std::string& path) {
    // The error_code overload reports a missing or inaccessible path as false instead of throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error) && !error;
}

// Reads length bytes at offset through a stream of its own; true only when all arrived.
bool readWithOwnStream(const std::string& path, uint64_t offset, uint64_t length,
                       uint8_t* destination) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return false;
    // A stream of its own keeps this read, which runs on the prefetch thread, independent of the
    // decoder's file_ and its state.
    stream.seekg(static_cast<std::streamoff>(offset));
    if (!stream) return false;
    stream.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(length));
    // A read cut short by the end of the file still delivers some bytes, so the count is compared
    // rather than just the stream state.
    return stream.gcount() == static_cast<std::streamsize>(length);
}

// Why a regular file could not be opened, in the words the other input checks use ("permission
// denied"); the system's reason, lower-cased.
std::string unreadableReason(int error) {
    // An error of 0 means no system reason was recorded, and strerror would then describe success.
    if (error == 0) return "cannot read the file";
    std::string reason = std::strerror(error);
    // The cast to unsigned char is needed because tolower is undefined for negative char values,
    // which a localized message may start with.
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

// Base-10 value of a variable within 0..1024, 0 when unset (reported in logs only).
int reportedEnv(const char* name) { return getenv_int(name, 0); }

// A slot's buffer: recycled from frames the process let go of when there are any. Its old
// contents do not matter: a decoded frame writes every sample.
std::shared_ptr<SampleBuffer> makeSlot(uint64_t samples) {
    return SampleBufferPool::shared().acquire(static_cast<size_t>(samples));
}

}  // namespace

QvxcRebuiltDecoder::QvxcRebuiltDecoder() { rebuildGroupDecodeParams(); }

// The result of open() is dropped here: after a failure the object exists but is closed, and
// decodeNext() returns kRebuiltDecodeEnd.
QvxcRebuiltDecoder::QvxcRebuiltDecoder(const std::string& path) : QvxcRebuiltDecoder() {
    open(path);
}

// Workers hold this object's pointer and a joinable std::thread must not be destroyed, so close()
// has to join them before the members go away.
QvxcRebuiltDecoder::~QvxcRebuiltDecoder() { close(); }

// Closes whatever was open, then runs openImpl() and turns its outcome into a bool plus
// openError_. A failure closes again, so a half-opened clip never stays behind; close() leaves
// openError_ and openFoundNoClip_ alone, which lets the reason outlast that cleanup.
bool QvxcRebuiltDecoder::open(const std::string& path) {
    close();
    bool ok = false;
    openError_.clear();
    openFoundNoClip_ = false;
    try {
        ok = openImpl(path);
    } catch (...) {
        ok = false;  // allocation failures and the like: not a usable clip
        openError_ = "not enough memory to open the clip";
    }
    if (!ok) {
        // Fallback for a failure that left no reason of its own.
        if (openError_.empty()) openError_ = "cannot open the clip";
        close();
    }
    return ok;
}

// Returns false so that openImpl() can record the reason and leave in one statement.
bool QvxcRebuiltDecoder::fail(const char* reason) {
    openError_ = reason;
    return false;
}

// Like fail(), but also marks that the file was reached and its size or geometry rules out a clip.
// Failures to open or read the file, and a frame that is merely too large, go through the other
// paths and leave the flag false.
bool QvxcRebuiltDecoder::failNoClip(const char* reason) {
    openFoundNoClip_ = true;
    return fail(reason);
}

// Runs the checks from cheap to costly and stores state as it goes; open() undoes that state when
// this returns false. open_ is set last, so framePlan() and the positioning methods refuse to work
// on a partly prepared clip.
bool QvxcRebuiltDecoder::openImpl(const std::string& path) {
    if (path.empty()) return fail("no path given");
    if (!isRegularFile(path)) return fail("not an existing regular file");
    filePath_ = path;
    int mapValue = 0;
    useMapping_ = getenvPositive("QUORVEX_REBUILT_ALLOW_MMAP", mapValue);
    if (!file_.open(path, useMapping_)) {
        openError_ = unreadableReason(file_.openError());
        return false;
    }
    // Mapping may have been asked for but not obtained; without a mapped pointer, frames are read
    // into frameBuffer_ instead.
    useMapping_ = useMapping_ && file_.data() != nullptr;

    uint8_t headerBytes[qvxc::kHeaderRecordBytes];
    // The whole header area must be there, although only the header record at its start is read.
    if (file_.size() < qvxc::kHeaderAreaBytes) return failNoClip("file is smaller than its header");
    if (!file_.read(0, qvxc::kHeaderRecordBytes, headerBytes) ||
        !header_.readFrom(headerBytes, sizeof(headerBytes))) {
        return fail("cannot read the clip header");
    }
    // Geometry the format defines: non-zero multiples of 8 below 65536, and a plane whose ring
    // stays within reason.
    const uint32_t width = header_.width;
    const uint32_t height = header_.height;
    if (width == 0 || height == 0) return failNoClip("frame width or height is 0");
    // This bound is what makes the casts to uint16_t for QvxcFormat::fromSize() lossless.
    if (width > 0xFFFFu || height > 0xFFFFu) return failNoClip("frame width or height is 65536 or more");
    if (width % qvxc::kRowsPerBand != 0 || height % qvxc::kRowsPerBand != 0) {
        return failNoClip("frame width or height is not a multiple of 8");
    }
    const uint64_t samples = static_cast<uint64_t>(width) * height;
    if (samples > kMaxFrameSamples) return fail("frame size is too large");

    format_ = QvxcFormat::fromSize(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    // The later code relies on a non-zero frame size.
    if (format_.groupsPerHalfBand == 0 || format_.halfBandStrideBytes == 0 ||
        format_.frameSizeBytes == 0) {
        return failNoClip("frame size is 0");
    }
    packets_ = qvxc::packetCount(width, height);
    totalFrames_ = qvxc::frameCountForFileSize(file_.size(), format_.frameSizeBytes);
    // Until setClip() narrows it, the clip runs over the complete file.
    clipEnd_ = totalFrames_;
    clipStart_ = currentFrame_ = decodedFrames_ = 0;

    uint32_t slots = kDefaultRingSlots;
    const int ringEnv = getenv_int("QUORVEX_REBUILT_RAW_BUFFER_RING", 0);
    // Values below 1, including an unset variable, keep the default. Testing for that before the
    // cast stops a negative number from turning into a huge unsigned one.
    if (ringEnv >= 1) slots = std::min<uint32_t>(static_cast<uint32_t>(ringEnv), kMaxRingSlots);
    if (!buildRing(slots)) return fail("frame buffers would need too much memory");

    // The packet count goes into the choice of threads, so packets_ has to be set before this
    // point.
    threadCount_ =
        resolveRebuiltDecodeThreads(currentThreadPolicyMode(), static_cast<int64_t>(packets_));
    const int batch = getenv_int("QUORVEX_REBUILT_DECODE_CHUNK_BATCH", 0);
    chunkBatch_ = batch >= 1 ? std::min(static_cast<uint32_t>(batch), kMaxChunkBatch)
                             : defaultChunkBatch(packets_, threadCount_);
    skipWrites_ = getenv_int("QUORVEX_REBUILT_DECODE_SKIP_WRITES", 0) != 0;
    int prefetchValue = 0;
    prefetchEnabled_ = getenvPositive("QUORVEX_REBUILT_PREFETCH", prefetchValue);

    int perf = 0;
    if (getenvPositive("QUORVEX_REBUILT_PERF_INTERVAL", perf)) logRingInitialized();
    open_ = true;
    return true;
}

// Aims at about 16 claims per thread, so that threads finish close together without touching the
// shared counter for each packet. With 4 threads that is 64 claims, and 6400 packets give batches
// of 100 before clamping to kDefaultChunkBatch..kMaxChunkBatch. A thread count below 1 is taken as
// 1, which also avoids a division by zero.
uint32_t QvxcRebuiltDecoder::defaultChunkBatch(uint64_t packets, int threads) {
    constexpr uint64_t kClaimsPerThread = 16;
    const uint64_t claims = kClaimsPerThread * static_cast<uint64_t>(std::max(threads, 1));
    return static_cast<uint32_t>(
        std::clamp<uint64_t>(packets / claims, kDefaultChunkBatch, kMaxChunkBatch));
}

// Returns the shared plan for the geometry, fetching it on first use so that opening a clip stays
// cheap. A closed decoder or a failed allocation yields an empty plan, so callers must test chunks
// before decoding. plan_ is written here without a lock: the decoding thread calls this before it
// hands out a job, and the workers then only read plan_.
const QvxcFramePlan& QvxcRebuiltDecoder::framePlan() const {
    static const QvxcFramePlan empty;
    if (!open_) return empty;
    if (!plan_) {
        try {
            plan_ = sharedQvxcFramePlan(format_);
        } catch (const std::bad_alloc&) {
            return empty;  // decoding fails and asks again next time
        }
    }
    return *plan_;
}

// Sizes the ring without allocating sample memory and refuses a ring whose full set of slots would
// exceed kMaxRingBytes. The growth limit starts at the initial size, so the ring does not grow
// until setRawFrameBufferGrowthLimit() raises it.
bool QvxcRebuiltDecoder::buildRing(uint32_t slots) {
    const uint64_t slotBytes = format_.samplesPerFrame() * sizeof(uint16_t);
    if (slotBytes * slots > kMaxRingBytes) return false;
    // Slots get their buffers when first written: opening a clip touches none of that memory.
    ring_.assign(slots, nullptr);
    growthLimit_ = slots;
    ringStats_ = RingStats{};
    ringStats_.initialSlots = slots;
    ringStats_.highWaterSlots = slots;
    ringStats_.initialAllocations = slots;
    writeIndex_ = readIndex_ = 0;
    return true;
}

void QvxcRebuiltDecoder::logRingInitialized() const {
    const RingStats stats = ringStats();
    LogBuilder(Logger::Info) << "Decoder:raw_ring_initialized=1 initial_slots=" << stats.initialSlots
                             << " current_slots=" << stats.currentSlots
                             << " high_water_slots=" << stats.highWaterSlots
                             << " initial_allocations=" << stats.initialAllocations
                             << " growth_allocations=" << stats.growthAllocations
                             << " detach_allocations=" << stats.detachAllocations
                             << " capacity_bytes=" << stats.capacityBytes
                             << " shared_slots=" << stats.sharedSlots
                             << " max_use_count=" << stats.maxUseCount;
}

// Returns the decoder to its unopened state and may be called repeatedly. The order matters at the
// top: workers may be reading the frame and plan, and the prefetch writes into prefetchBuffer_
// through a raw pointer, so both are brought to rest before those members change. An external
// output buffer set by the caller stays set.
void QvxcRebuiltDecoder::close() {
    stopDecodeWorkers();
    discardPrefetch();
    prefetchBuffer_ = {};
    file_.close();
    filePath_.clear();
    header_ = CINEMADNG_HEADER();
    format_ = QvxcFormat{};
    totalFrames_ = decodedFrames_ = clipStart_ = clipEnd_ = currentFrame_ = 0;
    compressed_ = nullptr;
    compressedLength_ = 0;
    frameBuffer_ = {};
    ring_.clear();
    ring_.shrink_to_fit();
    writeIndex_ = readIndex_ = 0;
    growthLimit_ = kDefaultRingSlots;
    ringStats_ = RingStats{};
    plan_.reset();
    packets_ = 0;
    failure_ = DecodeFailureLocation{};
    lastLoggedFailureFrame_ = ~uint64_t{0};
    threadCount_ = 1;
    chunkBatch_ = kDefaultChunkBatch;
    skipWrites_ = false;
    prefetchEnabled_ = false;
    useMapping_ = false;
    open_ = false;
}

// Combines the stored counters with figures measured now. Slots without a buffer add nothing to
// the capacity, and a slot counts as shared when somebody besides the ring holds its buffer, that
// is, with a use count above 1.
QvxcRebuiltDecoder::RingStats QvxcRebuiltDecoder::ringStats() const {
    RingStats stats = ringStats_;
    stats.currentSlots = static_cast<uint32_t>(ring_.size());
    stats.capacityBytes = 0;
    stats.sharedSlots = 0;
    stats.maxUseCount = 0;
    for (const auto& slot : ring_) {
        if (!slot) continue;
        stats.capacityBytes += slot->capacity() * sizeof(uint16_t);
        const long uses = slot.use_count();
        if (uses > 1) ++stats.sharedSlots;
        stats.maxUseCount = std::max(stats.maxUseCount, uses);
    }
    return stats;
}

uint64_t QvxcRebuiltDecoder::locateFrameOffset(uint64_t index) const {
    return qvxc::frameOffset(index, format_.frameSizeBytes);
}

// Restricts decoding to count frames from start; a count of 0 or one reaching past the end means
// up to the last frame. With 100 frames, start 90 and count 5 end the clip at 95, while count 20
// ends it at 100. The waiting prefetch is dropped because it belongs to the old position.
bool QvxcRebuiltDecoder::setClip(uint64_t start, uint64_t count) {
    if (!open_ || start >= totalFrames_) return false;
    clipStart_ = start;
    clipEnd_ = (count != 0 && start + count < totalFrames_) ? start + count : totalFrames_;
    currentFrame_ = start;
    decodedFrames_ = 0;
    discardPrefetch();
    return locateFrameOffset(start) < file_.size();
}

// Checks against the whole file, not the clip range: a seek to clipEnd_ or beyond succeeds, and
// decodeNext() then reports the end. The clip bounds themselves stay as they are.
bool QvxcRebuiltDecoder::seekFrame(uint64_t index) {
    if (!open_ || index >= totalFrames_) return false;
    currentFrame_ = index;
    decodedFrames_ = 0;
    discardPrefetch();
    return locateFrameOffset(index) < file_.size();
}

// Hands out shared ownership of the latest ring frame. While the caller keeps the pointer, the use
// count stays above 1 and acquireWriteSlot() passes the slot over. The result is empty with an
// external output, with no ring, and before the first decoded frame.
std::shared_ptr<SampleBuffer> QvxcRebuiltDecoder::currentRawFrameBufferShared() const {
    if (externalOutput_ != nullptr || ring_.empty()) return {};
    return ring_[readIndex_ % ring_.size()];
}

// Gives access without ownership, so a later decodeNext() may reuse the buffer behind the
// reference. An empty static buffer stands in when no frame has been decoded yet.
const SampleBuffer& QvxcRebuiltDecoder::currentRawFrameBuffer() const {
    static const SampleBuffer empty;
    if (ring_.empty() || !ring_[readIndex_ % ring_.size()]) return empty;
    return *ring_[readIndex_ % ring_.size()];
}

// Lowering the limit below the current ring size removes no slots; it only stops further growth.
void QvxcRebuiltDecoder::setRawFrameBufferGrowthLimit(uint32_t n) {
    growthLimit_ = std::clamp<uint32_t>(n, 1, kMaxRingSlots);
}

// A non-null output makes decodeNext() bypass the ring and its indices; null switches back to the
// ring. The caller keeps ownership, and the capacity is checked against the frame size at each
// decode.
void QvxcRebuiltDecoder::setExternalOutputBuffer(uint16_t* output, uint64_t capacitySamples) {
    externalOutput_ = output;
    externalCapacity_ = output != nullptr ? capacitySamples : 0;
}

// Finds a slot that nobody outside the ring holds, searching from writeIndex_ and wrapping: with 4
// slots and writeIndex_ 2 the order is 2, 3, 0, 1. If all are held, the ring grows by one slot
// within the slot and byte limits. Returns the slot index, or -1 when neither works, and leaves
// writeIndex_ alone.
int QvxcRebuiltDecoder::acquireWriteSlot() {
    const size_t n = ring_.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t index = (writeIndex_ + i) % n;
        // A slot still without a buffer is free too; decodeNext() gives it one.
        if (!ring_[index] || ring_[index].use_count() == 1) return static_cast<int>(index);
    }
    const uint32_t limit = std::min(std::max<uint32_t>(growthLimit_, 1), kMaxRingSlots);
    const uint64_t slotBytes = format_.samplesPerFrame() * sizeof(uint16_t);
    if (n < limit && slotBytes * (n + 1) <= kMaxRingBytes) {
        try {
            ring_.push_back(makeSlot(format_.samplesPerFrame()));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        ++ringStats_.growthAllocations;
        ringStats_.highWaterSlots =
            std::max<uint32_t>(ringStats_.highWaterSlots, static_cast<uint32_t>(ring_.size()));
        // The old size is the index of the slot just appended.
        return static_cast<int>(n);
    }
    const RingStats stats = ringStats();
    LogBuilder(Logger::Warning) << "Decoder: RAW buffer ring exhausted during decode"
                                << " frame=" << currentFrame_ << " slots=" << stats.currentSlots
                                << " shared_slots=" << stats.sharedSlots
                                << " growth_limit=" << growthLimit_
                                << " capacity_bytes=" << stats.capacityBytes;
    return -1;
}

// Decodes the frame at currentFrame_ into the external buffer or a free ring slot. The position
// and ring indices move only after success, so an error leaves the last good slot selected and the
// next call tries the same frame again.
RebuiltDecodeStatus QvxcRebuiltDecoder::decodeNext() {
    if (!open_ || currentFrame_ >= clipEnd_) return kRebuiltDecodeEnd;
    uint16_t* output = nullptr;
    int slot = -1;
    if (externalOutput_ != nullptr) {
        if (externalCapacity_ < format_.samplesPerFrame()) return kRebuiltDecodeError;
        output = externalOutput_;
    } else {
        if (ring_.empty()) return kRebuiltDecodeError;
        slot = acquireWriteSlot();
        if (slot < 0) return kRebuiltDecodeError;
    }
    if (!readCompressedFrame(currentFrame_)) {
        logFrameFailure("Decoder: frame not readable from the file", false);
        return kRebuiltDecodeError;
    }
    failure_ = DecodeFailureLocation{};
    // Started before decoding so that the next frame's file read overlaps with this frame's work.
    // It cannot disturb the current frame, because it fills prefetchBuffer_ and the compressed
    // bytes lie in frameBuffer_ or the mapping.
    kickPrefetch(currentFrame_ + 1);

    // Also covers a plan that could not be allocated, and makes sure plan_ is set before any
    // worker uses it.
    if (framePlan().chunks.empty()) return kRebuiltDecodeError;
    try {
        if (slot >= 0) {
            auto& buffer = ring_[static_cast<size_t>(slot)];
            if (!buffer) {
                // First use of this slot: the allocation buildRing() put off happens here.
                buffer = makeSlot(format_.samplesPerFrame());
            } else if (buffer.use_count() != 1) {
                // Somebody took a reference after acquireWriteSlot() looked, so the slot gets a
                // fresh buffer and the holder's samples stay unchanged.
                buffer = makeSlot(format_.samplesPerFrame());
                ++ringStats_.detachAllocations;
            }
            output = buffer->data();
        }
    } catch (const std::bad_alloc&) {
        return kRebuiltDecodeError;
    }

    // Small frames stay on the calling thread, as do configurations with a single thread.
    const bool parallel = threadCount_ >= 2 && packets_ >= kMinPacketsForParallel;
    const bool ok = parallel ? decodeFrameParallel(output) : decodeFrameSingleThread(output);
    if (!ok) {
        logFrameFailure("Decoder: frame data ends before its last group", true);
        return kRebuiltDecodeError;
    }
    // All ones matches no frame, so if this frame is decoded again later and fails, it is logged
    // again.
    lastLoggedFailureFrame_ = ~uint64_t{0};

    if (slot >= 0) {
        readIndex_ = static_cast<uint32_t>(slot);
        // The next search starts behind the frame just written, which leaves it untouched for as
        // long as other slots are free; slot 3 of 4 wraps to 0.
        writeIndex_ = static_cast<uint32_t>((slot + 1) % ring_.size());
    }
    ++decodedFrames_;
    ++currentFrame_;
    return kRebuiltDecodeOk;
}

void QvxcRebuiltDecoder::logFrameFailure(const char* what, bool withLocation) {
    // Callers retry the same frame; say it once per frame, not once per retry.
    if (lastLoggedFailureFrame_ == currentFrame_) return;
    lastLoggedFailureFrame_ = currentFrame_;
    LogBuilder log(Logger::Warning);
    log << what << " frame=" << currentFrame_;
    if (withLocation) {
        log << " pass=" << failure_.pass << " group=" << failure_.groupIndex
            << " bit_offset=" << failure_.packetBitOffset;
    }
    log << " path=" << filePath_;
}

// Points compressed_ at the frame's bytes from one of three sources: a finished prefetch of this
// index, the mapping, or a direct read. compressed_ is cleared first, so after a failure it does
// not point at an earlier frame.
bool QvxcRebuiltDecoder::readCompressedFrame(uint64_t index) {
    compressed_ = nullptr;
    compressedLength_ = 0;
    const uint64_t frameSize = format_.frameSizeBytes;
    if (!open_ || index >= totalFrames_ || frameSize == 0) return false;
    const uint64_t offset = locateFrameOffset(index);
    // Subtracting after the first test avoids the overflow that offset + frameSize could run into.
    if (offset > file_.size() || frameSize > file_.size() - offset) return false;

    // A prefetch that is still running is not waited for; the frame is read directly while the
    // task goes on filling its own buffer.
    if (prefetchTask_.valid() && prefetchIndex_ == index &&
        prefetchTask_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        prefetchOk_ = prefetchTask_.get();
        if (prefetchOk_) {
            // Swapping passes the bytes over without a copy and leaves the old frame buffer for
            // the next prefetch. It is allowed only after get(), when the task no longer writes.
            frameBuffer_.swap(prefetchBuffer_);
            prefetchIndex_ = ~uint64_t{0};
            compressed_ = frameBuffer_.data();
            compressedLength_ = frameSize;
            return true;
        }
        // The failed prefetch is forgotten and the frame is read directly below.
        prefetchIndex_ = ~uint64_t{0};
    }
    if (useMapping_) {
        compressed_ = file_.slice(offset, frameSize);
        if (compressed_ == nullptr) return false;
        compressedLength_ = frameSize;
        return true;
    }
    try {
        if (frameBuffer_.size() < frameSize) frameBuffer_.resize(static_cast<size_t>(frameSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!file_.read(offset, frameSize, frameBuffer_.data())) return false;
    compressed_ = frameBuffer_.data();
    compressedLength_ = frameSize;
    return true;
}

// Starts reading one frame ahead on another thread, with at most one task at a time. It does
// nothing for mapped files, with prefetching off or past the last frame, and a failure here costs
// only the head start.
void QvxcRebuiltDecoder::kickPrefetch(uint64_t index) {
    if (useMapping_ || !prefetchEnabled_ || filePath_.empty() || index >= totalFrames_) return;
    const uint64_t frameSize = format_.frameSizeBytes;
    const uint64_t offset = locateFrameOffset(index);
    if (offset > file_.size() || frameSize > file_.size() - offset) return;
    if (prefetchTask_.valid()) {
        // The running task still writes through a pointer into prefetchBuffer_, so the buffer must
        // not be resized yet. A finished but unclaimed result is collected and overwritten.
        if (prefetchTask_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        prefetchOk_ = prefetchTask_.get();
    }
    try {
        if (prefetchBuffer_.size() < frameSize) prefetchBuffer_.resize(static_cast<size_t>(frameSize));
        prefetchIndex_ = index;
        prefetchOk_ = false;
        uint8_t* destination = prefetchBuffer_.data();
        // The path is captured by value, so the task does not touch the decoder's members; only
        // the destination memory must outlive it, which discardPrefetch() ensures by waiting.
        prefetchTask_ = std::async(std::launch::async, [path = filePath_, offset, frameSize,
                                                        destination] {
            return readWithOwnStream(path, offset, frameSize, destination);
        });
    } catch (...) {
        prefetchIndex_ = ~uint64_t{0};  // no thread or no memory: read in line instead
    }
}

// Waits for the task rather than abandoning it, because it may still be writing into
// prefetchBuffer_. Its result is thrown away.
void QvxcRebuiltDecoder::discardPrefetch() {
    if (prefetchTask_.valid()) {
        prefetchTask_.wait();
        prefetchTask_ = {};
    }
    prefetchIndex_ = ~uint64_t{0};
    prefetchOk_ = false;
}

bool QvxcRebuiltDecoder::decodeFrameSingleThread(uint16_t* output) {
    if (output == nullptr || compressed_ == nullptr) return false;
    QvxcBitReader reader(compressed_, static_cast<size_t>(compressedLength_));
    return decodeQvxcFrameSequential(*params_, framePlan(), reader, output, failure_);
}

void QvxcRebuiltDecoder::rebuildGroupDecodeParams() {
    // The parameters depend on the format's tables only, so every decoder shares one set.
    params_ = &qvxcGroupDecodeParams();
}

// Drops this decoder's hold on the plan and asks for it again; on a closed decoder plan_ simply
// stays empty.
void QvxcRebuiltDecoder::rebuildFrameDecodePlan() {
    plan_.reset();
    framePlan();
}

void QvxcRebuiltDecoder::writeDecodedGroupFast(uint16_t* output, const CachedGroupPlan& plan,
                                               const GroupDecodeResult& result) {
    writeQvxcGroup(output, plan, result.samples);
}

bool QvxcRebuiltDecoder::decodeChunkRange(const uint8_t* frame, uint64_t byteCount,
                                          uint16_t* output, uint64_t firstChunk,
                                          uint64_t endChunk, bool skipWrites,
                                          std::atomic<uint64_t>* sharedFailure) const {
    return decodeQvxcChunkRange(*params_, framePlan(), frame, byteCount, output, firstChunk,
                                endChunk, skipWrites, sharedFailure);
}

// Reads header and symbols in one combined step and decodes them, returning false when the reader
// cannot supply the bits. decodeGroup() gives the same samples by separate reads and can fill a
// trace.
bool QvxcRebuiltDecoder::decodeGroupFast(QvxcBitReader& reader, GroupDecodeResult& result) const {
    uint32_t header = 0;
    uint64_t symbols = 0;
    if (!reader.readGroupHeaderAndPackedSymbols(qvxc::kGroupHeaderBits, header,
                                                qvxc::kGroupSymbolBits, symbols)) {
        return false;
    }
    // The header is 20 bits with A on top, so shifting by 16 leaves A's top four bits: A = 709
    // gives 11, the same as A >> 6 in decodeGroup().
    result.tag = static_cast<uint8_t>(header >> 16);
    result.b = static_cast<uint16_t>(header & 0x3FFu);
    result.bitsConsumed = qvxc::kBitsPerGroup;
    decodeQvxcGroup(*params_, header, symbols, result.samples);
    return true;
}

bool QvxcRebuiltDecoder::decodeGroup(QvxcBitReader& reader, GroupDecodeResult& result,
                                     GroupDecodeTrace* trace) const {
    // Checking for the full group up front is what allows the results of the three reads below to
    // be ignored.
    if (!reader.canAccessBits(qvxc::kBitsPerGroup)) return false;
    const uint64_t position = reader.bitPosition();
    uint32_t a = 0;
    uint32_t b = 0;
    uint64_t symbols = 0;
    reader.readBits(qvxc::kValueBits, a);
    reader.readBits(qvxc::kValueBits, b);
    reader.readBits64(qvxc::kGroupSymbolBits, symbols);
    result.tag = static_cast<uint8_t>(a >> 6);
    result.b = static_cast<uint16_t>(b);
    result.bitsConsumed = qvxc::kBitsPerGroup;
    decodeQvxcGroup(*params_, (a << 10) | b, symbols, result.samples);
    if (trace != nullptr) {
        // The difference wraps modulo 1024 as in decodeQvxcGroup(), so A = 5 and B = 10 select
        // entry 1019.
        const QvxcGroupDecodeParam& p = (*params_)[(a - b) & 0x3FFu];
        trace->bitPosition = position;
        trace->tag = result.tag;
        trace->a = static_cast<uint16_t>(a);
        trace->b = static_cast<uint16_t>(b);
        trace->s = p.s;
        trace->step = p.step;
        for (int k = 0; k < 16; ++k) {
            // The first code sits in the highest three of the 48 bits: k = 0 shifts by 45, k = 15
            // by 0.
            trace->codes[k] = static_cast<uint8_t>((symbols >> (45 - 3 * k)) & 7u);
            trace->samples[k] = result.samples[k];
        }
    }
    return true;
}

// Walks the plan's packets in order and clears a flag at the first breach of its rule: bit offsets
// strictly ascending and on packet boundaries, and group ranges that join without gap or overlap.
// A packet with firstGroup 30 and 15 groups requires the next to start at 45.
QvxcRebuiltDecoder::PlanStats QvxcRebuiltDecoder::planStats() const {
    PlanStats stats;
    const QvxcFramePlan& plan = framePlan();
    stats.groups = plan.groups.size();
    stats.paddings = plan.paddings.size();
    stats.packets = plan.chunks.size();
    uint32_t expectedFirst = 0;
    for (size_t i = 0; i < plan.chunks.size(); ++i) {
        const CachedDecodeChunkPlan& chunk = plan.chunks[i];
        // The first packet seeds the minimum, as the field's initial value is no real packet size.
        stats.smallestPacket = i == 0 ? chunk.groupCount : std::min<uint32_t>(stats.smallestPacket, chunk.groupCount);
        stats.largestPacket = std::max<uint32_t>(stats.largestPacket, chunk.groupCount);
        if (i > 0 && plan.chunks[i - 1].bitOffset >= chunk.bitOffset) stats.offsetsAscend = false;
        if (chunk.bitOffset % qvxc::kPacketBits != 0) stats.offsetsPacketAligned = false;
        if (chunk.firstGroup != expectedFirst) stats.groupIndicesContiguous = false;
        expectedFirst = chunk.firstGroup + chunk.groupCount;
    }
    // After the last packet the expected index must equal the group count, which catches groups
    // that belong to no packet.
    if (expectedFirst != plan.groups.size()) stats.groupIndicesContiguous = false;
    return stats;
}

// Reports the start of the failing packet, since the parallel path knows only the packet; the
// sequential path has failure_ filled by the bit-reader decode itself.
void QvxcRebuiltDecoder::fillFailureFromChunk(uint64_t chunk) {
    const QvxcFramePlan& frame = framePlan();
    if (chunk >= frame.chunks.size()) return;
    const CachedDecodeChunkPlan& plan = frame.chunks[chunk];
    failure_ = DecodeFailureLocation{plan.pass, plan.firstGroupInPass, plan.bitOffset};
}

// Makes the number of workers match threadCount_ less one, because the calling thread decodes as
// well: 4 threads mean 3 workers. Threads are kept between frames and replaced only when the
// wanted count changes. False means the caller has to decode the frame alone.
bool QvxcRebuiltDecoder::ensureWorkers() {
    const uint32_t wanted = threadCount_ >= 2 ? static_cast<uint32_t>(threadCount_ - 1) : 0;
    // After a failed start runningWorkers_ keeps the wanted count with no threads, so the
    // caller decodes alone instead of retrying (and logging) on every frame.
    if (wanted == runningWorkers_) return !workers_.empty();
    const ThreadPolicyMode mode = currentThreadPolicyMode();
    const ThreadPolicy policy = resolveThreadPolicy(mode);
    LogBuilder(Logger::Info) << "Decoder:rebuilt_intraframe_thread_policy mode="
                             << threadPolicyModeName(mode) << " hardware=" << policy.hardware
                             << " reserved=" << policy.reserved << " percent=" << policy.percent
                             << " min=" << policy.min << " max=" << policy.max
                             << " configured=" << reportedEnv("QUORVEX_REBUILT_DECODE_THREADS")
                             << " cap=" << reportedEnv("QUORVEX_REBUILT_DECODE_THREAD_CAP")
                             << " selected=" << threadCount_ << " chunks=" << packets_;
    stopDecodeWorkers();
    try {
        workers_.reserve(wanted);
        for (uint32_t i = 0; i < wanted; ++i) workers_.emplace_back([this] { workerLoop(); });
    } catch (const std::exception& error) {
        LogBuilder(Logger::Warning) << "Decoder: failed to create rebuilt decode workers: "
                                    << error.what();
        // Joins the threads that did start. It also resets runningWorkers_ to 0, so the wanted
        // count must be stored after it.
        stopDecodeWorkers();
        runningWorkers_ = wanted;  // do not retry every frame
        return false;
    }
    runningWorkers_ = wanted;
    LogBuilder(Logger::Info) << "Decoder:rebuilt_intraframe_threads=" << wanted + 1;
    return !workers_.empty();
}

// Sets stop_ under the mutex so that a worker about to wait cannot miss it, then joins without
// holding the mutex, which the workers need in order to leave. Afterwards the flags are reset for
// a later start; clearing jobActive_ keeps new threads, which have seen no generation yet, from
// picking up an old job.
void QvxcRebuiltDecoder::stopDecodeWorkers() {
    {
        std::lock_guard<std::mutex> lock(workerMutex_);
        stop_ = true;
    }
    workCv_.notify_all();
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    workers_.clear();
    std::lock_guard<std::mutex> lock(workerMutex_);
    stop_ = false;
    busyWorkers_ = 0;
    jobActive_ = false;
    job_ = Job{};
    runningWorkers_ = 0;
}

// Run by the workers and the calling thread alike: each fetch_add reserves a range no other thread
// gets, until packets run out or a failure is posted. With 100 packets and batches of 16 the last
// claim is 96 to 100. Relaxed order is enough because the counter only divides the work; the job
// data itself is published through workerMutex_.
void QvxcRebuiltDecoder::claimAndDecode(const uint8_t* frame, uint64_t length, uint16_t* output,
                                        uint64_t packets, uint32_t batch, bool skipWrites) {
    const uint64_t step = std::max<uint32_t>(batch, 1);
    while (failedChunk_.load(std::memory_order_relaxed) == kNoFailedChunk) {
        const uint64_t first = nextChunk_.fetch_add(step, std::memory_order_relaxed);
        if (first >= packets) break;
        decodeQvxcChunkRange(*params_, *plan_, frame, length, output, first,
                             std::min(first + step, packets), skipWrites, &failedChunk_);
    }
}

// Sleeps until a generation it has not yet handled is active, copies the job under the lock and
// decodes without it. Each worker takes a job exactly once and reports back even if it found no
// packet left, because decodeFrameParallel() counts on one report per worker.
void QvxcRebuiltDecoder::workerLoop() {
    uint64_t lastGeneration = 0;
    for (;;) {
        Job job;
        uint64_t generation = 0;
        {
            std::unique_lock<std::mutex> lock(workerMutex_);
            workCv_.wait(lock, [&] {
                return stop_ || (jobActive_ && jobGeneration_ != lastGeneration);
            });
            if (stop_) return;
            job = job_;
            generation = jobGeneration_;
        }
        lastGeneration = generation;
        claimAndDecode(job.frame, job.length, job.output, job.packets, job.batch, job.skipWrites);
        std::lock_guard<std::mutex> lock(workerMutex_);
        if (jobGeneration_ == generation && busyWorkers_ > 0 && --busyWorkers_ == 0) {
            doneCv_.notify_all();
        }
    }
}

// Shares one frame between the workers and the calling thread and returns when both are done. The
// counter and failure marker are reset before the job is published, so no worker can start on the
// previous frame's values.
bool QvxcRebuiltDecoder::decodeFrameParallel(uint16_t* output) {
    const QvxcFramePlan& plan = framePlan();
    if (output == nullptr || compressed_ == nullptr || plan.chunks.empty()) return false;
    const uint64_t packets = plan.chunks.size();
    const bool haveWorkers = ensureWorkers();
    nextChunk_.store(0, std::memory_order_relaxed);
    failedChunk_.store(kNoFailedChunk, std::memory_order_relaxed);
    if (!haveWorkers) {
        decodeQvxcChunkRange(*params_, plan, compressed_, compressedLength_, output, 0, packets,
                             skipWrites_, &failedChunk_);
    } else {
        {
            std::lock_guard<std::mutex> lock(workerMutex_);
            job_ = Job{compressed_, compressedLength_, output, packets, chunkBatch_, skipWrites_};
            // Set together with the new generation under one lock, so a fast worker cannot report
            // before the count is in place.
            busyWorkers_ = static_cast<uint32_t>(workers_.size());
            jobActive_ = true;
            ++jobGeneration_;
        }
        workCv_.notify_all();
        claimAndDecode(compressed_, compressedLength_, output, packets, chunkBatch_, skipWrites_);
        std::unique_lock<std::mutex> lock(workerMutex_);
        // Waiting for the workers, not just for the last claim, is required: they may still be
        // reading compressed_ or writing output, which the caller is free to reuse after the
        // return.
        doneCv_.wait(lock, [&] { return busyWorkers_ == 0; });
        jobActive_ = false;
    }
    const uint64_t failed = failedChunk_.load(std::memory_order_acquire);
    if (failed == kNoFailedChunk) return true;
    // The marker is lowered by failing packets, so this is the smallest index reported; packets
    // skipped after the first failure were not examined.
    fillFailureFromChunk(failed);
    return false;
}

// Reads whole frames and discards them, so the only lasting effect is on the system's file cache.
// Its own stream and scratch buffer leave the decoding position and compressed_ alone. Returns the
// number of complete frames read, stopping at the first short read; 0 also stands for a mapped
// file, an empty range or a failed allocation.
uint64_t QvxcRebuiltDecoder::warmupSequentialReads(uint64_t start, uint64_t count) {
    if (!open_ || useMapping_ || count == 0 || format_.frameSizeBytes == 0) return 0;
    const uint64_t frameSize = format_.frameSizeBytes;
    // The range is cut at the last frame: start 95 and count 10 in a clip of 100 frames read five.
    const uint64_t end = std::min(start + count, totalFrames_);
    if (start >= end) return 0;
    std::ifstream stream(filePath_, std::ios::binary);
    if (!stream) return 0;
    std::vector<char> scratch;
    try {
        scratch.resize(static_cast<size_t>(frameSize));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    uint64_t read = 0;
    volatile char sink = 0;
    for (uint64_t i = start; i < end; ++i) {
        stream.seekg(static_cast<std::streamoff>(locateFrameOffset(i)));
        if (!stream) break;
        stream.read(scratch.data(), static_cast<std::streamsize>(frameSize));
        if (stream.gcount() != static_cast<std::streamsize>(frameSize)) break;
        // Folding bytes into a volatile gives the data an observable use, so the reads cannot be
        // dropped as dead work.
        sink = static_cast<char>(sink ^ scratch.front() ^ scratch.back());
        ++read;
    }
    return read;
}

}  // namespace quorvex::core
