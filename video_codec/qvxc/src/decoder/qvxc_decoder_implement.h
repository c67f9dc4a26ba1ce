// State of one open clip of the codec library's reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "video_codec/qvxc/src/decoder/qvxc_band_decode.h"
#include "video_codec/qvxc/src/decoder/qvxc_decoder.h"
#include "video_codec/qvxc/src/decoder/qvxc_thread_pool.h"

class QVXCDecoder::QVXCDecoderImplement {
public:
    QVXCDecoderImplement(const std::string& path, unsigned hardwareThreads);

    int decompress(std::vector<uint16_t>& out);
    uint64_t setClip(uint64_t start, uint64_t count);
    void decodeRange(uint64_t start, uint64_t count, const std::string& folder);
    bool trim(const std::string& destination, uint64_t start, uint64_t count);
    uint64_t cancel();

    uint64_t clampLength(uint64_t start, uint64_t count) const;
    static void waitAll(std::vector<std::future<void>>& futures);

    // Fixed after construction.
    QVX::FrameGeometry geometry;
    CINEMADNG_HEADER header;
    uint64_t fileSize = 0;
    uint64_t totalFrames = 0;
    std::string clipStem;
    std::string clipPath;

    // The caller's thread (decode, setClip).
    uint64_t clipStart = 0;
    uint64_t clipLength = 0;
    std::vector<uint8_t> compressed;
    std::ifstream input;

    // Shared with pool tasks and cancel(); atomics.
    std::atomic<uint64_t> decodedFrames{0};
    std::atomic<bool> cancelFlag{false};
    std::atomic<uint64_t> nextRangeFrame{0};
    std::atomic<uint64_t> nextBandPair{0};
    std::mutex completionMutex;             // guards completionSignal
    std::shared_future<void> completionSignal;

    // Declared last: destroyed first, so queued tasks finish while the state above exists.
    QVX::ThreadPool pool;
};
