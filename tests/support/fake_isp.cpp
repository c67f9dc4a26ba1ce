/*
 * Records what a caller asks of an image processor and does no image work. The recorded state sits
 * behind one mutex, so a test can look at it from one thread while another is developing frames.
 */
#include "tests/support/fake_isp.h"

namespace quorvex::test {

bool FakeIsp::initialize(int width, int height) {
    std::lock_guard lock(mutex_);
    // Refused attempts are counted too, while the stored size stays that of the last success.
    ++initializeCount_;
    if (!initializeSucceeds_) return false;
    width_ = width;
    height_ = height;
    return true;
}

void FakeIsp::process(const core::RawFrame& frame) {
    std::lock_guard lock(mutex_);
    // Both lists grow under the same lock, so entry i of each belongs to the same frame.
    processed_.push_back(frame.frameIndex);
    firstSamples_.push_back(frame.data && !frame.data->empty() ? frame.data->front() : 0);
    hasOutput_ = true;
}

unsigned FakeIsp::getOutputTexture() const {
    std::lock_guard lock(mutex_);
    return hasOutput_ ? kTexture : 0;
}

// There are no pixels to read, so the frame passed in is left untouched.
bool FakeIsp::readPixels(core::RGBFrame&) { return false; }

void FakeIsp::setParams(const ISPParams& params) {
    std::lock_guard lock(mutex_);
    params_ = params;
}

core::ISPProcessor::ISPParams FakeIsp::getParams() const {
    std::lock_guard lock(mutex_);
    return params_;
}

void FakeIsp::setInitializeSucceeds(bool succeeds) {
    std::lock_guard lock(mutex_);
    initializeSucceeds_ = succeeds;
}

int FakeIsp::initializeCount() const {
    std::lock_guard lock(mutex_);
    return initializeCount_;
}

int FakeIsp::initializedWidth() const {
    std::lock_guard lock(mutex_);
    return width_;
}

int FakeIsp::initializedHeight() const {
    std::lock_guard lock(mutex_);
    return height_;
}

// Returns a copy made under the lock, so the caller can walk it while process() appends.
std::vector<int64_t> FakeIsp::processedFrames() const {
    std::lock_guard lock(mutex_);
    return processed_;
}

std::vector<uint16_t> FakeIsp::processedFirstSamples() const {
    std::lock_guard lock(mutex_);
    return firstSamples_;
}

// hasOutput_ stays set, so the texture name is still given out after clearing.
void FakeIsp::clearProcessed() {
    std::lock_guard lock(mutex_);
    processed_.clear();
    firstSamples_.clear();
}

}  // namespace quorvex::test
