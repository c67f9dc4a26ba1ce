// A player engine without its decode thread, on a wall time the test moves by hand, with a fake
// decoder and a fake ISP: each test drives the decode work and render() step by step.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/player/player_engine.h"
#include "tests/support/fake_decoder.h"
#include "tests/support/fake_isp.h"

namespace quorvex::test {

// Wall time that moves only when the test says so.
class ManualTime {
public:
    core::PlaybackClock::TimeSource source() {
        return [this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns_.load())); };
    }
    void advanceUs(int64_t us) { ns_ += us * 1000; }
    void advanceMs(int64_t ms) { advanceUs(ms * 1000); }
    // Just past the start of frame index at fps, relative to a media start time of 0.
    void setToFrame(int64_t originNs, int64_t index, double fps) {
        ns_ = originNs + static_cast<int64_t>(std::ceil(static_cast<double>(index) * 1e6 / fps)) * 1000 + 500;
    }
    int64_t ns() const { return ns_.load(); }

private:
    std::atomic<int64_t> ns_{1'000'000'000'000};
};

struct EngineHarness {
    explicit EngineHarness(FakeDecoderConfig config = {}, bool withDecoder = true) {
        core::PlayerEngine::Options options;
        options.now = time.source();
        options.startDecodeThread = false;
        engine = std::make_unique<core::PlayerEngine>(options);
        isp = std::make_shared<FakeIsp>();
        engine->setISP(isp);
        decoder = std::make_shared<FakeDecoder>(config);
        if (withDecoder) attach(path);
    }

    void attach(const std::string& openPath) {
        EXPECT_TRUE(decoder->open(openPath));
        engine->setDecoder(decoder);
        EXPECT_TRUE(engine->initializeVideoPipeline(decoder->getWidth(), decoder->getHeight()));
    }

    // Runs decode iterations until the queue stops growing (or n iterations passed).
    void drive(int n = 64) {
        for (int i = 0; i < n; ++i) engine->runDecodeIteration();
    }

    // A seek carried out by the (driven) decode thread.
    void seekTo(long long frame) {
        engine->seekInternal(frame, false);
        engine->runDecodeIteration();
    }

    std::vector<long long> queued() const { return engine->queuedFrameIndices(); }

    ManualTime time;
    std::string path = "/nonexistent/quorvex-test/clip.qvxc";
    std::unique_ptr<core::PlayerEngine> engine;
    std::shared_ptr<FakeIsp> isp;
    std::shared_ptr<FakeDecoder> decoder;
};

}  // namespace quorvex::test
