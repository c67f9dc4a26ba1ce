// render(): frame choice against the clock, reverse pacing, end of range and correction warnings.
#include <gtest/gtest.h>

#include <atomic>

#include "core/raw/raw_post_processor.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/player/engine_harness.h"
#include "tests/support/temp_dir.h"

namespace quorvex::test {
namespace {

// Has to agree with the rate of the harness clips, because frameUs() turns frame positions into
// clock steps with it.
constexpr double kFps = 24.0;

// Takes fractions so that a test can stop the clock between two frames: 11.7 gives 487,500 us,
// between frame 11 (458,333) and frame 12 (500,000).
int64_t frameUs(double frame) { return static_cast<int64_t>(frame * 1e6 / kFps); }

// Forward playback started at `start` with the queue filled and no start-up buffer.
void startForward(EngineHarness& h, long long start) {
    // The paused seek leaves its frame in the queue, and play() carries on from there, so `start`
    // is at the front afterwards.
    h.seekTo(start);
    // Must still be in force when play() is called. With the buffer on, the clock would wait and
    // the tests could not place it exactly.
    ScopedEnv noBuffer("QUORVEX_PLAY_STARTUP_BUFFER", "0");
    h.engine->play();
    h.drive(16);
}

// With the clock at 11.7, frame 11 is due and 12 is not. Frame 10 is passed over: it leaves the
// queue unprocessed and its buffer is kept for reuse.
TEST(PlayerEngineRender, PresentsTheNewestFrameNotLaterThanTheClock) {
    EngineHarness h({.frameCount = 100});
    startForward(h, 10);
    ASSERT_EQ(h.queued().front(), 10);
    // The clock already stands at frame 10 after startForward(), so it is moved by the difference
    // alone.
    h.time.advanceUs(frameUs(11.7) - frameUs(10));
    EXPECT_EQ(h.engine->render(), FakeIsp::kTexture);
    EXPECT_EQ(h.engine->lastPresented.load(), 11);
    EXPECT_EQ(h.isp->processedFrames(), (std::vector<int64_t>{11}));
    EXPECT_EQ(h.queued().front(), 12);
    EXPECT_EQ(h.engine->framePoolSize(), 1u);  // frame 10 went to the pool
}

// Sets the clock to 12.5 with the range ending at 11. Going by the clock alone, frame 12 would be
// shown; the range end comes first, so 11 is presented and playback stops.
TEST(PlayerEngineRender, NeverPresentsPastTheRangeAndStopsThere) {
    EngineHarness h({.frameCount = 100});
    h.seekTo(10);
    h.engine->setPlaybackRange(0, 11);
    startForward(h, 10);
    // At least 10, 11 and 12 are queued, so frames beyond the range do reach the queue and it is
    // render() that has to hold them back.
    ASSERT_GE(h.queued().size(), 3u);
    h.time.advanceUs(frameUs(12.5) - frameUs(10));
    LogCapture log;
    h.engine->render();
    EXPECT_EQ(h.engine->lastPresented.load(), 11);
    EXPECT_EQ(h.isp->processedFrames(), (std::vector<int64_t>{11}));
    EXPECT_FALSE(h.engine->isPlaying());
    EXPECT_TRUE(h.engine->stoppedAtEnd.load());
    EXPECT_TRUE(log.contains("[PlayerEngine] EOS Reached. LastPresented=11"));

    // Playing again starts over from the range start.
    h.engine->play();
    EXPECT_FALSE(h.engine->stoppedAtEnd.load());
    EXPECT_EQ(h.engine->getCurrentFrameIndex(), 0);
    EXPECT_TRUE(log.contains("[PlayerEngine::play] Starting from Target (Queue/Index): 0 (frameIndex=0, direction=forward)"));
}

// The first call develops the queued frame; the next two return the same texture without
// processing it again.
TEST(PlayerEngineRender, PausedSeekShowsThePrimeFrameOnce) {
    EngineHarness h({.frameCount = 100});
    h.seekTo(50);
    EXPECT_EQ(h.engine->render(), FakeIsp::kTexture);
    EXPECT_EQ(h.engine->render(), FakeIsp::kTexture);
    EXPECT_EQ(h.engine->render(), FakeIsp::kTexture);
    EXPECT_EQ(h.isp->processedFrames(), (std::vector<int64_t>{50}));
    EXPECT_EQ(h.engine->getCurrentFrameIndex(), 50);

    // A change of look develops the paused frame again.
    h.engine->requestReprocessCurrentFrame();
    h.engine->render();
    EXPECT_EQ(h.isp->processedFrames(), (std::vector<int64_t>{50, 50}));
}

// First checks a steady second of 100 calls, 10 ms apart, then the recovery from a stall. In
// reverse no frame is skipped to catch up: lateness is made good by presenting on successive
// calls.
TEST(PlayerEngineRender, ReverseIsPacedByWallTimeAndCatchesUpByThreeAtMost) {
    EngineHarness h({.frameCount = 200});
    h.engine->setReversePlayback(true);
    h.seekTo(150);
    h.engine->play();
    std::vector<int> presentingCalls;
    long long expectedFrame = 150;
    for (int call = 0; call < 100; ++call) {
        // Decoding a little before each call keeps frames available, so the gaps measured come
        // from the pacing and not from an empty queue.
        h.drive(2);
        const uint64_t before = h.engine->presentedFrames();
        h.engine->render();
        if (h.engine->presentedFrames() != before) {
            presentingCalls.push_back(call);
            // The expected index drops by one per presentation, so a skipped or repeated frame
            // would fail here.
            EXPECT_EQ(h.engine->lastPresented.load(), expectedFrame--);
        }
        h.time.advanceMs(10);
    }
    // One frame about every 41.7 ms: every fourth or fifth call, 24 in the second.
    ASSERT_GE(presentingCalls.size(), 23u);
    ASSERT_LE(presentingCalls.size(), 25u);
    for (size_t i = 1; i < presentingCalls.size(); ++i) {
        const int gap = presentingCalls[i] - presentingCalls[i - 1];
        EXPECT_TRUE(gap == 4 || gap == 5) << gap;
    }

    // After a 200 ms stall, three calls in a row present, then pacing resumes.
    h.time.advanceMs(200);
    std::vector<bool> presented;
    for (int call = 0; call < 5; ++call) {
        h.drive(2);
        const uint64_t before = h.engine->presentedFrames();
        h.engine->render();
        presented.push_back(h.engine->presentedFrames() != before);
        h.time.advanceMs(10);
    }
    EXPECT_EQ(presented, (std::vector<bool>{true, true, true, false, false}));
}

// 600 ms at 24 fps are 14.4 frames, of which 14 whole ones count: 50 - 14 = 36 is the desired
// index. The sustainable rate follows from the decode estimate of 12,000 us: 1,000,000 / 12,000 =
// 83.3333.
TEST(PlayerEngineRender, ReverseStallIsLogged) {
    EngineHarness h({.frameCount = 200});
    h.engine->setReversePlayback(true);
    h.seekTo(50);
    h.engine->play();
    h.engine->render();  // presents the prime frame; nothing is decoded after it
    ASSERT_EQ(h.engine->lastPresented.load(), 50);
    LogCapture log;
    h.time.advanceMs(600);
    h.engine->render();
    EXPECT_TRUE(log.contains("[ReverseRender] stalled desiredIndex=36 lastPresented=50 queue=0 nextDecode=49 "
                             "sustainableFps=83.3333 pacingWaitMs=0 renderCallGapMs=600"));
}

// Enabled, but every correction fails, which is the condition for the warning.
class FailingPostProcessor : public core::RawPostProcessor {
public:
    bool isEnabled() const override { return true; }
    bool process(core::RawFrame&) override { return false; }
};

TEST(PlayerEngineRender, CorrectionWarningIsSentOncePerSettings) {
    EngineHarness h({.frameCount = 100});
    std::vector<std::string> warnings;
    h.engine->setRawPostProcessWarningCallback([&](const std::string& text) { warnings.push_back(text); });
    h.engine->setRawPostProcessor(std::make_shared<FailingPostProcessor>());
    startForward(h, 0);
    // Several frames were decoded and failed in startForward(), yet one warning was sent.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "RAW correction skipped: frame size or Bayer pattern does not match calibration");

    // New settings allow one more warning. The queued frames still carry the old settings, so
    // frame 2, shown at 2.5, is corrected again, fails and sends it; frame 3 at the next call
    // fails silently.
    h.engine->requestRawPostProcessRefresh();
    h.time.advanceUs(frameUs(2.5));
    h.engine->render();  // a frame stamped under the old settings is corrected again
    EXPECT_EQ(warnings.size(), 2u);
    h.time.advanceUs(frameUs(1));
    h.engine->render();
    EXPECT_EQ(warnings.size(), 2u);
}

// Each render() tries the set-up again, hence three attempts, but the messages appear once so that
// repeated painting does not flood the log. When the set-up finally succeeds, the next call
// recovers without help.
TEST(PlayerEngineRender, FailedPipelineInitialisationRendersNothingAndRetriesLoggingOnce) {
    EngineHarness h({}, false);
    ASSERT_TRUE(h.decoder->open(h.path));
    h.engine->setDecoder(h.decoder);
    h.isp->setInitializeSucceeds(false);
    LogCapture log;
    EXPECT_EQ(h.engine->render(), 0u);
    EXPECT_EQ(h.engine->render(), 0u);
    EXPECT_EQ(h.engine->render(), 0u);
    EXPECT_EQ(h.isp->initializeCount(), 3);
    EXPECT_EQ(log.count("[PlayerEngine::render] Auto-initializing video pipeline (64x32)"), 1);
    EXPECT_EQ(log.count("PlayerEngine: failed to initialize video pipeline (64x32)"), 1);
    h.isp->setInitializeSucceeds(true);
    h.engine->render();
    EXPECT_TRUE(h.engine->isPipelineInitialized());
    EXPECT_TRUE(log.contains("PlayerEngine: video pipeline initialized (64x32)"));
}

// Everything tied to the old clip must go: the queue, the pooled buffers, the position and the
// last presented frame, where -1 means none. The range end follows the new clip: five frames end
// at index 4.
TEST(PlayerEngineRender, NewDecoderForgetsTheOldClip) {
    EngineHarness h({.frameCount = 100});
    h.seekTo(30);
    h.engine->render();
    ASSERT_EQ(h.engine->lastPresented.load(), 30);
    auto next = std::make_shared<FakeDecoder>(FakeDecoderConfig{.frameCount = 5});
    ASSERT_TRUE(next->open("other.qvxc"));
    h.engine->setDecoder(next);
    EXPECT_EQ(h.engine->lastPresented.load(), -1);
    EXPECT_EQ(h.engine->getCurrentFrameIndex(), 0);
    EXPECT_EQ(h.engine->playbackRangeOut(), 4);
    EXPECT_TRUE(h.queued().empty());
    EXPECT_EQ(h.engine->framePoolSize(), 0u);
}

}  // namespace
}  // namespace quorvex::test
