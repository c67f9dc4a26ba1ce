// The system's own reader of ".qvxc" clips: opens a clip, reads one compressed frame at a time
// (mapped, streamed, or from a background prefetch) and decodes it into a ring of shared sample
// buffers, spreading large frames over persistent worker threads.
//
// One decoder serves one clip and one owning thread; none of its operations may be called
// concurrently. No operation throws.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/decoder/qvxc_format.h"
#include "core/decoder/qvxc_group_decode.h"
#include "core/decoder/qvxc_pass_layout.h"
#include "core/file/read_only_file_view.h"
#include "core/interfaces/cinemadng_header.h"
#include "core/interfaces/raw_frame.h"

namespace quorvex::core {

class QvxcBitReader;

enum RebuiltDecodeStatus : int {
    kRebuiltDecodeOk = 0,
    kRebuiltDecodeEnd = 1,    // end of clip, or nothing open
    kRebuiltDecodeError = 2,
};

class QvxcRebuiltDecoder {
public:
    static constexpr uint32_t kMaxRingSlots = 256;
    static constexpr uint32_t kDefaultRingSlots = 4;
    static constexpr uint32_t kDefaultChunkBatch = 8;
    static constexpr uint32_t kMaxChunkBatch = 1024;
    static constexpr uint64_t kMinPacketsForParallel = 64;
    // Largest frame plane accepted at open (samples), and the most the ring may hold in all.
    static constexpr uint64_t kMaxFrameSamples = uint64_t{1} << 26;
    static constexpr uint64_t kMaxRingBytes = uint64_t{8} << 30;

    QvxcRebuiltDecoder();
    explicit QvxcRebuiltDecoder(const std::string& path);
    ~QvxcRebuiltDecoder();
    QvxcRebuiltDecoder(const QvxcRebuiltDecoder&) = delete;
    QvxcRebuiltDecoder& operator=(const QvxcRebuiltDecoder&) = delete;

    bool open(const std::string& path);
    // Why the last open failed, in a few words (empty after a successful open). Open itself
    // logs nothing; callers that talk to users show this.
    const std::string& lastOpenError() const { return openError_; }
    // Whether the last open failed because the file holds no clip: it was read, but its header
    // describes no frame of this format (too short, a geometry the format has not).
    bool lastOpenFoundNoClip() const { return openFoundNoClip_; }
    void close();
    bool isOpen() const { return open_; }
    const std::string& filePath() const { return filePath_; }
    const CINEMADNG_HEADER& header() const { return header_; }
    const QvxcFormat& format() const { return format_; }
    uint64_t totalFrames() const { return totalFrames_; }
    uint64_t decodedFrames() const { return decodedFrames_; }
    uint64_t clipStart() const { return clipStart_; }
    uint64_t clipEnd() const { return clipEnd_; }
    uint64_t currentFrame() const { return currentFrame_; }

    // Frames start .. start + count - 1 (count 0, or past the end: to the last frame).
    bool setClip(uint64_t start, uint64_t count);
    bool seekFrame(uint64_t index);
    RebuiltDecodeStatus decodeNext();

    // The slot of the last decoded frame; empty in external-output mode or with an empty ring.
    std::shared_ptr<SampleBuffer> currentRawFrameBufferShared() const;
    const SampleBuffer& currentRawFrameBuffer() const;
    const SampleBuffer& rawFrameBuffer() const { return currentRawFrameBuffer(); }

    // The ring may grow to min(n, 256) slots; 0 means 1.
    void setRawFrameBufferGrowthLimit(uint32_t n);
    // Decode into caller memory (capacity in samples) instead of the ring; null switches back.
    void setExternalOutputBuffer(uint16_t* output, uint64_t capacitySamples);
    bool usesExternalOutput() const { return externalOutput_ != nullptr; }

    // Reads frames start.. whole through a separate stream so the OS caches them (stream mode).
    uint64_t warmupSequentialReads(uint64_t start, uint64_t count);

    uint64_t locateFrameOffset(uint64_t index) const;
    static uint64_t halfBandStride(uint32_t width) { return qvxc::halfBandStrideBytes(width); }
    static uint64_t frameSize(uint32_t width, uint32_t height) {
        return qvxc::frameSizeBytes(width, height);
    }
    static uint64_t frameCount(uint64_t fileSize, uint64_t frameSize) {
        return qvxc::frameCountForFileSize(fileSize, frameSize);
    }
    static uint64_t frameOffset(uint64_t index, uint64_t frameSize) {
        return qvxc::frameOffset(index, frameSize);
    }

    int selectDecodeThreadCount() const { return threadCount_; }
    // Packets claimed at once by each thread of a parallel frame.
    uint32_t chunkBatch() const { return chunkBatch_; }
    // The claim unit when QUORVEX_REBUILT_DECODE_CHUNK_BATCH is not set: about sixteen claims per
    // thread and frame, 8 to 1024 packets. Neighbouring claims share cache lines of the output
    // and every claim is an atomic step on one counter, so claims should be few; they should not
    // be so large that one thread is left with a long last share.
    static uint32_t defaultChunkBatch(uint64_t packets, int threads);
    const DecodeFailureLocation& lastFailureLocation() const { return failure_; }
    bool usesMapping() const { return useMapping_; }

    // Ring statistics (diagnostics).
    struct RingStats {
        uint32_t initialSlots = 0;
        uint32_t currentSlots = 0;
        uint32_t highWaterSlots = 0;
        uint64_t initialAllocations = 0;
        uint64_t growthAllocations = 0;
        uint64_t detachAllocations = 0;
        uint64_t capacityBytes = 0;
        uint32_t sharedSlots = 0;
        long maxUseCount = 0;
    };
    RingStats ringStats() const;
    // The frame plan, built (or taken from the shared plans) on first use.
    const QvxcFramePlan& framePlan() const;

    // Group decoding through the bit reader (one combined read per group).
    bool decodeGroupFast(QvxcBitReader& reader, GroupDecodeResult& result) const;
    // The same with separate reads of A, B and the codes (diagnostics); fills trace when given.
    bool decodeGroup(QvxcBitReader& reader, GroupDecodeResult& result,
                     GroupDecodeTrace* trace = nullptr) const;

    // Plan statistics (diagnostics).
    struct PlanStats {
        uint64_t groups = 0;
        uint64_t paddings = 0;
        uint64_t packets = 0;
        uint32_t smallestPacket = 0;
        uint32_t largestPacket = 0;
        bool offsetsAscend = true;
        bool offsetsPacketAligned = true;
        bool groupIndicesContiguous = true;
    };
    PlanStats planStats() const;

    // The decode parameters and the frame plan of the open format (the constructor sets the
    // parameters; the plan is fetched on first use, or again by this call).
    void rebuildGroupDecodeParams();
    void rebuildFrameDecodePlan();
    // Stores a decoded group's samples at output[row offset + c0 + 2j] of its plan entry.
    static void writeDecodedGroupFast(uint16_t* output, const CachedGroupPlan& plan,
                                      const GroupDecodeResult& result);
    // Packets [firstChunk, endChunk) of a frame's bytes at their plan offsets (the parallel path).
    bool decodeChunkRange(const uint8_t* frame, uint64_t byteCount, uint16_t* output,
                          uint64_t firstChunk, uint64_t endChunk, bool skipWrites,
                          std::atomic<uint64_t>* sharedFailure) const;

    // Diagnostics at a position of the clip: a frame of the file (0 .. totalFrames - 1), a pass
    // counted in stored order over the whole frame (0 .. height / 4 - 1) and a group within the
    // pass (0 .. width / 4 - 1). They read the group's bits on their own and leave the decode
    // position, the ring and the last failure location as they were. A refused position returns
    // false with the reason in `reason`.
    bool decodeGroupAt(uint64_t frame, uint32_t pass, uint32_t group, GroupDecodeResult& result,
                       std::string& reason);
    bool traceGroupAt(uint64_t frame, uint32_t pass, uint32_t group, GroupDecodeTrace& trace,
                      std::string& reason);
    // Decodes the group into a caller's plane of width x height samples.
    bool storeGroupAt(uint64_t frame, uint32_t pass, uint32_t group, uint16_t* plane,
                      uint64_t capacitySamples, std::string& reason);
    // Where a pass's groups are stored and whose samples they hold, and the pass's padding.
    bool describePass(uint32_t pass, QvxcPassLayout& layout, std::string& reason) const;

private:
    // The plan entries of one pass: its packets [firstChunk, endChunk).
    bool locatePass(uint32_t pass, size_t& firstChunk, size_t& endChunk, std::string& reason) const;
    // One stored group's plan entry and bits, read from the file.
    struct GroupBits {
        size_t planIndex = 0;
        uint64_t bitOffset = 0;  // from the start of the frame
        uint8_t bytes[16] = {};  // from the byte holding the group's first bit
        size_t length = 0;
    };
    bool readGroupBitsAt(uint64_t frame, uint32_t pass, uint32_t group, GroupBits& bits,
                         std::string& reason);

    bool openImpl(const std::string& path);
    bool fail(const char* reason);
    bool failNoClip(const char* reason);
    bool buildRing(uint32_t slots);
    bool readCompressedFrame(uint64_t index);
    void kickPrefetch(uint64_t index);
    void discardPrefetch();
    bool decodeFrameSingleThread(uint16_t* output);
    bool decodeFrameParallel(uint16_t* output);
    bool ensureWorkers();
    void stopDecodeWorkers();
    void workerLoop();
    void claimAndDecode(const uint8_t* frame, uint64_t length, uint16_t* output,
                        uint64_t packets, uint32_t batch, bool skipWrites);
    void logRingInitialized() const;
    void logFrameFailure(const char* what, bool withLocation);
    void fillFailureFromChunk(uint64_t chunk);
    int acquireWriteSlot();

    DecodeFailureLocation failure_;
    uint64_t lastLoggedFailureFrame_ = ~uint64_t{0};
    std::string openError_;
    bool openFoundNoClip_ = false;
    std::string filePath_;
    ReadOnlyFileView file_;
    CINEMADNG_HEADER header_;
    QvxcFormat format_;
    uint64_t totalFrames_ = 0;
    uint64_t decodedFrames_ = 0;
    uint64_t clipStart_ = 0;
    uint64_t clipEnd_ = 0;
    uint64_t currentFrame_ = 0;
    bool open_ = false;
    bool useMapping_ = false;

    // The compressed frame in use: into the mapping or into frameBuffer_.
    const uint8_t* compressed_ = nullptr;
    uint64_t compressedLength_ = 0;
    std::vector<uint8_t> frameBuffer_;

    // Background read of the next frame (stream mode only); the task writes prefetchBuffer_ only.
    std::vector<uint8_t> prefetchBuffer_;
    std::future<bool> prefetchTask_;
    uint64_t prefetchIndex_ = ~uint64_t{0};
    bool prefetchOk_ = false;
    bool prefetchEnabled_ = false;

    std::vector<std::shared_ptr<SampleBuffer>> ring_;
    uint32_t writeIndex_ = 0;
    uint32_t readIndex_ = 0;
    uint32_t growthLimit_ = kDefaultRingSlots;
    RingStats ringStats_;

    uint16_t* externalOutput_ = nullptr;
    uint64_t externalCapacity_ = 0;

    const QvxcGroupDecodeParams* params_ = nullptr;
    // Shared, constant; empty until the first decode (or diagnostic) asks for it, so that opening
    // a clip only reads its header.
    mutable std::shared_ptr<const QvxcFramePlan> plan_;
    uint64_t packets_ = 0;

    // Workers. job_, busyWorkers_, jobGeneration_, jobActive_, stop_ under workerMutex_;
    // nextChunk_ and failedChunk_ are shared atomics while a job runs.
    struct Job {
        const uint8_t* frame = nullptr;
        uint64_t length = 0;
        uint16_t* output = nullptr;
        uint64_t packets = 0;
        uint32_t batch = kDefaultChunkBatch;
        bool skipWrites = false;
    };
    std::vector<std::thread> workers_;
    std::mutex workerMutex_;
    std::condition_variable workCv_;
    std::condition_variable doneCv_;
    Job job_;
    uint32_t busyWorkers_ = 0;
    uint64_t jobGeneration_ = 0;
    bool jobActive_ = false;
    bool stop_ = false;
    // Each on a cache line of its own: every claim writes nextChunk_, while failedChunk_ is read
    // before every packet and written only on a failure.
    alignas(64) std::atomic<uint64_t> nextChunk_{0};
    alignas(64) std::atomic<uint64_t> failedChunk_{kNoFailedChunk};
    alignas(64) uint32_t runningWorkers_ = 0;

    int threadCount_ = 1;
    uint32_t chunkBatch_ = kDefaultChunkBatch;
    bool skipWrites_ = false;
};

}  // namespace quorvex::core
