// Real exports of small synthesised clips through the GL ISP (EGL on llvmpipe) and the encoder,
// read back with libavformat.
#include "app/video/video_exporter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "app/export/exporter_run_contract.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/gpu/egl_offscreen_context.h"
#include "tests/core/encoder/video_readback.h"
#include "tests/support/clip_synth.h"
#include "tests/support/small_volume.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quorvex::app::VideoExportContext;
using quorvex::app::VideoExporter;
using quorvex::app::VideoExportResult;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 32;
// The expected counts and frame picks below are worked out from ten frames, so changing this means
// recomputing them, such as the four outputs at speed 2.5.
constexpr uint32_t kFrames = 10;

// Frame i is a flat grey that brightens with i, so the order of output frames can be read from
// their luma.
void writeStepClip(const fs::path& path) {
    const CINEMADNG_HEADER header = quorvex::test::syntheticClipHeader(kWidth, kHeight);
    std::vector<quorvex::core::SampleBuffer> planes;
    for (uint32_t i = 0; i < kFrames; ++i) {
        // Each plane holds a single value, from 96 in frame 0 up to 384 in frame 9.
        planes.emplace_back(size_t{kWidth} * kHeight, static_cast<uint16_t>(96 + 32 * i));
    }
    quorvex::test::writeClipFromPlanes(path, header, planes);
}

double meanLuma(const quorvex::test::LumaFrame& frame) {
    // The 0.0 start value makes the sum a double; an integer start would make the accumulator an
    // integer. A frame without samples would give NaN, which fails the comparisons.
    return std::accumulate(frame.luma.begin(), frame.luma.end(), 0.0) / frame.luma.size();
}

// Each test gets its own folder with a fresh ten-frame clip, plus the cancel and pause state that
// its jobs point to. context() describes a job, run() executes it and records progress, and
// lumaOf() and leftovers() inspect what ended up on disk.
class VideoExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so without a display
        // no clip is written and no export is tried.
        if (!quorvex::core::EglOffscreenContext::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display";
        clip_ = dir_ / "A001_C001.qvxc";
        writeStepClip(clip_);
    }

    // Builds a job over the whole clip, played forwards; tests then alter single fields.
    // formatIndex selects the output format: the tests use 1 for H.264, 12 for H.265 and 3 for
    // ProRes.
    VideoExportContext context(int formatIndex, const std::string& name) {
        VideoExportContext ctx;
        ctx.item.filePath = clip_.string();
        ctx.item.fileName = "A001_C001.qvxc";
        ctx.item.formatIndex = formatIndex;
        ctx.item.uiParams.fFPS = 24.0f;
        ctx.finalVideoPath = (dir_ / name).string();
        ctx.outDir = dir_.path().string();
        ctx.startFrame = 0;
        ctx.frameCount = kFrames;
        // The job holds pointers into the fixture, so a test can cancel or pause it while it runs,
        // and the context must not outlive the fixture.
        ctx.cancel = &cancel_;
        ctx.paused = &paused_;
        ctx.pauseMutex = &pauseMutex_;
        ctx.pauseCv = &pauseCv_;
        return ctx;
    }

    // Uses a new exporter for each job, so no exporter state carries over when a test runs
    // several. The recorded percentages and labels do add up across those runs.
    VideoExportResult run(const VideoExportContext& ctx) {
        VideoExporter exporter;
        return exporter.run(
            ctx, 0,
            [this](int percent, const std::string& label, int, int remaining) {
                filePercents_.push_back(percent);
                labels_.push_back(label);
                remaining_.push_back(remaining);
            },
            [this](int percent, int, int, int) { overallPercents_.push_back(percent); }, 0, ctx.frameCount,
            std::chrono::steady_clock::now());
    }

    // Files in the folder besides the clip: no output and no temporary after a cancel or failure.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        // The iteration does not descend into subfolders, so a mounted volume shows up as one name
        // whatever it contains.
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            if (entry.path() != clip_) names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::vector<double> lumaOf(const std::string& path) {
        std::vector<double> out;
        for (const auto& frame : quorvex::test::DecodeLuma(path)) out.push_back(meanLuma(frame));
        return out;
    }

    // Declared first and therefore destroyed last, after the members that the jobs point to.
    quorvex::test::TempDir dir_;
    fs::path clip_;
    // Atomic because a test may change the flags from a progress callback or a second thread while
    // the job reads them.
    std::atomic<bool> cancel_{false};
    std::atomic<bool> paused_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseCv_;
    std::vector<int> filePercents_, overallPercents_, remaining_;
    std::vector<std::string> labels_;
};

TEST_F(VideoExporterTest, WritesEachCodecAndContainer) {
    struct Case { int row; const char* name; int codecId; };
    const Case cases[] = {{1, "h264.mp4", AV_CODEC_ID_H264},
                          {12, "h265.mov", AV_CODEC_ID_HEVC},
                          {3, "prores.mov", AV_CODEC_ID_PRORES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three jobs read the same clip and write to different names, so one failing codec can
        // be told apart by its trace.
        const auto result = run(context(c.row, c.name));
        ASSERT_FALSE(result.failed) << result.error;
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.decodedFrames, kFrames);
        EXPECT_EQ(result.expectedFrames, kFrames);
        EXPECT_TRUE(result.settingsApplied);
        EXPECT_EQ(result.outputPath, (dir_ / c.name).string());
        // The reported size has to match the finished file on disk, not an earlier state of it.
        EXPECT_EQ(result.outputBytes, fs::file_size(result.outputPath));
        const auto info = quorvex::test::ReadVideoInfo(result.outputPath);
        ASSERT_TRUE(info.opened);
        EXPECT_EQ(info.codecId, c.codecId);
        EXPECT_EQ(info.width, static_cast<int>(kWidth));
        EXPECT_EQ(info.height, static_cast<int>(kHeight));
        EXPECT_EQ(info.packets, static_cast<int>(kFrames));
        const auto luma = lumaOf(result.outputPath);
        ASSERT_EQ(luma.size(), kFrames);
        // Only the order is checked, because rendering and lossy coding change the exact grey. A
        // repeated or swapped frame would break the strict rise.
        for (size_t i = 1; i < luma.size(); ++i) EXPECT_GT(luma[i], luma[i - 1]) << i;
    }
    // max_element on an empty range returns the end iterator, which must not be dereferenced. The
    // per-file progress stops at 99 even for jobs that succeed.
    if (!filePercents_.empty()) {
        EXPECT_LE(*std::max_element(filePercents_.begin(), filePercents_.end()), 99);
    }
}

TEST_F(VideoExporterTest, ReverseAndSampledSpeedPlans) {
    // The forward export serves as the reference, so the other plans are compared with frames that
    // went through the same rendering and codec. The tolerance of 1.0 allows for small coding
    // differences.
    const auto forward = run(context(3, "forward.mov"));
    ASSERT_FALSE(forward.failed) << forward.error;
    const auto reference = lumaOf(forward.outputPath);
    ASSERT_EQ(reference.size(), kFrames);

    auto reverse = context(3, "reverse.mov");
    reverse.item.uiParams.playbackOrder = 1;
    const auto reversed = run(reverse);
    ASSERT_FALSE(reversed.failed) << reversed.error;
    const auto reversedLuma = lumaOf(reversed.outputPath);
    ASSERT_EQ(reversedLuma.size(), kFrames);
    for (size_t i = 0; i < kFrames; ++i) EXPECT_NEAR(reversedLuma[i], reference[kFrames - 1 - i], 1.0) << i;

    auto sampled = context(3, "sampled.mov");
    sampled.item.uiParams.playbackSpeedFactor = 2.5f;
    // The planned count matches the plan itself: 10 frames / 2.5 = 4. The last job below leaves
    // this field alone and still yields its three frames.
    sampled.plannedFrames = 4;
    const auto fast = run(sampled);
    ASSERT_FALSE(fast.failed) << fast.error;
    EXPECT_EQ(fast.expectedFrames, 4u);
    const auto fastLuma = lumaOf(fast.outputPath);
    ASSERT_EQ(fastLuma.size(), 4u);
    // Output n shows source frame n * 2.5 rounded down, as in the plan test.
    const size_t picked[] = {0, 2, 5, 7};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(fastLuma[i], reference[picked[i]], 1.0) << i;

    // A range inside the clip, played backwards at double speed: offsets 5, 3, 1 of 2..7.
    auto part = context(3, "part.mov");
    part.startFrame = 2;
    part.frameCount = 6;
    part.item.uiParams.playbackOrder = 1;
    part.item.uiParams.playbackSpeedFactor = 2.0f;
    const auto partResult = run(part);
    ASSERT_FALSE(partResult.failed) << partResult.error;
    const auto partLuma = lumaOf(partResult.outputPath);
    ASSERT_EQ(partLuma.size(), 3u);
    // Positions in the whole clip: the start frame 2 plus the offsets 5, 3 and 1.
    const size_t partPicked[] = {7, 5, 3};
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(partLuma[i], reference[partPicked[i]], 1.0) << i;
}

TEST_F(VideoExporterTest, OutputSizeFromTheJob) {
    auto ctx = context(1, "small.mp4");
    // Half the clip's 64x32 in both directions, so the encoded size can only come from the job.
    ctx.outputWidth = 32;
    ctx.outputHeight = 16;
    const auto result = run(ctx);
    ASSERT_FALSE(result.failed) << result.error;
    const auto info = quorvex::test::ReadVideoInfo(result.outputPath);
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 16);
    EXPECT_EQ(result.settings.width, 32);
    EXPECT_DOUBLE_EQ(result.settings.displayAspect, 0.0);
    EXPECT_EQ(result.settings.frameCount, kFrames);
}

TEST_F(VideoExporterTest, CancelBeforeRenderingIsACancelNotAnError) {
    // Set before the job starts, so the exporter meets the cancel before it has rendered anything.
    cancel_ = true;
    const auto result = run(context(1, "cancelled.mp4"));
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.failed);
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_FALSE(fs::exists(dir_ / "cancelled.mp4"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(VideoExporterTest, CancelWhileRenderingRemovesTheFile) {
    auto ctx = context(3, "midway.mov");
    VideoExporter exporter;
    const auto result = exporter.run(
        ctx, 0, [this](int, const std::string&, int, int) { cancel_ = true; }, nullptr, 0, kFrames,
        std::chrono::steady_clock::now());
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.error.empty()) << result.error;
    // Fewer decoded frames than the clip holds shows that the job stopped midway and did not
    // finish first.
    EXPECT_LT(result.decodedFrames, kFrames);
    EXPECT_FALSE(fs::exists(dir_ / "midway.mov"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(VideoExporterTest, FailuresLeaveNoFile) {
    auto missing = context(1, "missing.mp4");
    missing.item.filePath = (dir_ / "nope.qvxc").string();
    auto result = run(missing);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, "Failed to open file for decoding");
    EXPECT_FALSE(fs::exists(dir_ / "missing.mp4"));

    // A range that runs past the clip's end: the frames that exist are encoded, then the decode
    // failure fails the job and removes the file.
    auto past = context(3, "past.mov");
    // Asks for frames 8 to 12, of which only 8 and 9 exist.
    past.startFrame = 8;
    past.frameCount = 5;
    result = run(past);
    EXPECT_TRUE(result.failed);
    // rfind with position 0 tests for a prefix, so the counts that follow the bracket are left
    // open.
    EXPECT_EQ(result.error.rfind("Decode failed before reaching target frame count (", 0), 0u) << result.error;
    EXPECT_FALSE(fs::exists(dir_ / "past.mov"));
    EXPECT_TRUE(leftovers().empty());
}

// Only a full volume may stop the rest of the queue: a measured shortage carries the full-disk
// marker, a free-space query that failed fails this job alone.
TEST_F(VideoExporterTest, OnlyAMeasuredShortageCarriesTheFullDiskMarker) {
    // The mount point lies inside the test folder, which is why the final check expects its name
    // among the leftovers.
    quorvex::test::SmallVolume small(dir_ / "small", "size=4m");
    struct Case {
        const char* name;
        // The first case names a folder that was never created, so its free space cannot be
        // queried.
        fs::path outDir;
        bool marked;
    } cases[] = {{"space query fails", dir_ / "gone", false}, {"measured shortage", small.path(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.marked && !small.mounted()) continue;  // mounting a tmpfs is not allowed here
        auto ctx = context(1, std::string(c.marked ? "short" : "unknown") + ".mp4");
        // Only the folder used for the space check changes; the output path stays in the test
        // folder, so the outcome does not depend on writing to the small volume.
        ctx.outDir = c.outDir.string();
        const auto result = run(ctx);
        EXPECT_TRUE(result.failed);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(quorvex::app::HasFatalDiskMarker(result.error), c.marked) << result.error;
        EXPECT_FALSE(fs::exists(ctx.finalVideoPath));
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{"small"});  // no output, no temporary
}

TEST_F(VideoExporterTest, PauseInsideTheJobHoldsTheRender) {
    // Set before the job starts, so the job meets the pause however quickly it gets going.
    paused_ = true;
    std::thread resumer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Clearing the flag under the mutex keeps a waiter that checks it under the same mutex
        // from missing the wake-up between its check and its wait.
        std::lock_guard<std::mutex> lock(pauseMutex_);
        paused_ = false;
        pauseCv_.notify_all();
    });
    const auto result = run(context(1, "paused.mp4"));
    // Joined before any assertion, because ASSERT returns from the test and destroying a joinable
    // thread terminates the process.
    resumer.join();
    ASSERT_FALSE(result.failed) << result.error;
    EXPECT_EQ(quorvex::test::ReadVideoInfo(result.outputPath).packets, static_cast<int>(kFrames));
}

}  // namespace
