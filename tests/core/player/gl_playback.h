// A player engine with its own decode thread that develops through the OpenGL ISP on the calling
// thread's current context, on wall time the test moves by hand: the tests that play real sources
// end to end drive it frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "tests/core/isp/shader_files.h"
#include "tests/core/player/engine_harness.h"

namespace quorvex::test {

class GlPlayback {
public:
    ~GlPlayback() { reset(); }

    // A fresh ISP with the preview's shaders and a fresh engine playing `decoder` through it.
    ::testing::AssertionResult attach(std::shared_ptr<core::Decoder> decoder) {
        reset();
        isp = std::make_shared<core::RawISPProcessorGL>();
        isp->setPBOMode(core::RawISPProcessorGL::ORPHAN);
        isp->setProvidedShaderSources(shaderFile("display.vert"), ispCandidates());
        core::PlayerEngine::Options options;
        options.now = time.source();
        engine = std::make_unique<core::PlayerEngine>(options);
        engine->setISP(isp);
        engine->setDecoder(decoder);
        if (!engine->initializeVideoPipeline(decoder->getWidth(), decoder->getHeight())) {
            return ::testing::AssertionFailure() << "the video pipeline did not initialise";
        }
        return ::testing::AssertionSuccess();
    }

    // Joins the engine's threads before the ISP's GL objects go.
    void reset() {
        engine.reset();
        isp.reset();
    }

    // Waits (a bounded number of polls, no timing assumption) until the queue's front is `frame`
    // and it holds at least `count` frames; false when that does not happen or playback stops.
    bool waitForQueue(long long frame, size_t count = 1) const {
        for (int poll = 0; poll < 20000 && engine->isPlaying(); ++poll) {
            const auto queued = engine->queuedFrameIndices();
            if (queued.size() >= count && queued.front() == frame) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Waits, again by polls, until the decode thread has taken the last seek: the engine's own
    // synchronous wait gives up after 500 ms, which a slow build (ThreadSanitizer) exceeds.
    bool waitForSeek() const {
        for (int poll = 0; poll < 20000 && engine->seekIsPending(); ++poll) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !engine->seekIsPending();
    }

    // Whether the last presented frame is `frame` and holds the samples of `plane`.
    ::testing::AssertionResult presents(long long frame, const core::SampleBuffer& plane) const {
        if (engine->lastPresented.load() != frame) {
            return ::testing::AssertionFailure()
                   << "presented " << engine->lastPresented.load() << ", not " << frame;
        }
        const core::RawFrame shown = engine->currentRawFrameSnapshot();
        if (shown.frameIndex != frame || !shown.data) {
            return ::testing::AssertionFailure()
                   << "frame " << frame << " is not the current RAW frame";
        }
        const uint32_t stride = shown.stride != 0 ? shown.stride : shown.width;
        const size_t width = shown.width;
        bool same = plane.size() == width * shown.height;
        for (uint32_t y = 0; same && y < shown.height; ++y) {
            same = std::equal(plane.begin() + y * width, plane.begin() + (y + 1) * width,
                              shown.data->begin() + static_cast<std::ptrdiff_t>(y) * stride);
        }
        if (!same)
            return ::testing::AssertionFailure()
                   << "frame " << frame << " does not hold the source's samples";
        return ::testing::AssertionSuccess();
    }

    // Presents frames from `first` one step at a time in the play direction, moving the wall time
    // to each (forward: to the frame's start after `origin`; reverse: one period on), until
    // `count` were presented or playback stopped. Each must hold its plane of `planes`. Returns
    // how many were presented.
    long long present(long long first, long long count, bool reverse, int64_t origin, double fps,
                      const std::vector<core::SampleBuffer>& planes) {
        long long shown = 0;
        for (long long frame = first; shown < count; frame += reverse ? -1 : 1) {
            // While the start-up buffer fills, playback waits for its three frames.
            if (!waitForQueue(frame, engine->startupBuffering.load() ? 3 : 1)) break;
            if (reverse) {
                time.advanceUs(static_cast<int64_t>(1e6 / fps) + 1);
            } else {
                time.setToFrame(origin, frame, fps);
            }
            EXPECT_NE(engine->render(), 0u);
            // A decode failure may pause playback (and empty the queue) just before this render.
            if (engine->lastPresented.load() != frame && !engine->isPlaying()) break;
            EXPECT_TRUE(presents(frame, planes.at(static_cast<size_t>(frame))));
            ++shown;
        }
        return shown;
    }

    ManualTime time;
    std::shared_ptr<core::RawISPProcessorGL> isp;
    std::unique_ptr<core::PlayerEngine> engine;
};

}  // namespace quorvex::test
