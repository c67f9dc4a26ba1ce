// The decode thread's sequences, start-up buffer and failure codes, driven step by step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/raw/raw_post_processor.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/player/engine_harness.h"
#include "tests/support/temp_dir.h"

namespace quorvex::test {
namespace {

using core::PlayerEngine;

// Marks a corrected frame: its first sample becomes kMark.
class MarkingPostProcessor : public core::RawPostProcessor {
public:
    static constexpr uint16_t kMark = 1000;
    bool isEnabled() const override { return true; }
    bool process(core::RawFrame& frame) override {
        // Atomic because correction can overlap a decode, as the meeting tests below require, so
        // the count may be raised on a thread other than the one that reads it.
        ++calls;
        (*frame.data)[0] = kMark;
        return true;
    }
    std::atomic<int> calls{0};
};

// At speed 2 the decode steps by two frames: 0, 2, 4, 6, 8. The next step would land on 10, past
// the last frame, so frame 9 is queued in its place and playback still ends on the clip's final
// picture.
TEST(PlayerEngineDecode, SampledForwardPlaybackShowsTheLastFrameOfTheRange) {
    EngineHarness h({.frameCount = 10}, false);
    h.engine->setPlaybackSpeed(2.0);
    h.attach(h.path);
    h.seekTo(0);
    LogCapture log;
    h.engine->play();
    // Twenty steps are far more than six frames need. The exact list and the single log line below
    // show that the extra steps queue nothing and do not announce the end again.
    h.drive(20);
    EXPECT_EQ(h.queued(), (std::vector<long long>{0, 2, 4, 6, 8, 9}));
    EXPECT_EQ(h.engine->lastSampledFrame(), 9);
    EXPECT_EQ(log.count("[DecodeLoop] sampled playback reached end lastSampled=9"), 1);
}

// The mirror of the forward case: from 9 in steps of two down to 1, then frame 0 in place of -1.
TEST(PlayerEngineDecode, SampledReverseFramesAreCorrectedAndEndAtTheRangeStart) {
    EngineHarness h({.frameCount = 10}, false);
    h.engine->setPlaybackSpeed(2.0);
    h.attach(h.path);
    auto corrector = std::make_shared<MarkingPostProcessor>();
    h.engine->setRawPostProcessor(corrector);
    h.engine->setReversePlayback(true);
    h.seekTo(9);
    LogCapture log;
    h.engine->play();
    h.drive(20);
    EXPECT_EQ(h.queued(), (std::vector<long long>{9, 7, 5, 3, 1, 0}));
    EXPECT_TRUE(log.contains("[DecodeLoop] sampled reverse reached end"));
    // One correction for each of the six queued frames, counting the prime frame that seekTo()
    // brought before play.
    EXPECT_EQ(corrector->calls.load(), 6);

    // Every presented frame went through the corrector, pooled ones included.
    for (int call = 0; call < 12; ++call) {
        // 42 ms is just over one frame at 24 fps (41.7 ms), so by each call the clock has moved on
        // by at least one frame.
        h.time.advanceMs(42);
        h.engine->render();
    }
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(h.isp->processedFirstSamples().empty());
    for (uint16_t first : h.isp->processedFirstSamples()) EXPECT_EQ(first, MarkingPostProcessor::kMark);
}

// Forward playback decodes the decoder's next frame while the last one is corrected, and hands
// it on in order at the next step; a seek forgets it.
TEST(PlayerEngineDecode, ForwardPlaybackDecodesTheNextFrameWhileTheLastIsCorrected) {
    // Correction of frame 1 and decode of frame 2 meet: neither finishes before the other began.
    class MeetingPostProcessor : public MarkingPostProcessor {
    public:
        // For frame 1 this holds the correction open until the decode hook reports frame 2. The
        // own flag is raised before the wait; in the other order both sides would wait for each
        // other until their time ran out.
        bool process(core::RawFrame& frame) override {
            if (frame.frameIndex == 1) {
                correcting = true;
                met = waitFor(decoding);
            }
            return MarkingPostProcessor::process(frame);
        }
        // Waits for the other side, but for five seconds at most: if the two jobs ran one after
        // the other, the test would fail on a false result instead of hanging. The flag is read
        // once more after the loop, so a change at the very deadline still counts.
        static bool waitFor(const std::atomic<bool>& flag) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!flag.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            return flag.load();
        }
        std::atomic<bool> correcting{false};
        std::atomic<bool> decoding{false};
        std::atomic<bool> met{false};
    };
    EngineHarness h({.frameCount = 10}, false);
    auto corrector = std::make_shared<MeetingPostProcessor>();
    std::atomic<bool> decodeSawCorrection{false};
    // The decoder's half of the meeting: it announces the decode of frame 2, then holds it until
    // the correction of frame 1 has begun. Both halves must return true, since a single one could
    // succeed even if the jobs merely followed each other.
    h.decoder->setDecodeHook([&](long long frame) {
        if (frame != 2) return;
        corrector->decoding = true;
        decodeSawCorrection = MeetingPostProcessor::waitFor(corrector->correcting);
    });
    h.attach(h.path);
    h.engine->setRawPostProcessor(corrector);
    h.seekTo(0);
    EXPECT_EQ(h.queued(), (std::vector<long long>{0}));
    EXPECT_EQ(h.decoder->decodeCount(), 1);  // paused: nothing decoded ahead
    h.engine->play();
    h.engine->runDecodeIteration();
    // Frame 2 is already decoded at this point but not queued: it is handed on, corrected, at the
    // next step.
    EXPECT_EQ(h.queued(), (std::vector<long long>{0, 1}));
    EXPECT_TRUE(corrector->met.load());
    EXPECT_TRUE(decodeSawCorrection.load());
    // One decode for the paused seek to 0, then frame 1 and, beside its correction, frame 2. Frame
    // 0 was still queued, so play() carried on from it without decoding it again.
    EXPECT_EQ(h.decoder->decodeCount(), 3);

    h.engine->seekInternal(6, false);  // frame 2 waits decoded: the seek drops it
    h.drive(10);
    EXPECT_EQ(h.queued(), (std::vector<long long>{6, 7, 8, 9}));
    // Corrected were 0 and 1 before the seek and 6, 7, 8, 9 after it. Frame 2 is missing from the
    // count because it was dropped before its correction.
    EXPECT_EQ(corrector->calls.load(), 6);
    EXPECT_TRUE(h.engine->reachedEndOfStream());
    // Running out of frames while decoding ahead must not be taken for a decode failure.
    EXPECT_EQ(h.engine->failureCode.load(), 0);
}

// Seeking to 50 queues that frame alone; the first step of reverse play then decodes the block 42
// to 49 in rising order and queues it falling, so the queue reads 50, 49, down to 42.
TEST(PlayerEngineDecode, BlockReverseDecodesTheNextFrameWhileTheLastIsCorrected) {
    // A reverse block is decoded forwards: the correction of its first frame (42) and the decode
    // of its second (43) meet, as in forward playback.
    std::atomic<bool> correcting{false};
    std::atomic<bool> decoding{false};
    const auto waitFor = [](const std::atomic<bool>& flag) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!flag.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return flag.load();
    };
    class MeetingPostProcessor : public MarkingPostProcessor {
    public:
        // A class local to a function cannot use that function's local variables, so the flags are
        // reached through this callback, which the test fills with a capturing lambda.
        std::function<void(long long)> onProcess;
        bool process(core::RawFrame& frame) override {
            if (onProcess) onProcess(frame.frameIndex);
            return MarkingPostProcessor::process(frame);
        }
    };
    EngineHarness h({.frameCount = 100}, false);
    auto corrector = std::make_shared<MeetingPostProcessor>();
    std::atomic<bool> correctionSawDecode{false};
    std::atomic<bool> decodeSawCorrection{false};
    // Each side raises its own flag before it waits for the other. Frame 42 is the block's first
    // because eight frames ending at 49 start at 49 - 8 + 1.
    corrector->onProcess = [&](long long frame) {
        if (frame != 42) return;
        correcting = true;
        correctionSawDecode = waitFor(decoding);
    };
    h.decoder->setDecodeHook([&](long long frame) {
        if (frame != 43) return;
        decoding = true;
        decodeSawCorrection = waitFor(correcting);
    });
    h.attach(h.path);
    h.engine->setRawPostProcessor(corrector);
    h.engine->setReversePlayback(true);
    h.seekTo(50);
    h.engine->play();
    h.engine->runDecodeIteration();
    std::vector<long long> expected;
    for (long long i = 50; i >= 42; --i) expected.push_back(i);
    EXPECT_EQ(h.queued(), expected);
    EXPECT_TRUE(correctionSawDecode.load());
    EXPECT_TRUE(decodeSawCorrection.load());
    // Nothing is decoded beyond the block: one decode for the prime frame, eight for the block.
    EXPECT_EQ(h.decoder->decodeCount(), 9);
    // Same count as the decodes: what was decoded was corrected, the prime frame and the eight of
    // the block.
    EXPECT_EQ(corrector->calls.load(), 9);
    // The next block continues directly below this one, whose lowest frame was 42.
    EXPECT_EQ(h.engine->nextReverseDecode(), 41);
}

// A seek while paused (scrubbing, stepping) decodes the frame it shows and nothing more: the
// next frame would never be shown (play seeks again) and the seek would wait for its decode.
// Playing forward, a seek decodes the next frame beside the correction of the first.
TEST(PlayerEngineDecode, OnlyASeekWhilePlayingForwardDecodesTheNextFrameAhead) {
    // One way of seeking and the number of decodes that a single step may spend on it: 1 for the
    // frame shown, 2 when the following frame is decoded ahead.
    struct Case {
        const char* name;
        bool playing;
        bool reverse;
        bool forPlay;  // play()'s own seek, taken up by the decode thread before play() un-pauses
        int decodes;
    };
    // Two rows expect a second decode: those that go forward and are either playing or about to
    // play. Reverse rows stay at one, because the frame after the target lies in the wrong
    // direction.
    for (const Case& c : {Case{"paused forward", false, false, false, 1},
                          Case{"paused reverse", false, true, false, 1},
                          Case{"playing forward", true, false, false, 2},
                          Case{"playing reverse", true, true, false, 1},
                          Case{"starting to play forward", false, false, true, 2},
                          Case{"starting to play reverse", false, true, true, 1}}) {
        SCOPED_TRACE(c.name);
        EngineHarness h({.frameCount = 20});
        h.engine->setRawPostProcessor(std::make_shared<MarkingPostProcessor>());
        h.engine->setReversePlayback(c.reverse);
        if (c.playing) h.engine->play();
        // Taken after the set-up and play(), so that the difference below covers the seek's own
        // step and nothing before it.
        const int before = h.decoder->decodeCount();
        // The two "starting to play" rows reach the engine while it is still paused; the third
        // argument alone tells it that playback follows.
        h.engine->seekInternal(8, false, c.forPlay);
        h.engine->runDecodeIteration();
        // The frame decoded ahead is held back and does not appear in the queue yet, so the queue
        // looks the same in the six cases.
        EXPECT_EQ(h.queued(), (std::vector<long long>{8}));
        EXPECT_EQ(h.decoder->decodeCount() - before, c.decodes);
        // The decoder's position confirms which frame was read: after 8 and 9 it stands at 10,
        // after 8 alone at 9.
        EXPECT_EQ(h.decoder->nextFrame(), 8 + c.decodes);
        EXPECT_FALSE(h.engine->seekIsPending());
    }
}

// Follows two reverse blocks from the prime frame down and checks where the decoding pauses.
// Blocks are sized by the decode estimate, which here is 12,000 us and gives eight frames.
TEST(PlayerEngineDecode, BlockReverseDecodesBlocksBelowTheQueue) {
    EngineHarness h({.frameCount = 100});
    h.engine->setReversePlayback(true);
    h.seekTo(50);
    // The prime frame 50 is already queued, so the reverse decode starts one below it.
    EXPECT_EQ(h.engine->nextReverseDecode(), 49);
    EXPECT_EQ(h.engine->currentDecodeBlockSize(), 8u);
    EXPECT_EQ(h.engine->currentQueueTargetSize(), 24u);
    LogCapture log;
    h.engine->play();
    h.drive(6);
    std::vector<long long> expected;
    // 50 down to 34 is 17 frames: the prime frame and two blocks of eight, 49 to 42 and 41 to 34.
    // With 17 queued the low-water mark is passed and no third block is begun.
    for (long long i = 50; i >= 34; --i) expected.push_back(i);
    // 1 + 8 = 9 frames are below the low-water mark of 12, so a second block follows; then it waits.
    EXPECT_EQ(h.queued(), expected);
    EXPECT_EQ(h.engine->nextReverseDecode(), 33);
    // The line describes the first block: one frame queued leaves room for 24 - 1 = 23, and eight
    // frames ending at 49 start at 42.
    EXPECT_TRUE(log.contains(
        "[ReverseDecode] queue=1 capacity=23 blockStart=42 blockCount=8 nextAnchor=49 estDecodeUs=12000"));
    // With enough frames queued a step decodes nothing and returns a 1 ms pause.
    EXPECT_EQ(h.engine->runDecodeIteration(), std::chrono::milliseconds(1));
}

TEST(PlayerEngineDecode, DecodeEstimateShrinksReverseBlocks) {
    EngineHarness h({.frameCount = 1000});
    // The hook moves the test clock by 40 ms inside each decode, so the engine measures slow
    // decoding without the test really waiting.
    h.decoder->setDecodeHook([&](long long) { h.time.advanceUs(40000); });
    h.engine->setReversePlayback(true);
    h.seekTo(990);
    h.engine->play();
    // render() belongs in the loop: it takes frames out of the queue, and without that the reverse
    // decode would stop at its low-water mark and gather no more measurements. The limit of 2000
    // rounds ends the test should the estimate never rise.
    for (int i = 0; i < 2000 && h.engine->decodeEstimateUs() < 35000; ++i) {
        h.drive(1);
        h.engine->render();
    }
    // Decoding takes 40 ms a frame: the estimate moves toward 40,000 us, giving blocks of 3 and a
    // queue target of 18.
    EXPECT_GE(h.engine->decodeEstimateUs(), 35000u);
    // No decode takes longer than 40,000 us here, so the estimate may approach that figure but not
    // pass it.
    EXPECT_LE(h.engine->decodeEstimateUs(), 40000u);
    EXPECT_EQ(h.engine->currentDecodeBlockSize(), 3u);
    EXPECT_EQ(h.engine->currentQueueTargetSize(), 18u);
}

// One failure as the decoder reports it (reason, and whether the clip's file exists) with what the
// engine should make of it: code 1 for a source that cannot be reached, 2 for a frame that cannot
// be decoded, and the matching word in the log.
struct FailureCase {
    const char* name;
    int reason;
    bool fileExists;
    int expectedCode;
    const char* word;
};

class PlayerEngineFailure : public ::testing::TestWithParam<FailureCase> {};

// The same decoder reason leads to different codes depending on the file: a decode error with the
// file present is code 2, with the file gone code 1. A reason that already says the source is
// inaccessible gives code 1 even if the file exists.
TEST_P(PlayerEngineFailure, IsClassifiedPublishedAndPauses) {
    const FailureCase& c = GetParam();
    TempDir dir;
    // The content does not matter, since the fake decoder supplies the frames; the engine's
    // classification depends on the file being there.
    const std::string existing = dir.writeFile("clip.qvxc", "x").string();
    EngineHarness h({.frameCount = 20}, false);
    // Frames 0 to 2 decode normally, so the failure comes up during sequential playback and not in
    // the seek, which the logged context confirms.
    h.decoder->failDecodeAt(3, c.reason);
    h.attach(c.fileExists ? existing : (dir / "missing.qvxc").string());
    h.seekTo(0);
    {
        // The variable has to be set just while play() runs, because that is where the start-up
        // buffer is decided.
        ScopedEnv noBuffer("QUORVEX_PLAY_STARTUP_BUFFER", "0");
        h.engine->play();
    }
    LogCapture log;
    h.drive(10);
    EXPECT_EQ(h.engine->failureCode.load(), c.expectedCode);
    EXPECT_FALSE(h.engine->isPlaying());
    EXPECT_TRUE(log.contains(std::string("[DecodeLoop] decode failure, pausing playback context=sequential reason=") +
                             c.word));
}

// The row names become test names, which googletest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Reasons, PlayerEngineFailure,
    ::testing::Values(FailureCase{"corrupt_frame", core::kDecodeFailureError, true, 2, "decode_error"},
                      FailureCase{"deleted_file", core::kDecodeFailureError, false, 1, "source_unavailable"},
                      FailureCase{"source_missing", core::kDecodeFailureSourceInaccessible, true, 1,
                                  "source_unavailable"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerEngineDecode, FailedSeekIsAFailure) {
    EngineHarness h({.frameCount = 20});
    h.decoder->setSeekFails(true);
    LogCapture log;
    h.seekTo(5);
    EXPECT_EQ(h.engine->failureCode.load(), 1);  // the fake's path does not exist
    EXPECT_TRUE(log.contains("[DecodeLoop] Seek failed"));
    // The context sets this apart from a failure during playback: the seek itself failed, before a
    // frame was decoded.
    EXPECT_TRUE(log.contains("[DecodeLoop] decode failure, pausing playback context=seek_failed reason=source_unavailable"));
}

// The decode reaches the end before anything has been shown (lastPresented=-1). Playback therefore
// stays on with its three frames queued; stopping is left to render(), once the last one has been
// presented.
TEST(PlayerEngineDecode, EndOfClipIsNotAFailure) {
    EngineHarness h({.frameCount = 3});
    h.seekTo(0);
    ScopedEnv noBuffer("QUORVEX_PLAY_STARTUP_BUFFER", "0");
    h.engine->play();
    LogCapture log;
    h.drive(10);
    EXPECT_EQ(h.engine->failureCode.load(), 0);
    EXPECT_TRUE(h.engine->reachedEndOfStream());
    EXPECT_TRUE(h.engine->isPlaying());
    EXPECT_EQ(h.queued(), (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(log.count("[DecodeLoop] reached end of stream context=sequential pending final present lastPresented=-1"), 1);
}

// ------------------------------------------------------------------ start-up buffer

struct StartupCase {
    const char* name;
    const char* framesEnv;
    const char* bufferEnv;
    int width;
    int height;
    bool buffering;
    size_t target;
};

class PlayerEngineStartup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(PlayerEngineStartup, DecisionFollowsEnvironmentAndFrameSize) {
    const StartupCase& c = GetParam();
    ScopedEnv frames("QUORVEX_PLAY_STARTUP_FRAMES", c.framesEnv);
    ScopedEnv buffer("QUORVEX_PLAY_STARTUP_BUFFER", c.bufferEnv);
    // Cleared so that a setting on the machine running the tests cannot influence the result.
    ScopedEnv threads("QUORVEX_DECODE_THREADS", nullptr);
    EngineHarness h({.width = c.width, .height = c.height, .frameCount = 10}, false);
    // Only the geometry matters: nothing is decoded before play.
    ASSERT_TRUE(h.decoder->open(h.path));
    h.engine->setDecoder(h.decoder);
    // play() is ignored until the pipeline is set up, so this is done by hand. A 16x16 pipeline
    // will do even for the 4096x3072 row.
    ASSERT_TRUE(h.engine->initializeVideoPipeline(16, 16));
    h.engine->play();
    EXPECT_EQ(h.engine->startupBuffering.load(), c.buffering);
    if (c.buffering) {
        EXPECT_EQ(h.engine->currentQueueTargetSize(), c.target);
    }
}

// The requested number of frames is held between 2 and 4: "0" becomes 2, "9" becomes 4, and with
// nothing set it is 3, for small and large frames alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerEngineStartup,
    ::testing::Values(StartupCase{"defaults", nullptr, nullptr, 64, 32, true, 3},
                      StartupCase{"zero_frames_still_two", "0", nullptr, 64, 32, true, 2},
                      StartupCase{"many_frames_at_most_four", "9", nullptr, 64, 32, true, 4},
                      StartupCase{"buffer_off", nullptr, "0", 64, 32, false, 0},
                      StartupCase{"large_frames_three", nullptr, nullptr, 4096, 3072, true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The first way out of buffering: the prime frame and two more decoded frames reach the default
// target of three. The release happens in render(), not in the decode step that queues the third
// frame.
TEST(PlayerEngineStartupBuffer, ReleasesWhenTheTargetIsQueued) {
    ScopedEnv frames("QUORVEX_PLAY_STARTUP_FRAMES", nullptr);
    EngineHarness h({.frameCount = 20});
    h.seekTo(0);
    h.engine->play();
    ASSERT_TRUE(h.engine->startupBuffering.load());
    const long long before = h.engine->getCurrentTimeUs();
    EXPECT_EQ(h.engine->render(), 0u);  // nothing shown yet
    // These 100 ms are the elapsed_ms logged at the release. They must not move the playback
    // clock, or the first frames would be late as soon as they are shown.
    h.time.advanceMs(100);
    EXPECT_EQ(h.engine->getCurrentTimeUs(), before);  // the clock waits
    LogCapture log;
    h.drive(2);
    EXPECT_EQ(h.queued().size(), 3u);
    h.engine->render();
    EXPECT_FALSE(h.engine->startupBuffering.load());
    EXPECT_TRUE(log.contains("[PlayerEngine] startup buffer released frames=3 elapsed_ms=100 eos=0"));
    EXPECT_EQ(h.engine->lastPresented.load(), 0);
}

// The second way out: nothing is decoded after the prime frame, so one of three frames is queued,
// and after 250 ms render() starts with what there is.
TEST(PlayerEngineStartupBuffer, ReleasesAfterAQuarterSecond) {
    EngineHarness h({.frameCount = 20});
    h.seekTo(0);
    h.engine->play();
    h.engine->render();
    ASSERT_TRUE(h.engine->startupBuffering.load());
    LogCapture log;
    h.time.advanceMs(250);
    h.engine->render();
    EXPECT_FALSE(h.engine->startupBuffering.load());
    EXPECT_TRUE(log.contains("[PlayerEngine] startup buffer released frames=1 elapsed_ms=250 eos=0"));
}

// The third way out: frame 9 is the last of ten, so no further frame could fill the buffer. It is
// released with eos=1 and no time elapsed.
TEST(PlayerEngineStartupBuffer, LastFrameReleasesAtOnce) {
    EngineHarness h({.frameCount = 10});
    h.seekTo(9);
    h.engine->play();
    LogCapture log;
    h.engine->render();
    EXPECT_TRUE(log.contains("[PlayerEngine] startup buffer released frames=1 elapsed_ms=0 eos=1"));
}

TEST(PlayerEngineStartupBuffer, RenderKeepsTheLastPictureWhileBuffering) {
    EngineHarness h({.frameCount = 20});
    h.seekTo(4);
    EXPECT_EQ(h.engine->render(), FakeIsp::kTexture);  // paused: the prime frame
    h.engine->play();  // restarts from frame 4 with an empty queue: buffering
    ASSERT_TRUE(h.engine->startupBuffering.load());
    // While buffering, render() returns the texture of the picture already shown. It returns 0
    // only if there is none yet, as in the first test of this group.
    EXPECT_EQ(h.engine->render(), FakeIsp::kTexture);
}

}  // namespace
}  // namespace quorvex::test
