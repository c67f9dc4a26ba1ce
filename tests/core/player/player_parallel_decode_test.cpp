// Parallel decode workers: configuration from the environment, in-order emission, a frame no
// worker can produce, the memory cap. Workers are real threads on fake decoders handed out by
// the decoder factory's legacy back end; the decode thread's work and the wall time stay driven.
#include <gtest/gtest.h>

#include <thread>

#include "core/decoder/decoder_factory.h"
#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "core/player/parallel_decode_limits.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/player/engine_harness.h"
#include "tests/support/temp_dir.h"

namespace quorvex::test {
namespace {

// playUntil() uses this rate to turn a frame number into a due time on the driven clock.
constexpr double kFps = 24.0;

FakeDecoderConfig legacyClip(long long frames) {
    FakeDecoderConfig config;
    config.frameCount = frames;
    config.backendName = "legacy";
    return config;
}

// Fixture whose factory makes a new fake decoder on each call, so decoders are not shared between
// workers. Tests set the environment and failAt_ first, then build the harness, then let
// runDecodeIteration() start the workers.
class PlayerParallelDecode : public ::testing::Test {
protected:
    void SetUp() override {
        clipPath_ = dir_.writeFile("clip.qvxc", "fake").string();
        // The lambda reads frames_ and failAt_ when it is called, not here, so a test can still
        // change them after SetUp(). It also captures the fixture, which is why TearDown() has to
        // replace it before the fixture is destroyed.
        core::setLegacyQvxcDecoderFactory([this]() -> std::shared_ptr<core::QvxcDecoderBase> {
            auto decoder = std::make_shared<FakeDecoder>(legacyClip(frames_));
            // Every decoder from the factory fails at the same index, so handing that frame to
            // another worker cannot rescue it.
            if (failAt_ >= 0) decoder->failDecodeAt(failAt_, core::kDecodeFailureError);
            return decoder;
        });
    }
    void TearDown() override { core::setLegacyQvxcDecoderFactory({}); }

    std::unique_ptr<EngineHarness> makeHarness() {
        auto h = std::make_unique<EngineHarness>(legacyClip(frames_), false);
        h->attach(clipPath_);
        return h;
    }

    // Drives the decode work and render() with the clock on the next due frame until `done`.
    template <typename Done>
    bool playUntil(EngineHarness& h, int64_t origin, long long& next, Done done) {
        // The step limit turns a stalled engine into a false result instead of a test that hangs.
        for (int step = 0; step < 200000 && !done(); ++step) {
            h.engine->runDecodeIteration();
            const auto queued = h.queued();
            // Rendering happens only when the front of the queue is exactly the next frame, so a
            // missing or misplaced frame stops progress. `next` advances only once the engine
            // reports that frame as presented; otherwise the same frame is tried again on the next
            // step.
            if (!queued.empty() && queued.front() == next) {
                h.time.setToFrame(origin, next, kFps);
                h.engine->render();
                if (h.engine->lastPresented.load() == next) ++next;
            } else {
                // Nothing is due yet, so the worker threads get a chance to run.
                std::this_thread::yield();
            }
        }
        return done();
    }

    TempDir dir_;
    std::string clipPath_;
    long long frames_ = 30;
    // A negative value means no failure is injected.
    long long failAt_ = -1;
    // These members are set before SetUp() runs. A test's own ScopedEnv then overrides one of them
    // for the length of its body.
    ScopedEnv legacy_{"QUORVEX_USE_LEGACY_QVXC", "1"};
    ScopedEnv threads_{"QUORVEX_DECODE_THREADS", nullptr};
    ScopedEnv chunk_{"QUORVEX_DECODE_CHUNK", nullptr};
    ScopedEnv prefetch_{"QUORVEX_DECODE_PREFETCH", nullptr};
    ScopedEnv rebuiltPrefetch_{"QUORVEX_REBUILT_ENABLE_PLAYER_PREFETCH", nullptr};
};

TEST_F(PlayerParallelDecode, StaysOffWithOneThread) {
    auto h = makeHarness();
    h->engine->runDecodeIteration();
    EXPECT_FALSE(h->engine->parallelDecodeRunning());
    EXPECT_EQ(h->engine->framePoolCapacity(), 10u);
}

TEST_F(PlayerParallelDecode, StaysOffForTheRebuiltDecoder) {
    ScopedEnv threads("QUORVEX_DECODE_THREADS", "4");
    EngineHarness h({}, false);
    h.engine->setDecoder(std::make_shared<core::QvxcRebuiltDecoderAdapter>());
    h.engine->runDecodeIteration();
    EXPECT_FALSE(h.engine->parallelDecodeRunning());
    // The pool holds 16 frames here without parallel decode, so its capacity alone does not tell
    // whether workers run.
    EXPECT_EQ(h.engine->framePoolCapacity(), 16u);
}

struct ConfigCase {
    const char* name;
    const char* chunk;
    const char* prefetch;
    size_t expectedChunk;
    size_t expectedPrefetch;
};

class PlayerParallelDecodeConfig : public PlayerParallelDecode,
                                   public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(PlayerParallelDecodeConfig, ReadsThreadsChunkAndPrefetch) {
    const ConfigCase& c = GetParam();
    ScopedEnv threads("QUORVEX_DECODE_THREADS", "4");
    ScopedEnv chunk("QUORVEX_DECODE_CHUNK", c.chunk);
    ScopedEnv prefetch("QUORVEX_DECODE_PREFETCH", c.prefetch);
    auto h = makeHarness();
    // Capturing has to begin before the iteration below, which is where the settings are logged.
    LogCapture log;
    h->engine->runDecodeIteration();
    ASSERT_TRUE(h->engine->parallelDecodeRunning());
    EXPECT_EQ(h->engine->parallelDecodeThreads(), 4);
    EXPECT_EQ(h->engine->parallelDecodeChunk(), c.expectedChunk);
    EXPECT_EQ(h->engine->parallelDecodePrefetch(), c.expectedPrefetch);
    EXPECT_EQ(h->engine->framePoolCapacity(), 16u);
    EXPECT_TRUE(log.contains("SYSTEM_INFO: DECODE_THREADS=4"));
    EXPECT_TRUE(log.contains("[PlayerEngine] Enabling parallel decode threads=4 chunk=" + std::to_string(c.expectedChunk) +
                             " prefetch=" + std::to_string(c.expectedPrefetch) + " (experimental)"));
}

// A chunk of 500 is cut to 64, while the default prefetch stays at 32 and does not grow with it. A
// prefetch of -3 gives the default 32, and 2 with 12 is taken as given.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerParallelDecodeConfig,
                         ::testing::Values(ConfigCase{"defaults", nullptr, nullptr, 4, 32},
                                           ConfigCase{"large_chunk_capped", "500", nullptr, 64, 32},
                                           ConfigCase{"negative_prefetch_default", nullptr, "-3", 4, 32},
                                           ConfigCase{"explicit", "2", "12", 2, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerParallelDecode, PresentsEveryFrameInOrder) {
    ScopedEnv threads("QUORVEX_DECODE_THREADS", "3");
    ScopedEnv chunk("QUORVEX_DECODE_CHUNK", "2");
    auto h = makeHarness();
    h->seekTo(0);
    const int64_t origin = h->time.ns();
    h->engine->play();
    ASSERT_FALSE(h->engine->startupBuffering.load());  // parallel decode turns it off
    long long next = 0;
    ASSERT_TRUE(playUntil(*h, origin, next, [&] { return next >= frames_; }));
    EXPECT_TRUE(h->engine->parallelDecodeRunning());
    std::vector<int64_t> expected;
    for (long long i = 0; i < frames_; ++i) expected.push_back(i);
    // An exact comparison of the processed indices 0 to 29 also catches a frame developed twice or
    // skipped.
    EXPECT_EQ(h->isp->processedFrames(), expected);
}

TEST_F(PlayerParallelDecode, AFrameNoWorkerProducesIsReportedNotWaitedFor) {
    ScopedEnv threads("QUORVEX_DECODE_THREADS", "2");
    // Set before any decoder is created, because the factory reads it for each new one.
    failAt_ = 5;
    auto h = makeHarness();
    h->seekTo(0);
    const int64_t origin = h->time.ns();
    h->engine->play();
    LogCapture log;
    long long next = 0;
    // If the engine kept waiting for frame 5, the failure code would stay 0 and the step limit
    // would end the loop with false.
    ASSERT_TRUE(playUntil(*h, origin, next, [&] { return h->engine->failureCode.load() != 0; }));
    EXPECT_EQ(h->engine->failureCode.load(), 2);
    EXPECT_FALSE(h->engine->isPlaying());
    EXPECT_TRUE(log.contains("[DecodeLoop] parallel decode produced no frame index=5"));
    EXPECT_TRUE(log.contains("[DecodeLoop] decode failure, pausing playback context=parallel_decode reason=decode_error"));
}

TEST_F(PlayerParallelDecode, ReverseStopsTheWorkersAndForwardStartsThemAgain) {
    ScopedEnv threads("QUORVEX_DECODE_THREADS", "2");
    auto h = makeHarness();
    h->engine->runDecodeIteration();
    ASSERT_TRUE(h->engine->parallelDecodeRunning());
    // Changing direction is followed by one decode iteration before each check, since that is
    // where workers are stopped or started.
    h->engine->setReversePlayback(true);
    h->engine->runDecodeIteration();
    EXPECT_FALSE(h->engine->parallelDecodeRunning());
    h->engine->setReversePlayback(false);
    h->engine->runDecodeIteration();
    EXPECT_TRUE(h->engine->parallelDecodeRunning());
}

TEST(ParallelDecodeLimits, RequestsAreCutToTheMemoryBudget) {
    constexpr uint64_t kFrame = 100;
    struct Case {
        int threads;
        size_t prefetch;
        uint64_t budgetFrames;
        int expectedThreads;
        size_t expectedPrefetch;
        bool capped;
    };
    // Fixed frames 24, chunk 4; each worker counts for two frames.
    for (const Case& c : {Case{4, 32, 1000, 4, 32, false}, Case{4, 32, 60, 4, 28, true},
                          Case{4, 32, 40, 2, 8, true}, Case{8, 1024, 10, 1, 4, true}}) {
        // The cost in frames is 24 + 2 * threads + prefetch. The full request, 24 + 8 + 32 = 64,
        // exceeds 60, so prefetch drops to 28. With 40, two threads and two chunks cost 24 + 4 + 8
        // = 36, whereas three of each would cost 42. A budget of 10 is below even the fixed
        // frames, yet one thread and one chunk remain, so the result can exceed the budget.
        const core::ParallelDecodeLimits limits =
            core::capParallelDecodeMemory(c.threads, c.prefetch, 4, 24, kFrame, c.budgetFrames * kFrame);
        EXPECT_EQ(limits.threads, c.expectedThreads) << c.budgetFrames;
        EXPECT_EQ(limits.prefetch, c.expectedPrefetch) << c.budgetFrames;
        EXPECT_EQ(limits.capped, c.capped) << c.budgetFrames;
    }
    EXPECT_GT(core::playbackMemoryBudgetBytes(), 0u);
}

}  // namespace
}  // namespace quorvex::test
