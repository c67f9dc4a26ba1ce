// Transport, seeking and the engine's figures, driven without a decode thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/core/isp/log_capture.h"
#include "tests/core/player/engine_harness.h"
#include "tests/support/temp_dir.h"

namespace quorvex::test {
namespace {

using core::PlayerEngine;

// 240 frames at 24 fps last ten seconds. Without a clip, duration and width are 0, while the rate
// falls back to 24 so that it can still be used as a divisor.
TEST(PlayerEngineTransport, DurationFollowsFrameCountAndRate) {
    EngineHarness withClip({.frameCount = 240, .fps = 24.0});
    EXPECT_EQ(withClip.engine->getDurationUs(), 10'000'000);
    EXPECT_EQ(withClip.engine->getWidth(), 64);
    EXPECT_EQ(withClip.engine->getHeight(), 32);

    EngineHarness empty({}, false);
    EXPECT_EQ(empty.engine->getDurationUs(), 0);
    EXPECT_EQ(empty.engine->getWidth(), 0);
    EXPECT_DOUBLE_EQ(empty.engine->getEffectiveFps(), 24.0);
}

// Speeds are stored as a size between 1 and 16: the sign is dropped (-3 becomes 3), 0.5 is raised
// to 1 and 40 is cut to 16. Direction is a separate setting, and clockRate() joins the two, so
// speed 3 in reverse gives -3.
TEST(PlayerEngineTransport, SpeedIsClampedAndSignedByDirection) {
    struct Case {
        double requested;
        double stored;
    };
    EngineHarness h({}, false);
    for (const Case& c : {Case{-3.0, 3.0}, Case{0.5, 1.0}, Case{40.0, 16.0}, Case{2.5, 2.5}}) {
        h.engine->setPlaybackSpeed(c.requested);
        EXPECT_DOUBLE_EQ(h.engine->playbackSpeed(), c.stored) << c.requested;
        EXPECT_DOUBLE_EQ(h.engine->clockRate(), c.stored) << c.requested;
    }
    h.engine->setPlaybackSpeed(3.0);
    h.engine->setReversePlayback(true);
    EXPECT_DOUBLE_EQ(h.engine->clockRate(), -3.0);
    EXPECT_TRUE(h.engine->isReversePlayback());
}

// A seek would throw away the queue and decode again for no gain, so setting the speed already in
// use must leave the engine alone.
TEST(PlayerEngineTransport, SameSpeedDoesNotSeek) {
    EngineHarness h;
    h.seekTo(4);
    // The seek from the set-up has to be finished, or a pending one below could not be told from a
    // new one.
    ASSERT_FALSE(h.engine->seekIsPending());
    LogCapture log;
    h.engine->setPlaybackSpeed(1.0);
    EXPECT_FALSE(h.engine->seekIsPending());
    EXPECT_EQ(log.count("[PlayerEngine::seek] requested"), 0);
}

// The clock is moved so that the picture stays the same under the new rate. Frame 48 lies at 2 s
// with 24 fps and at 1 s with 48 fps; the clock is set 20 us past that point, which still reads as
// frame 48.
TEST(PlayerEngineTransport, TargetFpsKeepsThePresentedFrame) {
    EngineHarness h({.frameCount = 100, .fps = 24.0});
    h.seekTo(48);
    h.engine->render();
    ASSERT_EQ(h.engine->lastPresented.load(), 48);

    LogCapture log;
    h.engine->setTargetFps(48.0);
    EXPECT_EQ(h.engine->getCurrentTimeUs(), 1'000'020);
    EXPECT_EQ(h.engine->getCurrentFrameIndex(), 48);
    EXPECT_DOUBLE_EQ(h.engine->getEffectiveFps(), 48.0);
    EXPECT_TRUE(log.contains("[PlayerEngine::setTargetFps] target fps=48 anchoring to presented frame=48"));
    EXPECT_TRUE(log.contains("[PlayerEngine::setTargetFps] Clock adjusted to 1000020us to maintain frame 48"));

    // Zero switches the override off, and the clip's own 24 fps applies again.
    h.engine->setTargetFps(0.0);
    EXPECT_DOUBLE_EQ(h.engine->getEffectiveFps(), 24.0);
    EXPECT_TRUE(log.contains("[PlayerEngine::setTargetFps] disabled (using source fps)"));
}

// The position follows the request at once, before a decode step has run: -5 reads as 0 and 1000
// as 99 in a clip of 100 frames. The step then decodes the clamped target.
TEST(PlayerEngineTransport, SeekTargetsAreClampedToTheClip) {
    EngineHarness h({.frameCount = 100});
    h.engine->seekInternal(-5, false);
    EXPECT_EQ(h.engine->getCurrentFrameIndex(), 0);
    h.engine->seekInternal(1000, false);
    EXPECT_EQ(h.engine->getCurrentFrameIndex(), 99);
    h.engine->runDecodeIteration();
    EXPECT_EQ(h.queued(), (std::vector<long long>{99}));
}

// The second request replaces the first while it is still waiting, so frame 20 is not decoded at
// all and the position ends at 30.
TEST(PlayerEngineTransport, TwoSeeksBeforeTheThreadRunsAreCarriedOutOnce) {
    EngineHarness h({.frameCount = 100});
    LogCapture log;
    h.engine->seekInternal(20, false);
    h.engine->seekInternal(30, false);
    h.engine->runDecodeIteration();
    EXPECT_FALSE(h.engine->seekIsPending());
    EXPECT_EQ(h.queued(), (std::vector<long long>{30}));
    EXPECT_EQ(log.count("[DecodeLoop] Processing seek to"), 1);
    EXPECT_TRUE(log.contains("[DecodeLoop] Processing seek to 30"));
    EXPECT_TRUE(log.contains("[DecodeLoop] Pushed prime frame index=30"));
}

TEST(PlayerEngineTransport, WaitingSeekReturnsAfterThePrimeFrame) {
    PlayerEngine engine;  // with its own decode thread
    auto decoder = std::make_shared<FakeDecoder>(FakeDecoderConfig{.frameCount = 30});
    ASSERT_TRUE(decoder->open("clip.qvxc"));
    engine.setDecoder(decoder);
    // The engine makes its row helpers with the first frame it decodes: one seek that does not
    // wait first, so the half second the waiting one allows is spent on its own frame.
    engine.seekInternal(3, false);
    // A generous limit for the first decode on a slow machine; the assertion after it reports a
    // seek that did not finish.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engine.seekIsPending() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_FALSE(engine.seekIsPending());

    LogCapture log;
    // Unlike seekInternal() with false, this returns once the decode thread has delivered the
    // frame, so the queue can be read straight away. The engine is paused, and therefore frame 12
    // stands there alone.
    engine.seek(12);
    EXPECT_FALSE(engine.seekIsPending());
    EXPECT_EQ(engine.queuedFrameIndices(), (std::vector<long long>{12}));
    EXPECT_TRUE(log.contains("[PlayerEngine::seek] Synchronous seek completed"));
}

// Giving up ends the wait, not the seek: the request stays pending, and the next decode step
// carries it out.
TEST(PlayerEngineTransport, WaitingSeekGivesUpAfterHalfASecond) {
    EngineHarness h;  // nobody runs the decode work
    LogCapture log;
    h.engine->seek(3);
    EXPECT_TRUE(h.engine->seekIsPending());
    EXPECT_TRUE(log.contains("[PlayerEngine::seek] Timeout waiting for seek"));
    h.engine->runDecodeIteration();  // the seek completes later
    EXPECT_FALSE(h.engine->seekIsPending());
}

// An end before the start is raised to the start, so (10, 5) becomes the single frame 10. The
// position was outside that range, and the engine seeks to 10.
TEST(PlayerEngineTransport, RangeIsOrderedAndSeeksIntoIt) {
    EngineHarness h({.frameCount = 100});
    h.engine->setPlaybackRange(10, 5);
    EXPECT_EQ(h.engine->playbackRangeIn(), 10);
    EXPECT_EQ(h.engine->playbackRangeOut(), 10);
    EXPECT_EQ(h.engine->getCurrentFrameIndex(), 10);
    // Completes the first seek, so that the check after the repeated call can show that no new one
    // was made: frame 10 is already in the range.
    h.engine->runDecodeIteration();
    EXPECT_FALSE(h.engine->seekIsPending());

    LogCapture log;
    h.engine->setPlaybackRange(10, 5);
    EXPECT_FALSE(h.engine->seekIsPending());
    EXPECT_EQ(log.count("[PlayerEngine::seek] requested"), 0);
}

// Three cases: no decoder, a decoder whose pipeline failed to set up, and a ready engine. The
// first two stay paused and log the reason; in the third a second play() has no effect.
TEST(PlayerEngineTransport, PlayRefusesWithoutDecoderOrPipelineAndRunsOnce) {
    {
        EngineHarness h({}, false);
        LogCapture log;
        h.engine->play();
        EXPECT_FALSE(h.engine->isPlaying());
        EXPECT_TRUE(log.contains("[PlayerEngine::play] play() ignored: no decoder set"));
    }
    {
        EngineHarness h({}, false);
        h.isp->setInitializeSucceeds(false);
        ASSERT_TRUE(h.decoder->open("clip.qvxc"));
        h.engine->setDecoder(h.decoder);
        LogCapture log;
        EXPECT_FALSE(h.engine->initializeVideoPipeline(64, 32));
        h.engine->play();
        EXPECT_FALSE(h.engine->isPlaying());
        EXPECT_TRUE(log.contains("PlayerEngine: failed to initialize video pipeline (64x32)"));
        EXPECT_TRUE(log.contains("[PlayerEngine::play] play() ignored: pipeline not initialized"));
    }
    EngineHarness h;
    h.seekTo(0);
    LogCapture log;
    h.engine->play();
    h.engine->play();
    EXPECT_TRUE(h.engine->isPlaying());
    EXPECT_EQ(log.count("[PlayerEngine::play] Starting from"), 1);
    // "Queue" in the message means that the start came from the frame still queued after
    // seekTo(0), so no new seek was needed.
    EXPECT_TRUE(log.contains("[PlayerEngine::play] Starting from Queue: 0 (frameIndex=0, direction=forward)"));
}

// A play asked for before the pipeline is set up (a clip just attached, its preview not yet drawn)
// starts at the first paint that shows the clip's frame, whether the window's set-up or that paint
// set the pipeline up; a pause, a stop or another clip meanwhile cancels it.
TEST(PlayerEngineTransport, PlayWhenReadyWaitsForThePipeline) {
    // What happens between the request and the first picture, and whether playback should still
    // start afterwards.
    struct Case {
        const char* meanwhile;
        // Returns void because googletest's ASSERT macros, used in the last step, can be placed
        // only in functions without a return value.
        std::function<void(EngineHarness&)> step;
        bool plays;
    };
    const Case cases[] = {
        {"nothing", [](EngineHarness&) {}, true},
        {"pause", [](EngineHarness& h) { h.engine->pause(); }, false},
        {"stop", [](EngineHarness& h) { h.engine->stop(); }, false},
        {"another clip",
         [](EngineHarness& h) {
             auto other = std::make_shared<FakeDecoder>(FakeDecoderConfig{});
             ASSERT_TRUE(other->open(h.path));
             h.engine->setDecoder(other);
         },
         false},
    };
    for (const Case& c : cases) {
        // false sets the pipeline up directly, as the window would; true leaves it to the first
        // render().
        for (const bool byPaint : {false, true}) {
            SCOPED_TRACE(std::string(c.meanwhile) + (byPaint ? ", set up by the paint" : ", set up by the window"));
            EngineHarness h({}, false);
            ASSERT_TRUE(h.decoder->open(h.path));
            h.engine->setDecoder(h.decoder);
            {
                LogCapture log;
                h.engine->playWhenReady();
                EXPECT_TRUE(log.contains("[PlayerEngine::play] pipeline not initialized yet: playback starts once it is"));
                EXPECT_FALSE(log.contains("play() ignored"));
            }
            EXPECT_FALSE(h.engine->isPlaying());
            // The request is remembered without playing yet; the next step may cancel it.
            EXPECT_TRUE(h.engine->isPlayPending());
            c.step(h);
            if (!byPaint) {
                EXPECT_TRUE(h.engine->initializeVideoPipeline(64, 32));
                // Set up, but nothing on screen yet.
                EXPECT_FALSE(h.engine->isPlaying());
            }
            // Brings the frame that the first paint needs. After "another clip" it comes from the
            // new decoder, so the picture appears there too, but without playback.
            h.seekTo(0);
            EXPECT_NE(h.engine->render(), 0u);
            ASSERT_TRUE(h.engine->isPipelineInitialized());
            EXPECT_EQ(h.engine->isPlaying(), c.plays);
            // The request is used up in each case, either by starting or by being cancelled, so a
            // later paint cannot start playback by surprise.
            EXPECT_FALSE(h.engine->isPlayPending());
        }
    }
    // Once set up, it plays at once.
    EngineHarness h;
    h.seekTo(0);
    h.engine->playWhenReady();
    EXPECT_TRUE(h.engine->isPlaying());
    EXPECT_FALSE(h.engine->isPlayPending());
}

// A pause that comes after play's seek has brought its frame but before any render showed it (a
// play that waited for the preview, paused at once) keeps that frame to be shown: the preview is
// not left without a picture. Forward and reverse.
TEST(PlayerEngineTransport, APauseBeforePlaysFirstFrameIsShownKeepsThatFrame) {
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse" : "forward");
        EngineHarness h;
        h.engine->setReversePlayback(reverse);
        h.seekTo(5);
        // Showing the frame takes it out of the queue, so play() below has to seek and decode
        // frame 5 again.
        ASSERT_NE(h.engine->render(), 0u);
        h.engine->play();
        h.engine->runDecodeIteration();  // play's seek: its frame is queued
        // play() has forgotten the picture shown before, so the queued frame is the only one the
        // engine could still present. If pause() cleared the queue here, the next render() would
        // have nothing to show.
        ASSERT_EQ(h.engine->lastPresented.load(), -1);
        h.engine->pause();
        EXPECT_EQ(h.queued(), (std::vector<long long>{5}));
        EXPECT_NE(h.engine->render(), 0u);
        EXPECT_EQ(h.engine->lastPresented.load(), 5);
        EXPECT_EQ(h.engine->getCurrentFrameIndex(), 5);
        EXPECT_FALSE(h.engine->isPlaying());
    }
}

// Below frame 0 there is nothing left, which -1 records. Ten further steps in reverse must leave
// both the decoder and the queue untouched.
TEST(PlayerEngineTransport, ReverseSeekToTheFirstFrameDecodesNothingMore) {
    EngineHarness h;
    h.engine->setReversePlayback(true);
    h.seekTo(0);
    EXPECT_EQ(h.engine->nextReverseDecode(), -1);
    h.engine->play();
    // Read after play(), so that the comparison covers the steps alone.
    const int decodes = h.decoder->decodeCount();
    h.drive(10);
    EXPECT_EQ(h.decoder->decodeCount(), decodes);
    EXPECT_EQ(h.queued(), (std::vector<long long>{0}));
}

// The callback asks the view to repaint. A finished seek calls it each time, even without time
// passing; during playback it is limited by the clock, and with continuousRender set it is left
// out.
TEST(PlayerEngineTransport, FrameReadyCallbackIsThrottledExceptForSeekCompletion) {
    EngineHarness h({.frameCount = 100});
    int calls = 0;
    h.engine->setFrameReadyCallback([&] { ++calls; });
    h.seekTo(3);
    EXPECT_EQ(calls, 1);  // seek completion calls it directly
    h.seekTo(4);
    EXPECT_EQ(calls, 2);

    ScopedEnv noBuffer("QUORVEX_PLAY_STARTUP_BUFFER", "0");
    h.engine->continuousRender = true;  // the view repaints on its own: no throttled wake-ups
    h.engine->play();
    h.drive(8);
    h.time.advanceMs(100);
    h.drive(8);
    // Still the two calls from the seeks, although frames were decoded on both sides of a 100 ms
    // gap.
    EXPECT_EQ(calls, 2);

    h.engine->continuousRender = false;
    h.engine->pause();
    h.seekTo(10);
    // The seek to 10 made a call of its own, so the count for throttled playback starts from here.
    const int afterSeek = calls;
    h.engine->play();  // one throttled wake-up, then none until about 1/(24 x 1.1) s has passed
    h.drive(8);
    EXPECT_EQ(calls, afterSeek + 1);
    // At 24 fps the interval is 1,000,000 / (24 x 1.1) = 37,878.8 us, so 37,879 is the first whole
    // microsecond beyond it. During the eight steps before, the test clock stood still, and one
    // call came through.
    h.time.advanceUs(37'879);
    h.drive(1);
    EXPECT_EQ(calls, afterSeek + 2);
}

// The capture has to exist before the harness, because the engine writes these lines while it is
// being created.
TEST(PlayerEngineTransport, EngineLogsItsVersionAndQueueSize) {
    LogCapture log;
    EngineHarness h({}, false);
    EXPECT_TRUE(log.contains("SYSTEM_INFO: ENGINE_VERSION=1.1"));
    EXPECT_TRUE(log.contains("SYSTEM_INFO: QUEUE_MAX=8"));
}

}  // namespace
}  // namespace quorvex::test
