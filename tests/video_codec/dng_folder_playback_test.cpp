// A folder of DNG files written by our exporter, played through the player engine with the DNG
// source registered as the program registers it: the DNG defaults of parallel decode, every frame
// presented in order both ways, and the DNG failure code when a file vanishes during play.
// Wall time is moved by hand; the decode thread and the decode workers run on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/dng/dng_exporter.h"
#include "core/player/player_engine.h"
#include "core/player/player_source_kind.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/player/gl_playback.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"
#include "video_codec/adapters/dng_decoder_adapter.h"
#include "video_codec/adapters/dng_player_source_registration.h"

namespace quorvex::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 64;
constexpr double kFps = 24.0;  // every DNG source plays at 24 frames per second

class DngFolderPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        core::registerDngPlayerSource();
        ASSERT_TRUE(gl_.open()) << gl_.error();
    }

    void TearDown() override {
        playback_.reset();  // joins the decode thread and the workers before the GL objects go
        core::setPlayerSourceClassifier({});
    }

    // Exports a synthesised clip of `frames` frames as a DNG sequence into a folder of its own.
    fs::path exportFolder(uint32_t frames) {
        const fs::path clip = dir_ / "A001_C002.qvxc";
        planes_ = writeSyntheticClip(clip, kWidth, kHeight, frames);
        const fs::path folder = dir_ / "dng";  // made by the export when the sequence is whole
        app::DngExportContext context;
        context.item.filePath = clip.string();
        context.item.fileName = clip.filename().string();
        context.outputDir = folder.string();
        context.startFrame = 0;
        context.frameCount = frames;
        const app::DngExportResult result = app::DngExporter().run(
            context, 0, [](int, const std::string&, int, int) {}, [](int, int, int, int) {}, 0,
            frames, std::chrono::steady_clock::now());
        EXPECT_FALSE(result.failed) << result.error;
        EXPECT_EQ(result.framesWritten, frames);
        return folder;
    }

    // Opens the folder in a DNG adapter and hands it to a fresh engine.
    void attach(const fs::path& folder) {
        decoder_ = std::make_shared<core::DngDecoderAdapter>();
        ASSERT_TRUE(decoder_->open(folder.string()));
        ASSERT_EQ(decoder_->getFrameCount(), static_cast<long long>(planes_.size()));
        ASSERT_TRUE(playback_.attach(decoder_));
    }

    long long present(long long first, long long count, bool reverse, int64_t origin) {
        return playback_.present(first, count, reverse, origin, kFps, planes_);
    }

    EglTestContext gl_;
    TempDir dir_;
    std::vector<core::SampleBuffer> planes_;
    std::shared_ptr<core::DngDecoderAdapter> decoder_;
    GlPlayback playback_;
    ScopedEnv noPreview_{"QUORVEX_DNG_VADO_PREVIEW", "0"};
    ScopedEnv threads_{"QUORVEX_DECODE_THREADS", nullptr};
    ScopedEnv chunk_{"QUORVEX_DECODE_CHUNK", nullptr};
    ScopedEnv prefetch_{"QUORVEX_DECODE_PREFETCH", nullptr};
};

TEST_F(DngFolderPlayback, PlaysForwardAndInReverseWithTheDngDefaults) {
    constexpr long long kFrames = 12;
    const fs::path folder = exportFolder(kFrames);
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(attach(folder));
    core::PlayerEngine& engine = *playback_.engine;
    const core::PlayerSourceInfo info = core::classifyPlayerSource(*decoder_);
    EXPECT_EQ(info.kind, core::PlayerSourceKind::Dng);
    EXPECT_EQ(info.reopenPath, folder.string());

    engine.seek(0);
    ASSERT_FALSE(engine.seekIsPending());
    const int64_t origin = playback_.time.ns();
    engine.play();
    EXPECT_EQ(present(0, kFrames, false, origin), kFrames);
    EXPECT_EQ(engine.presentedFrames(), static_cast<uint64_t>(kFrames));
    EXPECT_TRUE(engine.stoppedAtEnd.load());
    // Two workers with their own adapters on the folder, one frame a hand-out, a reorder map of
    // twice the queue.
    EXPECT_EQ(engine.parallelDecodeThreads(), 2);
    EXPECT_EQ(engine.parallelDecodeChunk(), 1u);
    EXPECT_EQ(engine.parallelDecodePrefetch(), 16u);
    const std::string forward = log.text();
    EXPECT_NE(
        forward.find(
            "[PlayerEngine] Enabling parallel decode threads=2 chunk=1 prefetch=16 (experimental)"),
        std::string::npos)
        << forward;
    EXPECT_NE(forward.find("SYSTEM_INFO: DECODE_THREADS=2"), std::string::npos);
    EXPECT_EQ(forward.find("decode failure"), std::string::npos);

    // Reverse play decodes blocks with the engine's own adapter; the workers stop.
    engine.setReversePlayback(true);
    engine.seek(kFrames - 1);
    ASSERT_FALSE(engine.seekIsPending());
    engine.play();
    EXPECT_EQ(present(kFrames - 1, kFrames, true, 0), kFrames);
    EXPECT_FALSE(engine.parallelDecodeRunning());
    EXPECT_EQ(engine.presentedFrames(), static_cast<uint64_t>(2 * kFrames));
    EXPECT_TRUE(engine.stoppedAtEnd.load());
    EXPECT_EQ(engine.failureCode.load(), 0);
    const std::string both = log.text();
    EXPECT_NE(both.find("[ReverseDecode] queue="), std::string::npos);
    EXPECT_EQ(both.find("decode failure"), std::string::npos) << both;
}

// A file of the folder is deleted while the clip plays: playback pauses at it with the failure
// code of DNG sources (they report no failure reason, so the code is 0) and the decode context.
TEST_F(DngFolderPlayback, AFileThatVanishesDuringPlayPausesWithTheDngFailureCode) {
    // 40 frames: more than the queue and the reorder map hold ahead of the first presented ones,
    // so the vanished file is certainly read after it was deleted.
    constexpr long long kFrames = 40;
    struct Case {
        const char* name;
        bool reverse;
        long long start, vanish;
        const char* line;
    };
    const Case cases[] = {
        {"forward", false, 0, 35,
         "[DecodeLoop] decode failure, pausing playback context=parallel_decode "
         "reason=decode_error"},
        {"reverse", true, kFrames - 1, 4,
         "[DecodeLoop] decode failure, pausing playback context=reverse_block reason=decode_error"},
    };
    const fs::path exported = exportFolder(kFrames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / c.name;
        fs::copy(exported, folder);
        LogCapture log;
        ASSERT_NO_FATAL_FAILURE(attach(folder));
        core::PlayerEngine& engine = *playback_.engine;
        engine.setReversePlayback(c.reverse);
        engine.seek(c.start);
        ASSERT_FALSE(engine.seekIsPending());
        const int64_t origin = playback_.time.ns();
        engine.play();
        const long long step = c.reverse ? -1 : 1;
        ASSERT_EQ(present(c.start, 4, c.reverse, origin), 4);
        ASSERT_TRUE(fs::remove(decoder_->files()[static_cast<size_t>(c.vanish)]));

        // Frames go on in order until the decode reaches the vanished file and playback pauses,
        // dropping what was queued before it.
        present(c.start + 4 * step, kFrames, c.reverse, origin);
        EXPECT_FALSE(engine.isPlaying());
        EXPECT_EQ(engine.failureCode.load(), 0);
        const long long last = engine.lastPresented.load();
        EXPECT_TRUE(c.reverse ? last > c.vanish : last < c.vanish) << last;
        const std::string text = log.text();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        playback_.reset();
    }
}

}  // namespace
}  // namespace quorvex::test
