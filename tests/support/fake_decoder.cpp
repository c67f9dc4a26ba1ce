/*
 * Computes each frame from its index, so a test can predict every sample without a file. open()
 * starts at frame 0, decodeNextFrame() produces the frame at nextFrame_ and moves on, and seek()
 * moves that position. Failures set up by the test take the place of a frame, and their reason
 * stays in failureReason_ for the caller to read.
 */
#include "tests/support/fake_decoder.h"

#include <stdexcept>

namespace quorvex::test {

FakeDecoder::FakeDecoder(FakeDecoderConfig config) : config_(config) {}

uint16_t FakeDecoder::sampleValue(long long frameIndex, uint32_t x, uint32_t y, int bitDepth) {
    // Keeps the value within the bit depth by wrapping: at 10 bits the mask is 1023, so frame 30
    // at (0, 0) gives 1110, which becomes 86.
    const uint32_t mask = (1u << bitDepth) - 1u;
    return static_cast<uint16_t>((static_cast<uint64_t>(frameIndex) * 37u + x * 3u + y * 5u) & mask);
}

bool FakeDecoder::open(const std::string& path) {
    // Closing first means that a failed reopen leaves the decoder closed, not on the earlier clip.
    close();
    // Counted before the failures below, so attempts that fail or throw count as well.
    ++openCount_;
    if (config_.throwOnOpen) throw std::runtime_error("fake decoder open failure");
    if (!config_.openSucceeds) {
        failureReason_ = core::kDecodeFailureSourceInaccessible;
        return false;
    }
    path_ = path;
    open_ = true;
    nextFrame_ = 0;
    failureReason_ = core::kDecodeFailureNone;
    return true;
}

void FakeDecoder::close() {
    open_ = false;
    nextFrame_ = 0;
}

bool FakeDecoder::decodeNextFrame(core::RawFrame& out) {
    if (!open_) {
        failureReason_ = core::kDecodeFailureError;
        return false;
    }
    if (nextFrame_ >= config_.frameCount) {
        failureReason_ = core::kDecodeFailureEndOfClip;
        return false;
    }
    // Runs ahead of the failure lookup, so the hook also sees frames that are set to fail, but no
    // call past the end.
    if (decodeHook_) decodeHook_(nextFrame_);
    // The position does not advance on failure: the next call meets the same frame again until a
    // seek moves past it.
    if (const auto failure = decodeFailures_.find(nextFrame_); failure != decodeFailures_.end()) {
        failureReason_ = failure->second;
        return false;
    }
    const auto width = static_cast<uint32_t>(config_.width);
    const auto height = static_cast<uint32_t>(config_.height);
    auto samples = std::make_shared<core::SampleBuffer>(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            (*samples)[static_cast<size_t>(y) * width + x] =
                sampleValue(nextFrame_, x, y, config_.bitDepth);
        }
    }
    // Starting from a fresh frame drops whatever a reused out still held.
    out = core::RawFrame{};
    out.data = samples;
    out.sourceData = samples;
    out.width = width;
    out.height = height;
    out.stride = width;
    out.frameIndex = nextFrame_;
    out.timestampUs = core::frameTimestampUs(nextFrame_, config_.fps);
    out.metadata.bitDepth = config_.bitDepth;
    out.metadata.whiteLevel = static_cast<float>((1u << config_.bitDepth) - 1u);
    out.metadata.bayerPattern = config_.bayerPattern;
    out.metadata.iso = config_.iso;
    ++nextFrame_;
    ++decodeCount_;
    failureReason_ = core::kDecodeFailureNone;
    return true;
}

bool FakeDecoder::seek(long long frame) {
    // A refused seek leaves the position alone. With 10 frames, 9 is the last valid target and 10
    // is refused.
    if (!open_ || seekFails_ || frame < 0 || frame >= config_.frameCount) {
        failureReason_ = core::kDecodeFailureError;
        return false;
    }
    nextFrame_ = frame;
    failureReason_ = core::kDecodeFailureNone;
    return true;
}

}  // namespace quorvex::test
