// An ISP without a GPU: remembers which frames it was asked to develop and hands out a fixed
// texture name once a frame was processed. Doubles as the null implementation of ISPProcessor.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/isp/isp_processor.h"

namespace quorvex::test {

class FakeIsp : public core::ISPProcessor {
public:
    static constexpr unsigned kTexture = 42;

    bool initialize(int width, int height) override;
    void process(const core::RawFrame& frame) override;
    unsigned getOutputTexture() const override;
    bool readPixels(core::RGBFrame& frame) override;
    bool flush() override { return true; }
    void setParams(const ISPParams& params) override;
    ISPParams getParams() const override;

    // Test controls and observations.
    void setInitializeSucceeds(bool succeeds);
    int initializeCount() const;
    int initializedWidth() const;
    int initializedHeight() const;
    // Frame indices in the order they were developed.
    std::vector<int64_t> processedFrames() const;
    // The first sample of each developed frame's data (0 for an empty frame).
    std::vector<uint16_t> processedFirstSamples() const;
    void clearProcessed();

private:
    mutable std::mutex mutex_;
    bool initializeSucceeds_ = true;
    int initializeCount_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool hasOutput_ = false;
    ISPParams params_;
    std::vector<int64_t> processed_;
    std::vector<uint16_t> firstSamples_;
};

}  // namespace quorvex::test
