// A clip decoder without a file: fixed geometry, frame count and rate, a settable header, and
// frames whose samples follow sampleValue(). Counts opens and decodes so tests can see what the
// code under test asked for. Used by one thread at a time, like every decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/decoder/decoder.h"

namespace quorvex::test {

struct FakeDecoderConfig {
    int width = 64;
    int height = 32;
    int bitDepth = 10;
    long long frameCount = 10;
    double fps = 24.0;
    CINEMADNG_HEADER header{};
    bool openSucceeds = true;
    bool throwOnOpen = false;  // open() raises std::runtime_error
    std::string backendName = "fake";  // "legacy" makes players treat it as the codec library's
    core::BayerPattern bayerPattern = core::BayerPattern::Unknown;  // of every decoded frame
    int iso = 0;                                                    // of every decoded frame
};

class FakeDecoder : public core::QvxcDecoderBase {
public:
    explicit FakeDecoder(FakeDecoderConfig config = {});

    // The sample at (x, y) of frame index, within the bit depth.
    static uint16_t sampleValue(long long frameIndex, uint32_t x, uint32_t y, int bitDepth);

    bool open(const std::string& path) override;
    void close() override;
    bool decodeNextFrame(core::RawFrame& out) override;
    bool seek(long long frame) override;
    int getWidth() const override { return config_.width; }
    int getHeight() const override { return config_.height; }
    int getBitDepth() const override { return config_.bitDepth; }
    long long getFrameCount() const override { return config_.frameCount; }
    double getFPS() const override { return config_.fps; }
    bool hasAudio() const override { return false; }

    CINEMADNG_HEADER getHeader() const override { return config_.header; }
    const std::string& getFilePath() const override { return path_; }
    const char* backendName() const override { return config_.backendName.c_str(); }
    int getLastDecodeFailureReason() const override { return failureReason_; }
    void clearLastDecodeFailureReason() override { failureReason_ = core::kDecodeFailureNone; }

    // Test controls and observations.
    void setLastDecodeFailureReason(int reason) { failureReason_ = reason; }
    // Decoding this frame fails with that failure reason (set before the decoder is in use).
    void failDecodeAt(long long frame, int reason) { decodeFailures_[frame] = reason; }
    // Seeking fails from now on (kDecodeFailureError), or works again.
    void setSeekFails(bool fails) { seekFails_ = fails; }
    // Runs before each decode with the frame about to be decoded (delays, blocking, counting).
    void setDecodeHook(std::function<void(long long frame)> hook) { decodeHook_ = std::move(hook); }
    bool isOpen() const { return open_; }
    int openCount() const { return openCount_; }
    int decodeCount() const { return decodeCount_; }
    long long nextFrame() const { return nextFrame_; }

private:
    FakeDecoderConfig config_;
    std::string path_;
    bool open_ = false;
    long long nextFrame_ = 0;
    int failureReason_ = core::kDecodeFailureNone;
    int openCount_ = 0;
    int decodeCount_ = 0;
    std::map<long long, int> decodeFailures_;
    bool seekFails_ = false;
    std::function<void(long long)> decodeHook_;
};

}  // namespace quorvex::test
