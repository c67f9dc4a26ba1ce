/*
 * Runs DngExporter on small synthetic clips and checks the DNG files, the manifest, the progress
 * reports and what is left on disk. The fixture writes a 12-frame clip and keeps its sample planes
 * as the expected result; context() describes a job and run() executes it while recording
 * progress. Files are read back through LibRaw and exiftool, so the checks do not depend on the
 * exporter's own view of its output. Many tests share one rule: a sequence appears under its final
 * name when it is whole, and a failed or cancelled job leaves neither that folder nor a temporary
 * one. Correctors, a progress hook and small tmpfs mounts bring about the failures.
 */
#include "app/dng/dng_exporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/export/export_item.h"
#include "core/decoder/decoder_factory.h"
#include "core/interfaces/sample_buffer_pool.h"
#include "core/raw/bad_pixel_reference.h"
#include "tests/app/dng/dng_read_back.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using quorvex::app::DngExportContext;
using quorvex::app::DngExporter;
using quorvex::app::DngExportResult;
using quorvex::test::ReadDngWithLibRaw;
using quorvex::test::RunTool;
using quorvex::test::ScopedEnv;
using quorvex::test::TempDir;

namespace {

// The exiftool strings in the complete-range test spell these sizes out as 64 and 256, so they
// have to change together.
constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 64;

// Filled by the callbacks in run(). The vectors are not cleared between runs, so a test that
// exports twice sees the reports of both, while jobSeconds is overwritten.
struct Progress {
    std::vector<std::string> labels;
    std::vector<int> percents;
    std::vector<std::array<int, 4>> overall;  // percent, file index, elapsed, remaining
    int jobSeconds = 0;                         // whole seconds the last run call took
};

class DngExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The space in the name is deliberate input: frame files come out as A001_C002_..., while
        // the manifest keeps the name as it is.
        clip_ = dir_.path() / "A001 C002.qvxc";
        // Twelve frames, numbered 0 to 11, are what the range tests count on: start 6 with count 7
        // would need frame 12.
        planes_ = quorvex::test::writeSyntheticClip(clip_, kWidth, kHeight, 12);
        ASSERT_EQ(planes_.size(), 12u);
        out_ = dir_.path() / "out";  // made by the export when the sequence is whole
    }

    // The context holds pointers into the fixture, so a test can cancel or pause a job that is
    // already running. It must not outlive the fixture.
    DngExportContext context(int64_t start, uint64_t count) const {
        DngExportContext c;
        c.item.filePath = clip_.string();
        c.item.fileName = clip_.filename().string();
        c.outputDir = out_.string();
        c.startFrame = start;
        c.frameCount = count;
        c.cancel = &cancel_;
        c.paused = &paused_;
        c.pauseMutex = &pauseMutex_;
        c.pauseCv = &pauseCv_;
        return c;
    }

    // With total left at 0 the exporter has no run to measure against and reports no overall
    // progress. The 3 passed below is the file index that comes back in those reports.
    DngExportResult run(const DngExportContext& c, uint64_t before = 0, uint64_t total = 0,
                        std::function<void(const std::string&)> onFileProgress = nullptr) {
        // Taken just before the export and passed on as began - runBefore_, so a test can pretend
        // that the whole run started earlier than this job.
        const auto began = std::chrono::steady_clock::now();
        DngExportResult result = DngExporter().run(
            c, 3,
            [&, onFileProgress](int percent, const std::string& label, int, int) {
                progress_.percents.push_back(percent);
                progress_.labels.push_back(label);
                // Called after the report is recorded, so a hook that cancels the job or fills the
                // disk still leaves its triggering label in progress_.
                if (onFileProgress) onFileProgress(label);
            },
            [&](int percent, int index, int elapsed, int remaining) {
                progress_.overall.push_back({percent, index, elapsed, remaining});
            },
            before, total, began - runBefore_);
        // Rounded down to whole seconds, and measured after the export has returned, so it is
        // never less than the time the job had taken at its last report.
        progress_.jobSeconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                                    std::chrono::steady_clock::now() - began)
                                                    .count());
        return result;
    }

    std::set<std::string> outputNames() const {
        std::set<std::string> names;
        // A folder that was never made gives an empty set, so tests can ask for no output without
        // caring whether the folder exists.
        if (!fs::exists(out_)) return names;
        for (const auto& e : fs::directory_iterator(out_)) names.insert(e.path().filename().string());
        return names;
    }

    // Temporary folders of the export left beside out_.
    size_t temporaries() const {
        // The job's temporary folder carries ".part-" in its name and sits beside out_, so listing
        // the parent is enough. Each comparison adds 0 or 1.
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            n += e.path().filename().string().find(".part-") != std::string::npos;
        return n;
    }

    // Frame 3 gives A001_C002_00000003.DNG. The cast makes the argument match %llu on platforms
    // where uint64_t is unsigned long.
    static std::string frameName(uint64_t n) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "A001_C002_%08llu.DNG", static_cast<unsigned long long>(n));
        return buffer;
    }

    TempDir dir_;
    fs::path clip_, out_;
    // Indexed by the frame's number in the clip, not by its place in the job: a job that starts at
    // 3 compares its first file with planes_[3].
    std::vector<quorvex::core::SampleBuffer> planes_;
    // Atomic because a test may change them from a callback or from another thread while an export
    // is reading them.
    std::atomic<bool> cancel_{false}, paused_{false};
    // Mutable so that the const context() can hand out non-const pointers to the mutex and the
    // condition variable.
    mutable std::mutex pauseMutex_;
    mutable std::condition_variable pauseCv_;
    Progress progress_;
    std::chrono::steady_clock::duration runBefore_{};  // how long the run went on before the job
    ScopedEnv noPreview_{"QUORVEX_DNG_VADO_PREVIEW", "0"};
};

TEST_F(DngExporterTest, CompleteRangeWritesExactFramesManifestAndProgress) {
    // Puts the start of the run five seconds back, which gives the elapsed time below a known
    // lower bound.
    runBefore_ = std::chrono::seconds(5);
    const auto result = run(context(3, 6), 4, 20);
    ASSERT_FALSE(result.failed) << result.error;
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.framesWritten, 6u);
    EXPECT_EQ(result.expectedFrames, 6u);

    std::set<std::string> expected = {"manifest.txt"};
    // Six frames from 3 end at 3 + 6 - 1 = 8, and the files keep the clip's frame numbers instead
    // of starting again at 0.
    for (uint64_t n = 3; n <= 8; ++n) expected.insert(frameName(n));
    EXPECT_EQ(outputNames(), expected);
    for (uint64_t n = 3; n <= 8; ++n) {
        const auto back = ReadDngWithLibRaw((out_ / frameName(n)).string());
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.samples, planes_[n]) << n;
        EXPECT_EQ(back.black, 32u);
        EXPECT_EQ(back.white, 1023u);
        EXPECT_EQ(back.cfa, "GRBG");
        EXPECT_EQ(back.width, kWidth);
        EXPECT_EQ(back.height, kHeight);
    }
    // Without previews every file carries the crop patch: a full-frame active area.
    const std::string exif = RunTool("exiftool -s -ActiveArea -DefaultCropSize -Make -Model", (out_ / frameName(3)).string());
    // ActiveArea lists top, left, bottom and right, so the height comes before the width here,
    // while DefaultCropSize below gives width first.
    EXPECT_NE(exif.find("ActiveArea                      : 0 0 64 256"), std::string::npos) << exif;
    EXPECT_NE(exif.find("DefaultCropSize                 : 256 64"), std::string::npos) << exif;

    // Compares the whole file, so an added line or a changed order fails too. The range is
    // inclusive at both ends.
    EXPECT_EQ(quorvex::test::readFileBytes(out_ / "manifest.txt"),
              "QUORVEX Ruru - DNG sequence export manifest\n"
              "source: A001 C002.qvxc\n"
              "frames: 6\n"
              "expected: 6\n"
              "range: 3-8\n"
              "format: CinemaDNG\n");

    ASSERT_FALSE(progress_.labels.empty());
    EXPECT_EQ(progress_.labels.back(), "6/6");
    EXPECT_EQ(progress_.percents.back(), 100);
    // Labels read done/total, and the total has to be the job's six frames from the first report
    // to the last.
    for (const auto& label : progress_.labels) EXPECT_EQ(label.substr(label.find('/')), "/6");
    ASSERT_FALSE(progress_.overall.empty());
    // (4 + 6) of 20: half of the run, more to come, at the run's time so far.
    const std::array<int, 4> last = progress_.overall.back();
    // Comparing last[2] with itself leaves the elapsed time out of this check. The next two lines
    // bound it instead.
    EXPECT_EQ(last, (std::array<int, 4>{50, 3, last[2], -1}));
    EXPECT_GE(last[2], 5);
    // If the job took 1.4 s, jobSeconds is 1 and the last report may say at most 6. Rounding
    // cannot break the bound, since the offset is a whole five seconds.
    EXPECT_LE(last[2], 5 + progress_.jobSeconds);
}

// Sentinel levels in a clip header reach the DNG files as the decoder reads them, and a header
// bit depth outside 8..16 still plays and exports.
TEST_F(DngExporterTest, HeaderLevelFallbacksAreWrittenAsTheDecoderReadsThem) {
    struct Case {
        uint8_t bits;
        uint16_t white;
        uint8_t black;
        uint32_t expectBlack, expectWhite;
    };
    // The substituted black level grows with the bit depth: 32 at 10 bits, 128 at 12 and 512 at
    // 14. A white level of 0 becomes full scale, 4095 at 12 bits, and depth 7 is treated as 10.
    const Case cases[] = {
        {10, 1023, 0, 32, 1023},
        {12, 0, 255, 128, 4095},
        {7, 0, 0, 32, 1023},
        {14, 0, 255, 512, 16383},  // a black level the header byte cannot hold
    };
    for (const Case& c : cases) {
        // The bit depths differ between the cases, so the name gives each its own clip and output
        // folder. A shared folder would send the second sequence to another name.
        const std::string name = "levels" + std::to_string(c.bits);
        SCOPED_TRACE(name);
        auto header = quorvex::test::syntheticClipHeader(kWidth, kHeight);
        header.bitDepth = c.bits;
        header.whiteLevel = c.white;
        header.blackLevel = c.black;
        clip_ = dir_.path() / (name + ".qvxc");
        const auto planes = quorvex::test::writeSyntheticClip(clip_, header, 2);
        ASSERT_EQ(planes.size(), 2u);

        // Reads the levels straight from the decoder first, so a mismatch can be told apart: here
        // it lies in the decoder, below in the export.
        const auto decoder = quorvex::core::CreateDecoderForSource(clip_.string());
        ASSERT_TRUE(decoder && decoder->open(clip_.string()));
        quorvex::core::RawFrame frame;
        ASSERT_TRUE(decoder->decodeNextFrame(frame));
        // Exact float comparison is fine, because integers of this size have an exact float value.
        EXPECT_EQ(frame.metadata.blackLevel[0], static_cast<float>(c.expectBlack));
        EXPECT_EQ(frame.metadata.whiteLevel, static_cast<float>(c.expectWhite));
        decoder->close();

        // run() takes its target from out_ through context(), so it has to be set before the
        // export starts.
        out_ = dir_.path() / name;
        const auto result = run(context(0, 2));
        ASSERT_FALSE(result.failed) << result.error;
        for (uint64_t n = 0; n < 2; ++n) {
            char file[64];
            std::snprintf(file, sizeof file, "%s_%08llu.DNG", name.c_str(),
                          static_cast<unsigned long long>(n));
            const auto back = ReadDngWithLibRaw((out_ / file).string());
            ASSERT_TRUE(back.ok) << back.error;
            EXPECT_EQ(back.black, c.expectBlack);
            EXPECT_EQ(back.white, c.expectWhite);
            EXPECT_EQ(back.samples, planes[n]);
        }
    }
}

TEST_F(DngExporterTest, RangeAndSourceErrorsWriteNothing) {
    struct Case {
        int64_t start;
        uint64_t count;
        std::string source;
        std::string error;
    };
    // An existing file with unusable content gets past the check for a missing source and fails
    // when it is opened.
    const auto garbage = dir_.writeFile("bad.qvxc", "not a clip");
    // The first three ranges are empty, one frame too long (6 + 7 = 13 of 12) and starting just
    // past the last frame. The other two have a valid range, so the source decides.
    const std::vector<Case> cases = {
        {0, 0, clip_.string(), "Invalid DNG export range"},
        {6, 7, clip_.string(), "Invalid DNG export range"},
        {12, 1, clip_.string(), "Invalid DNG export range"},
        {0, 1, (dir_.path() / "gone.qvxc").string(), "Source file became unavailable during export"},
        {0, 1, garbage.string(), "Failed to open source for DNG export"},
    };
    for (const auto& c : cases) {
        auto ctx = context(c.start, c.count);
        ctx.item.filePath = c.source;
        const auto result = run(ctx);
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.error, c.error);
        // The cases share one output path, so a folder left by one of them would show up here for
        // the next as well.
        EXPECT_TRUE(outputNames().empty());
        EXPECT_EQ(temporaries(), 0u);
    }
}

// Adds a per-position offset, so that the written samples show the correction ran.
class OffsetCorrector : public quorvex::core::RawPostProcessor {
public:
    // With accept false, process() refuses the frame, and the export has to turn that into its RAW
    // correction error.
    explicit OffsetCorrector(bool accept) : accept_(accept) {}
    bool isEnabled() const override { return true; }
    bool process(quorvex::core::RawFrame& frame) override {
        if (!accept_) return false;
        // The frame holds its samples through a shared pointer, so the offsets go into a copy and
        // other holders of the buffer keep theirs unchanged.
        auto copy = std::make_shared<quorvex::core::SampleBuffer>(*frame.data);
        // Positions 0 to 6 get 0, 1, 2, 3, 4, 0, 1. As 256 is not a multiple of 5, the pattern
        // moves by one from row to row, so a shifted row shows up.
        for (size_t i = 0; i < copy->size(); ++i) (*copy)[i] = static_cast<uint16_t>((*copy)[i] + i % 5);
        frame.data = copy;
        return true;
    }

private:
    bool accept_;
};

TEST_F(DngExporterTest, RawAndBadPixelCorrectionAreWrittenExactly) {
    auto ctx = context(0, 2);
    ctx.rawPostProcessor = std::make_shared<OffsetCorrector>(true);
    ctx.badPixel.enabled = true;
    ctx.badPixel.threshold = 20;
    // A hot pixel the bad-pixel pass must remove.
    auto plane = planes_[0];
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint16_t>(plane[i] + i % 5);
    const auto result = run(ctx);
    ASSERT_FALSE(result.failed) << result.error;
    for (int n = 0; n < 2; ++n) {
        auto corrected = planes_[n];
        // Repeats the corrector's arithmetic before the reference bad-pixel pass, because the
        // export corrects in that order and the pass has to see the offset samples.
        for (size_t i = 0; i < corrected.size(); ++i) corrected[i] = static_cast<uint16_t>(corrected[i] + i % 5);
        // The second kWidth is the stride, since the planes have no padding between rows.
        const auto expected = quorvex::core::CorrectBadPixelsReference(corrected, kWidth, kHeight, kWidth, ctx.badPixel);
        const auto back = ReadDngWithLibRaw((out_ / frameName(n)).string());
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.samples, expected) << n;
    }

    auto refused = context(0, 2);
    refused.rawPostProcessor = std::make_shared<OffsetCorrector>(false);
    // Clears the first export's sequence. Otherwise outputNames() would list its files and the
    // check for no output would fail.
    fs::remove_all(out_);
    const auto failed = run(refused);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.error, "RAW correction failed: frame size or Bayer pattern does not match calibration");
    EXPECT_TRUE(outputNames().empty());
    EXPECT_EQ(temporaries(), 0u);
}

// A cancel stops at the next frame, finishes what was handed over and removes the job's
// temporary folder: nothing appears under the final name.
TEST_F(DngExporterTest, CancelFinishesWhatWasHandedOverAndLeavesNothing) {
    // The hook sets the flag at the first frame report, so at least one frame is written, and
    // frames already handed over may still be added before the job stops.
    const auto result = run(context(0, 12), 0, 0, [this](const std::string&) { cancel_ = true; });
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.failed) << result.error;
    EXPECT_LT(result.framesWritten, 12u);
    EXPECT_GE(result.framesWritten, 1u);
    // There is no finished sequence to point to, so the result names no folder.
    EXPECT_TRUE(result.outputDir.empty());
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_EQ(temporaries(), 0u);
    EXPECT_TRUE(progress_.overall.empty());  // no run total: no overall progress
}

TEST_F(DngExporterTest, PauseWaitsForResumeAndNeedsItsLock) {
    auto unsynchronised = context(0, 2);
    // A paused job without its mutex has nothing to wait on, so it has to fail at once instead of
    // spinning or ignoring the pause.
    unsynchronised.pauseMutex = nullptr;
    paused_ = true;
    const auto failed = run(unsynchronised);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.error, "DNG export pause synchronization is unavailable");
    EXPECT_TRUE(outputNames().empty());

    // Started while paused_ is still true from above. The delay lets the export reach its wait
    // first, but the outcome does not depend on that.
    std::thread resume([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Changing the flag under the lock keeps the wake-up from being lost: the exporter cannot
        // test the flag, miss the notification and then go to sleep.
        std::lock_guard<std::mutex> lock(pauseMutex_);
        paused_ = false;
        pauseCv_.notify_all();
    });
    const auto result = run(context(0, 2));
    // Joined before any check, because destroying a thread that is still joinable ends the
    // process.
    resume.join();
    EXPECT_FALSE(result.failed) << result.error;
    EXPECT_EQ(result.framesWritten, 2u);
}

// Refuses every frame from the given one on.
class FailingFromCorrector : public quorvex::core::RawPostProcessor {
public:
    explicit FailingFromCorrector(int first) : first_(first) {}
    bool isEnabled() const override { return true; }
    // Counts calls, not frame numbers: with first_ 5 the calls that see 0 to 4 pass and the sixth
    // is refused.
    bool process(quorvex::core::RawFrame&) override { return seen_++ < first_; }

private:
    int first_;
    int seen_ = 0;
};

// A job that fails after writing frames removes its own folder and never touches what another
// run (or the user) keeps under the job's folder name.
TEST_F(DngExporterTest, AFailedJobRemovesItsFolderAndLeavesOthersAlone) {
    // The foreign file has the name this job would use for its own frame 4, so writing directly
    // into the folder would overwrite it.
    fs::create_directories(out_);
    { std::ofstream(out_ / frameName(4)) << "someone else's"; }
    auto ctx = context(2, 8);
    ctx.rawPostProcessor = std::make_shared<FailingFromCorrector>(5);
    const auto result = run(ctx);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, "RAW correction failed: frame size or Bayer pattern does not match calibration");
    // Some frames are out before the refusal, so this covers the clean-up of a folder that already
    // has content.
    EXPECT_GE(result.framesWritten, 1u);
    EXPECT_LT(result.framesWritten, 8u);
    EXPECT_EQ(outputNames(), std::set<std::string>{frameName(4)});
    EXPECT_EQ(quorvex::test::readFileBytes(out_ / frameName(4)), "someone else's");
    // The alternative name is for finished sequences, so a failed job must not leave one there
    // either.
    EXPECT_FALSE(fs::exists(out_.string() + "_g2"));
    EXPECT_EQ(temporaries(), 0u);
}

// Another run (or the user) holds the folder name: the sequence takes the next free name and
// leaves that folder as it was.
TEST_F(DngExporterTest, AFolderAtTheFinalNameIsLeftAloneAndTheSequenceTakesTheNextName) {
    fs::create_directories(out_ / "manifest.txt");  // not even a manifest can be written there
    { std::ofstream(out_ / "theirs.txt") << "someone else's"; }
    const auto result = run(context(0, 3));
    ASSERT_FALSE(result.failed) << result.error;
    EXPECT_EQ(outputNames(), (std::set<std::string>{"manifest.txt", "theirs.txt"}));
    EXPECT_TRUE(fs::is_directory(out_ / "manifest.txt"));
    EXPECT_EQ(quorvex::test::readFileBytes(out_ / "theirs.txt"), "someone else's");
    // The suffix is appended to the folder's name as text, which makes the new folder a sibling of
    // out_ and not a child.
    const fs::path next = out_.string() + "_g2";
    std::set<std::string> expected = {"manifest.txt"};
    for (uint64_t n = 0; n < 3; ++n) expected.insert(frameName(n));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(next)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, expected);
    // The caller learns the folder really used, which is no longer the one it asked for.
    EXPECT_EQ(result.outputDir, next.string());
    EXPECT_EQ(temporaries(), 0u);
}

TEST(DngExporterLimits, InFlightLimit) {
    // The limit stays between 1 and 4: 0 is raised to 1 so that a frame can move at all, 3 passes
    // unchanged and 16 is cut to 4.
    EXPECT_EQ(DngExporter::InFlightLimit(0), 1u);
    EXPECT_EQ(DngExporter::InFlightLimit(1), 1u);
    EXPECT_EQ(DngExporter::InFlightLimit(3), 3u);
    EXPECT_EQ(DngExporter::InFlightLimit(16), 4u);
}

// Every frame-sized buffer of an export comes from the process's pool once the pool holds more
// than an export keeps in flight: sixteen frames make no new (zero-filled) frame buffer.
TEST(DngExporterBuffers, FramesReuseThePoolsBuffers) {
    constexpr uint32_t width = 1024, height = 512;  // 1 MiB of samples: pooled
    TempDir dir;
    const fs::path clip = dir.path() / "POOL.qvxc";
    const auto planes = quorvex::test::writeSyntheticClip(clip, width, height, 16);
    ScopedEnv noPreview("QUORVEX_DNG_VADO_PREVIEW", "0");
    auto& pool = quorvex::core::SampleBufferPool::shared();
    {
        // More than the decoder's ring and the writers in flight hold at once.
        std::vector<std::shared_ptr<quorvex::core::SampleBuffer>> held;
        // Holding the buffers together forces sixteen separate ones, since a released buffer could
        // be handed out again. They are released when the block ends.
        for (int i = 0; i < 16; ++i) held.push_back(pool.acquire(size_t{width} * height));
    }
    // The pool is shared by the process and may have been used by earlier tests, so the test
    // compares against a count taken after the warm-up.
    const uint64_t before = pool.freshBuffers();
    DngExportContext c;
    c.item.filePath = clip.string();
    c.item.fileName = clip.filename().string();
    c.outputDir = (dir.path() / "out").string();
    c.frameCount = 16;
    const auto result = DngExporter().run(c, 0, nullptr, nullptr, 0, 0, std::chrono::steady_clock::now());
    ASSERT_FALSE(result.failed) << result.error;
    EXPECT_EQ(result.framesWritten, 16u);
    EXPECT_EQ(pool.freshBuffers(), before);
    // The last frame is the likeliest to sit in a reused buffer, so its samples show that nothing
    // of an earlier frame is left in it.
    const auto back = ReadDngWithLibRaw((dir.path() / "out" / "POOL_00000015.DNG").string());
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.samples, planes[15]);
}

// A tmpfs of the given size mounted for the test's life; skipped where mounting is not allowed.
class SmallVolume {
public:
    SmallVolume(const fs::path& at, const char* size) : path_(at) {
        fs::create_directories(at);
        // The user check comes first, so mount is not attempted without root. The size becomes a
        // mount option such as size=1m.
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallVolume() {
        // A lazy unmount succeeds even if a file there is still open. The volume is a local of the
        // test, so it goes before the fixture's folder is removed.
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path path_;
    bool mounted_ = false;
};

TEST_F(DngExporterTest, LowSpaceStopsBeforeTheFirstFrame) {
    // Two frames of 256 x 64 16-bit samples take 64 KiB and would fit into 1 MiB, so the refusal
    // comes from the reserve and not from a failed write.
    SmallVolume volume(dir_.path() / "small", "1m");
    if (!volume.mounted()) GTEST_SKIP() << "needs a small tmpfs (root)";
    auto ctx = context(0, 2);
    ctx.outputDir = (dir_.path() / "small" / "sequence").string();
    const auto result = run(ctx);
    EXPECT_TRUE(result.failed);
    // rfind with position 0 can match at the start alone, which makes this a test for the prefix.
    EXPECT_EQ(result.error.rfind("[FATAL_DISK] ", 0), 0u) << result.error;
    // Neither the sequence folder nor a temporary one may have been made on the volume.
    EXPECT_TRUE(fs::is_empty(dir_.path() / "small"));
    EXPECT_TRUE(progress_.labels.empty());
}

TEST_F(DngExporterTest, DiskRunningFullIsMarkedFatal) {
    // Just above the 1 GiB reserve, then filled once the first frame is out.
    SmallVolume volume(dir_.path() / "full", "1040m");
    if (!volume.mounted()) GTEST_SKIP() << "needs a small tmpfs (root)";
    const fs::path target = dir_.path() / "full";
    auto ctx = context(0, 12);
    ctx.outputDir = (target / "sequence").string();
    bool filled = false;
    const auto result = run(ctx, 0, 0, [&](const std::string&) {
        // The hook runs for each frame report, but the disk is filled once.
        if (filled) return;
        filled = true;
        // Fill every last block.
        const int fd = ::open((target / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        // Inside a lambda this returns from the hook, not from the test, so the checks after the
        // export still run.
        ASSERT_GE(fd, 0);
        std::vector<char> chunk(1 << 20, 1);
        size_t size = chunk.size();
        // A failed write halves the size, from 1 MiB down to a single byte, and the loop ends when
        // not even that fits. Stopping at the first failure could leave room for the small frames.
        while (size > 0) {
            if (::write(fd, chunk.data(), size) < 0) size /= 2;
        }
        ::close(fd);
    });
    EXPECT_TRUE(result.failed);
    // The fatal marker follows the writer's own prefix here, whereas the check before the first
    // frame puts it at the very start.
    EXPECT_EQ(result.error.rfind("DNG write failed: [FATAL_DISK] ", 0), 0u) << result.error;
    EXPECT_NE(result.error.find("No space left on device"), std::string::npos) << result.error;
    // The failed job's folder is gone with its frames: only the filler is left.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(target)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"filler"});
}

}  // namespace
