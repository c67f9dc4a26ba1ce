// The trimmed-clip exporter on synthesised clips: byte-exact ranges that decode, counting modes,
// refusals that protect the source, cancel, and its progress values.
#include "app/manager/qvxc_exporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/export/exporter_run_contract.h"
#include "core/decoder/decoder_factory.h"
#include "tests/support/clip_synth.h"
#include "tests/support/small_volume.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvex::app;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 32;
// Valid start frames are 0 to 11. The literal 12 that run() passes as the overall total and the
// expected counts in the tests depend on this value, so change them together.
constexpr uint32_t kFrames = 12;

// Each test gets a fresh source clip in its own folder, builds a job with context(), adjusts the
// fields it cares about, passes it to run() and checks the result. The default callbacks append to
// the fixture's vectors, which are not cleared between runs in one test, and expectFrames()
// compares an output with both the source bytes and the synthesised samples.
class QvxcExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = dir_ / "A001_C001.qvxc";
        planes_ = quorvex::test::writeSyntheticClip(source_, kWidth, kHeight, kFrames);
        // A fatal failure here makes GoogleTest skip the test body, so later indexing into planes_
        // can rely on twelve entries.
        ASSERT_EQ(planes_.size(), kFrames);
        frameSize_ = quorvex::test::syntheticFrameSizeBytes(kWidth, kHeight);
    }

    // The returned context points at the fixture's cancel and pause members, so it must not
    // outlive the fixture. A count of 0 asks for everything from the start frame to the end. The
    // source size and frame count describe source_; a test that swaps in a clip of another size
    // has to reset them itself if the job depends on them.
    QvxcExportContext context(int64_t start, uint64_t count, const std::string& name = "trim.qvxc") {
        QvxcExportContext c;
        c.item.filePath = source_.string();
        c.item.fileName = "A001_C001.qvxc";
        c.outputDir = dir_.path().string();
        c.target = (dir_ / name).string();
        c.startFrame = start;
        c.frameCount = count;
        c.sourceFrameCount = kFrames;
        c.sourceBytes = fs::file_size(source_);
        c.cancel = &cancel_;
        c.paused = &paused_;
        c.pauseMutex = &pauseMutex_;
        c.pauseCv = &pauseCv_;
        return c;
    }

    // Passing a progress callback replaces the recorder, so percents_, labels_ and remaining_ stay
    // empty for that run; overall_ is filled either way.
    QvxcExportResult run(const QvxcExportContext& c, const FileProgressCallback& progress = nullptr) {
        QvxcExporter exporter;
        return exporter.run(
            c, 0,
            progress ? progress
                     : FileProgressCallback([this](int p, const std::string& label, int, int r) {
                           percents_.push_back(p);
                           labels_.push_back(label);
                           remaining_.push_back(r);
                       }),
            [this](int p, int, int, int) { overall_.push_back(p); }, 0, 12, std::chrono::steady_clock::now());
    }

    // Checks n frames from start, which must lie within the source because planes_ is indexed
    // without a bounds check. For start 3 and n 5 the payload must equal the source bytes from
    // 4096 + 3 * frameSize_ on, 5 * frameSize_ long, and decode to planes_[3] through planes_[7].
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void expectFrames(const fs::path& path, int64_t start, uint64_t n) {
        const std::string src = quorvex::test::readFileBytes(source_);
        const std::string out = quorvex::test::readFileBytes(path);
        ASSERT_EQ(out.size(), 4096 + n * frameSize_);
        // The header is carried over unchanged, so the decoder's count of n below cannot come from
        // a number rewritten in it.
        EXPECT_EQ(out.substr(0, 4096), src.substr(0, 4096));
        EXPECT_EQ(out.substr(4096), src.substr(4096 + start * frameSize_, n * frameSize_));
        auto decoder = quorvex::core::CreateDecoderForSource(path.string());
        ASSERT_TRUE(decoder && decoder->open(path.string()));
        EXPECT_EQ(decoder->getFrameCount(), static_cast<long long>(n));
        for (uint64_t i = 0; i < n; ++i) {
            quorvex::core::RawFrame frame;
            ASSERT_TRUE(decoder->decodeNextFrame(frame)) << i;
            EXPECT_EQ(*frame.data, planes_[start + i]) << "frame " << i;
        }
        decoder->close();
    }

    quorvex::test::TempDir dir_;
    fs::path source_;
    // Expected samples of each source frame, indexed by frame number from 0.
    std::vector<quorvex::core::SampleBuffer> planes_;
    uint64_t frameSize_ = 0;
    std::atomic<bool> cancel_{false};
    // Stays false in these tests, so no run is ever paused; the mutex and condition variable are
    // there to complete the context.
    std::atomic<bool> paused_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseCv_;
    std::vector<int> percents_, remaining_, overall_;
    std::vector<std::string> labels_;
};

TEST_F(QvxcExporterTest, FrameSizeRule) {
    EXPECT_EQ(QvxcFrameSizeBytes(4096, 2160), 5080320u);
    // Ties the exporter's formula to the size the clip generator uses, on which the offsets in
    // expectFrames() rest.
    EXPECT_EQ(QvxcFrameSizeBytes(64, 32), frameSize_);
    EXPECT_EQ(QvxcFrameSizeBytes(0, 32), 0u);
}

TEST_F(QvxcExporterTest, CopiesTheRangeByteForByteAndItDecodes) {
    const auto result = run(context(3, 5));
    ASSERT_FALSE(result.failed) << result.error;
    EXPECT_EQ(result.framesWritten, 5u);
    expectFrames(dir_ / "trim.qvxc", 3, 5);
    // front() and back() on an empty vector are undefined. The same callback fills labels_,
    // percents_ and remaining_, so this one check covers all three.
    ASSERT_FALSE(labels_.empty());
    EXPECT_EQ(labels_.front(), "0/5");
    EXPECT_EQ(percents_.front(), 0);
    // Negative remaining values are markers, not durations: -1 comes with the opening report and
    // -2 with the last one, whose percentage stops at 99.
    EXPECT_EQ(remaining_.front(), -1);
    EXPECT_EQ(labels_.back(), "5/5");
    EXPECT_EQ(percents_.back(), 99);
    EXPECT_EQ(remaining_.back(), -2);
    // Integer division: 5 of 12 frames gives 500 / 12 = 41.
    EXPECT_EQ(overall_.back(), (5 * 100) / 12);
    fs::remove(dir_ / "trim.qvxc");
}

// A count of 0 from frame 4 yields 12 - 4 = 8 frames. Asking for 50 from frame 10 is not an error
// but is cut to the 2 frames that are left.
TEST_F(QvxcExporterTest, CountsToTheEndOfTheClip) {
    auto result = run(context(4, 0, "rest.qvxc"));
    ASSERT_FALSE(result.failed) << result.error;
    EXPECT_EQ(result.framesWritten, 8u);
    expectFrames(dir_ / "rest.qvxc", 4, 8);
    result = run(context(10, 50, "cut.qvxc"));
    ASSERT_FALSE(result.failed) << result.error;
    EXPECT_EQ(result.framesWritten, 2u);
    expectFrames(dir_ / "cut.qvxc", 10, 2);
}

TEST_F(QvxcExporterTest, RefusalsLeaveNoTargetAndKeepTheSource) {
    const std::string before = quorvex::test::readFileBytes(source_);
    // Frame 12 is one past the last index, 11, so this is the smallest start that must be refused.
    auto result = run(context(12, 1, "late.qvxc"));
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, "QVXC trim (file-derived mode) failed: Trim start frame out of range: start=12 total=12");
    EXPECT_FALSE(fs::exists(dir_ / "late.qvxc"));

    auto same = context(0, 2);
    // The extra "." makes the path text differ from the source's while naming the same file, so a
    // plain string comparison would not catch it.
    same.target = (dir_.path() / "." / "A001_C001.qvxc").string();
    result = run(same);
    EXPECT_EQ(result.error,
              "QVXC trim (file-derived mode) failed: QVXC trim target matches source file; refusing to overwrite input");
    fs::create_symlink(source_, dir_ / "link.qvxc");
    result = run(context(0, 2, "link.qvxc"));
    EXPECT_EQ(result.error,
              "QVXC trim (file-derived mode) failed: QVXC trim target resolves to source file; refusing to overwrite input");
    EXPECT_EQ(quorvex::test::readFileBytes(source_), before);
    // The link must still be a link: replacing it with a regular file would leave the source bytes
    // intact and pass the check above.
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.qvxc"));
}

TEST_F(QvxcExporterTest, MisalignedAndEmptyPayloads) {
    const fs::path odd = dir_ / "odd.qvxc";
    fs::copy_file(source_, odd);
    // The temporary stream closes at the end of the statement, so the extra byte is on disk before
    // the export. The payload is then twelve whole frames plus 1 byte, hence the remainder of 1.
    std::ofstream(odd, std::ios::app | std::ios::binary) << 'x';
    auto c = context(0, 2, "odd_out.qvxc");
    c.item.filePath = odd.string();
    c.countMode = 1;
    auto result = run(c);
    EXPECT_TRUE(result.failed);
    EXPECT_NE(result.error.find("QVXC payload is not divisible by derived frame size: payload="), std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find(" remainder=1"), std::string::npos) << result.error;

    const fs::path header = dir_ / "header.qvxc";
    std::ofstream(header, std::ios::binary) << quorvex::test::readFileBytes(source_).substr(0, 4096);
    // A new context drops the count mode set above. It still claims 12 source frames, yet the job
    // must fail, because the file itself holds a header and no payload.
    c = context(0, 1, "header_out.qvxc");
    c.item.filePath = header.string();
    result = run(c);
    EXPECT_TRUE(result.failed);
    EXPECT_NE(result.error.find("QVXC total frame count resolved to 0"), std::string::npos) << result.error;
    EXPECT_FALSE(fs::exists(dir_ / "header_out.qvxc"));
}

// Count mode 3 writes a second clip whose name has ".decoder" before the extension. Both must hold
// the same range, and the halfway value 50 must appear among the reports.
TEST_F(QvxcExporterTest, ComparisonCopyBesideTheTarget) {
    auto c = context(2, 3, "a.qvxc");
    c.countMode = 3;
    const auto result = run(c);
    ASSERT_FALSE(result.failed) << result.error;
    expectFrames(dir_ / "a.qvxc", 2, 3);
    expectFrames(dir_ / "a.decoder.qvxc", 2, 3);
    EXPECT_NE(std::find(percents_.begin(), percents_.end(), 50), percents_.end());
}

// A comparison copy that fails (here: its name is the source's) leaves the clip itself, whole and
// named, and the error says where it is; the source is untouched.
TEST_F(QvxcExporterTest, FailedComparisonCopyKeepsTheClip) {
    // The comparison name derived from c.qvxc is c.decoder.qvxc, so giving the source that name
    // makes only the second copy collide. It is a byte copy of source_, so expectFrames() still
    // applies.
    const fs::path source = dir_ / "c.decoder.qvxc";
    fs::copy_file(source_, source);
    const std::string before = quorvex::test::readFileBytes(source);
    auto c = context(2, 3, "c.qvxc");
    c.item.filePath = source.string();
    c.countMode = 3;
    const auto result = run(c);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error,
              "QVXC trim (decoder mode) failed: QVXC trim target matches source file; refusing to overwrite input; "
              "the trimmed clip itself is complete as " + (dir_ / "c.qvxc").string());
    expectFrames(dir_ / "c.qvxc", 2, 3);
    EXPECT_EQ(quorvex::test::readFileBytes(source), before);
}

// A file already under the target's (or the comparison copy's) name is kept; the copy takes the
// next free "_g<n>" name instead, and nothing else is left behind.
TEST_F(QvxcExporterTest, FilesUnderTheNamesAreNeverReplaced) {
    const struct {
        const char* taken;
        std::vector<std::string> names;
    } cases[] = {
        {"b.qvxc", {"b.qvxc", "b_g2.decoder.qvxc", "b_g2.qvxc"}},
        {"b.decoder.qvxc", {"b.decoder.qvxc", "b.decoder_g2.qvxc", "b.qvxc"}},
    };
    // With b.qvxc taken, the clip becomes b_g2.qvxc and the comparison copy follows that new name.
    // With only b.decoder.qvxc taken, the clip keeps its name and just the copy gets the suffix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken);
        const fs::path folder = dir_ / (std::string("case_") + c.taken);
        fs::create_directories(folder);
        { std::ofstream(folder / c.taken) << "someone else's"; }
        auto ctx = context(2, 3);
        ctx.target = (folder / "b.qvxc").string();
        ctx.countMode = 3;
        const auto result = run(ctx);
        EXPECT_FALSE(result.failed) << result.error;
        EXPECT_EQ(result.framesWritten, 3u);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, and the expected lists are written in sorted
        // order. Comparing the full list also exposes leftover temporary files.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(quorvex::test::readFileBytes(folder / c.taken), "someone else's");
        // The result reports the name actually used for the clip, which may differ from the
        // requested target, and not the comparison copy's name.
        EXPECT_EQ(result.publishedPath, (folder / (std::string(c.taken) == "b.qvxc" ? "b_g2.qvxc" : "b.qvxc")).string());
    }
}

TEST_F(QvxcExporterTest, CancelDuringTheCopyLeavesNothing) {
    const auto result = run(context(0, 0, "cancelled.qvxc"), [this](int percent, const std::string&, int, int) {
        // Skipping the opening 0 report lets the copy get under way before the flag is set. The
        // outcome must then count as cancelled, not as failed, and carry no error text.
        if (percent >= 1) cancel_ = true;  // the copy starts after the first report
    });
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.failed);
    EXPECT_TRUE(result.error.empty());
    EXPECT_FALSE(fs::exists(dir_ / "cancelled.qvxc"));
}

// Only a full volume may stop the rest of the queue: a write that ran out of space and a measured
// shortage carry the full-disk marker; a space query or a size read that failed fails this job
// alone.
TEST_F(QvxcExporterTest, OnlyAFullVolumeCarriesTheFullDiskMarker) {
    quorvex::test::SmallVolume small(dir_ / "small", "size=4m");
    quorvex::test::SmallVolume tiny(dir_ / "tiny", "size=16k");
    // A clip whose payload the copy reads in two pieces, so that the copy reports (and looks at
    // its size) twice.
    const fs::path big = dir_ / "A002_C001.qvxc";
    ASSERT_FALSE(quorvex::test::writeSyntheticClip(big, 2048, 1024, 8).empty());
    ASSERT_GT(fs::file_size(big), 8u << 20);

    enum class Kind { QueryFails, Shortage, WriteRunsOutOfSpace, SizeUnreadable };
    struct Case {
        const char* name;
        Kind kind;
        bool marked;
    } cases[] = {{"space query fails", Kind::QueryFails, false},
                 {"measured shortage", Kind::Shortage, true},
                 {"write runs out of space", Kind::WriteRunsOutOfSpace, true},
                 {"size of the copy unreadable", Kind::SizeUnreadable, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kind's number gives each case its own target, so the final existence check cannot
        // see another case's file.
        QvxcExportContext ctx = context(0, kFrames, std::string("kind-") + std::to_string(int(c.kind)) + ".qvxc");
        FileProgressCallback progress = [](int, const std::string&, int, int) {};
        switch (c.kind) {
            case Kind::QueryFails:
                ctx.outputDir = (dir_ / "gone").string();
                break;
            case Kind::Shortage:
                if (!small.mounted()) continue;  // mounting a tmpfs is not allowed here
                // Only the output folder moves to the small volume; the target stays in dir_. The
                // shortage must therefore be found by measuring the output folder's volume.
                ctx.outputDir = small.path().string();
                break;
            case Kind::WriteRunsOutOfSpace:
                // This continue applies to the loop, not the switch, so without a mount the case
                // is skipped rather than failed.
                if (!tiny.mounted()) continue;
                // Here the output folder stays on the roomier volume, so the space check passes
                // and the write itself hits the limit of the 16k volume.
                ctx.target = (tiny.path() / "full.qvxc").string();
                break;
            case Kind::SizeUnreadable:
                ctx.item.filePath = big.string();
                // The replacement clip has 8 frames, so the counts and size from context() no
                // longer fit and are all reset.
                ctx.frameCount = ctx.sourceFrameCount = 8;
                ctx.sourceBytes = fs::file_size(big);
                // Once the copy has reported, a folder takes its temporary name: the next size
                // read fails.
                progress = [this](int, const std::string&, int, int) {
                    // Paths are collected first because renaming entries during the iteration
                    // could change what it visits. The regular-file test also keeps a later report
                    // from picking up the folder planted under the same name.
                    std::vector<fs::path> partials;
                    for (const auto& entry : fs::directory_iterator(dir_.path())) {
                        const std::string name = entry.path().filename().string();
                        if (name.find(".part-") != std::string::npos && entry.is_regular_file()) {
                            partials.push_back(entry.path());
                        }
                    }
                    for (const fs::path& partial : partials) {
                        fs::rename(partial, dir_ / "moved-away");
                        fs::create_directory(partial);
                    }
                };
                break;
        }
        const QvxcExportResult result = run(ctx, progress);
        EXPECT_TRUE(result.failed);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(HasFatalDiskMarker(result.error), c.marked) << result.error;
        EXPECT_FALSE(fs::exists(ctx.target));
    }
}

}  // namespace
