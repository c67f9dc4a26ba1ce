// The export manager's run with fake exporters: signal order for refused, failed, cancelled and
// successful jobs, weights and progress, pause and resume, the reserve checks, the full-disk
// marker, and deletion while running.
#include "app/manager/export_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <stdexcept>
#include <thread>

#include "tests/app/manager/manager_test_support.h"
#include "tests/support/small_volume.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvex::app;
using quorvex::test::SignalRecorder;
using quorvex::test::SmallVolume;
using Clock = std::chrono::steady_clock;

using VideoRun = std::function<VideoExportResult(const VideoExportContext&, const FileProgressCallback&,
                                                 const OverallProgressCallback&)>;
using DngRun = std::function<DngExportResult(const DngExportContext&)>;
using QvxcRun = std::function<QvxcExportResult(const QvxcExportContext&)>;

// Drives whole runs of the export manager with small functions in place of the real exporters,
// then checks the signals sent and the contexts handed out. The installed exporters store each
// context and pass it to a replaceable member, which a test swaps to make its job fail, cancel,
// block or throw. Most tests go through runJobs, which sets the list, starts, waits for the end
// and joins the worker, so that what the worker recorded can then be read. Tests about pausing,
// restarting or deletion take these steps themselves. Recorded signals and contexts pile up over
// several runs in one test, so a loop over cases clears what it compares.
class ExportManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_ / "out";
        // The output folder has to exist before a run: a job whose folder is missing is refused
        // and never reaches an exporter.
        fs::create_directories(root_);
        clip_ = dir_ / "A001_C001.qvxc";
        // The fakes never read the clip, so its bytes mean nothing. It has to exist, or the job is
        // refused, and its size of 5096 bytes is what a context carries as sourceBytes.
        std::ofstream(clip_, std::ios::binary) << std::string(4096 + 1000, '\x01');
        manager_ = std::make_unique<ExportManager>(nullptr);
        recorder_ = std::make_unique<SignalRecorder>(*manager_);
        ExporterSet set;
        // The lambda looks up the member when it is called, not when it is installed. A test can
        // therefore assign a new fake after SetUp without calling setExporters again, as long as
        // no job is using the old one.
        set.video = [this](const VideoExportContext& c, int, const FileProgressCallback& f,
                           const OverallProgressCallback& o, uint64_t, uint64_t, Clock::time_point) {
            // The context is stored before the fake runs, so it is there even for a job whose fake
            // throws.
            videoContexts_.push_back(c);
            return video_(c, f, o);
        };
        set.dng = [this](const DngExportContext& c, int, const FileProgressCallback&,
                         const OverallProgressCallback&, uint64_t, uint64_t, Clock::time_point) {
            dngContexts_.push_back(c);
            return dng_(c);
        };
        set.qvxc = [this](const QvxcExportContext& c, int, const FileProgressCallback&,
                          const OverallProgressCallback&, uint64_t, uint64_t, Clock::time_point) {
            qvxcContexts_.push_back(c);
            return qvxc_(c);
        };
        manager_->setExporters(set);
    }
    void TearDown() override {
        // The recorder was built on a reference to the manager, so it goes first.
        recorder_.reset();
        manager_.reset();
    }

    // A manager of its own whose one video job works until it is cancelled, then winds down;
    // returned once the job has started.
    ExportManager* startRunUntilCancelled(std::function<void()> windDown = {}) {
        // There is no parent and no smart pointer here, so the caller has to dispose of the
        // manager; the tests do so with deleteWhenFinished.
        auto* running = new ExportManager(nullptr);
        // Shared, because the worker's copy of the lambda still needs the flag after this function
        // has returned.
        auto started = std::make_shared<std::atomic<bool>>(false);
        ExporterSet set;
        set.video = [started, windDown](const VideoExportContext& c, int, const FileProgressCallback&,
                                        const OverallProgressCallback&, uint64_t, uint64_t, Clock::time_point) {
            *started = true;
            while (!c.cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Runs after the cancel has been seen and before the job returns, so a slow function
            // here keeps the worker busy for that long after the cancel.
            if (windDown) windDown();
            VideoExportResult r;
            r.outputPath = c.finalVideoPath;
            r.cancelled = true;
            return r;
        };
        running->setExporters(set);
        running->SetExportItems({job(1)});
        running->startPause();
        while (!started->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return running;
    }

    // A job that would succeed as it stands: frames 0-9, both included, so 10 frames of a clip of
    // 100. In these tests format 0 goes to the DNG fake, 1 to the video fake and 6 to the trimmed
    // clip fake. Tests spoil single fields of the result.
    ExportItem job(int format, int start = 0, int end = 9) {
        ExportItem item;
        item.filePath = clip_.string();
        item.fileName = "A001_C001.qvxc";
        item.formatIndex = format;
        item.range = {start, end};
        item.rangeInitialized = true;
        item.frameCount = 100;
        item.outputDir = root_.string();
        item.uiParams.fFPS = 24.0f;
        return item;
    }

    void runJobs(const std::vector<ExportItem>& jobs) {
        manager_->SetExportItems(jobs);
        manager_->startPause();
        // A fatal failure here leaves only this helper; the test that called it goes on with its
        // own checks.
        ASSERT_TRUE(recorder_->waitFinished());
        // The finished signal alone does not mean that the thread is gone. After the join nothing
        // of the run can still touch the contexts or the fake's captured locals.
        manager_->joinWorkerIfNeeded();
    }

    std::vector<quorvex::test::ManagerSignal> errors() const { return recorder_->ofKinds({"error"}); }

    // Declared first and so destroyed last, after every member that holds paths or workers using
    // this folder.
    quorvex::test::TempDir dir_;
    fs::path root_, clip_;
    std::unique_ptr<ExportManager> manager_;
    std::unique_ptr<SignalRecorder> recorder_;
    // The worker adds to these lists. In most tests they are read only after the join in runJobs.
    std::vector<VideoExportContext> videoContexts_;
    std::vector<DngExportContext> dngContexts_;
    std::vector<QvxcExportContext> qvxcContexts_;

    // Default fakes: complete outputs.
    VideoRun video_ = [](const VideoExportContext& c, const FileProgressCallback&, const OverallProgressCallback&) {
        std::ofstream(c.finalVideoPath) << "video";
        VideoExportResult r;
        r.outputPath = c.finalVideoPath;
        // The counts matter as much as the file. A job is reported as done when its frames are
        // complete and, for a video, when the path reported is the one it was given.
        r.expectedFrames = r.decodedFrames = c.plannedFrames;
        return r;
    };
    DngRun dng_ = [](const DngExportContext& c) {
        std::ofstream(fs::path(c.outputDir) / "frame_00000000.DNG") << "dng";
        DngExportResult r;
        r.expectedFrames = r.framesWritten = c.frameCount;
        return r;
    };
    QvxcRun qvxc_ = [](const QvxcExportContext& c) {
        std::ofstream(c.target) << "clip";
        QvxcExportResult r;
        r.framesWritten = c.frameCount;
        return r;
    };
};

TEST_F(ExportManagerTest, EmptyListOnlyFinishes) {
    // The finished signal comes even when there is nothing to do, so a caller waiting for it is
    // not left hanging.
    runJobs({});
    EXPECT_EQ(recorder_->sequence(), (std::vector<std::string>{"finished"}));
    EXPECT_FALSE(manager_->isRunning());
}

TEST_F(ExportManagerTest, SuccessfulVideoJob) {
    // The size is set on the manager, not on the job, and still arrives in the exporter's context.
    manager_->exportWidth = 1920;
    manager_->exportHeight = 1080;
    ExportItem item = job(1, 10, 249);
    // The range 10-249 holds 240 frames. The helper's clip length of 100 would cut it at frame 99,
    // so the length is raised to 250.
    item.frameCount = 250;
    runJobs({item});
    EXPECT_EQ(recorder_->sequence(), (std::vector<std::string>{"target:0", "all:0", "save", "done:0", "finished"}));
    ASSERT_EQ(videoContexts_.size(), 1u);
    const VideoExportContext& c = videoContexts_[0];
    EXPECT_EQ(c.startFrame, 10);
    EXPECT_EQ(c.frameCount, 240u);
    EXPECT_EQ(c.plannedFrames, 240u);
    EXPECT_EQ(c.outputWidth, 1920);
    EXPECT_EQ(c.outputHeight, 1080);
    EXPECT_NE(c.cancel, nullptr);
    EXPECT_EQ(fs::path(c.finalVideoPath).extension(), ".mp4");
    // The entries follow the sequence checked above: the target path, the run's percentage, the
    // job's frame text and percentage, then 1 for success.
    const auto all = recorder_->all();
    EXPECT_EQ(all[0].text, c.finalVideoPath);
    EXPECT_EQ(all[1].value, 100);
    EXPECT_EQ(all[2].text, "240/240");
    EXPECT_EQ(all[2].value, 100);
    EXPECT_EQ(all[3].value, 1);
    EXPECT_TRUE(fs::exists(c.finalVideoPath));
}

TEST_F(ExportManagerTest, RefusedJobsReportInOrderAndKeepIndices) {
    std::vector<ExportItem> jobs;
    jobs.push_back(job(0));
    jobs.back().filePath = (dir_ / "missing.qvxc").string();
    jobs.push_back(job(0));
    jobs.back().frameCount = 0;
    // With neither a clip length nor a chosen range there is nothing to work out the frames from.
    // A length of 0 alone is no reason to refuse, as the clamping test shows.
    jobs.back().rangeInitialized = false;
    jobs.push_back(job(0, 300, 400));  // entirely after the clip's 100 frames
    jobs.push_back(job(0));
    jobs.back().outputDir = (dir_ / "no-such-folder").string();
    jobs.push_back(job(0));
    jobs.back().outputDir.clear();
    jobs.push_back(job(0, 5, 14));
    runJobs(jobs);

    const std::vector<std::string> texts = {
        "Source file not found or inaccessible",
        "Cannot export: source frame range is unavailable",
        "Cannot export: frame range 300-400 is outside the clip (100 frames)",
        "Export folder not found or inaccessible",
        "Export folder is not configured",
    };
    const auto errs = errors();
    ASSERT_EQ(errs.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(errs[i].index, static_cast<int>(i));
        EXPECT_EQ(errs[i].text, texts[i]);
    }
    const auto seq = recorder_->sequence();
    // A refused job never gets a target, and its save comes before the run's percentage. For a job
    // that reached its exporter the order is the other way round.
    EXPECT_EQ(std::vector<std::string>(seq.begin(), seq.begin() + 4),
              (std::vector<std::string>{"error:0", "save", "all:0", "done:0"}));
    // The total comes from the requested range 0-9, although nothing was exported.
    EXPECT_EQ(recorder_->all()[1].text, "0/10");
    EXPECT_EQ(recorder_->all()[1].value, 0);
    const auto done = recorder_->ofKinds({"done"});
    ASSERT_EQ(done.size(), 6u);
    // The sixth job keeps index 5: refused jobs hold their places, so an index still points into
    // the list as it was given.
    EXPECT_EQ(done[5].index, 5);
    EXPECT_EQ(done[5].value, 1);
    ASSERT_EQ(dngContexts_.size(), 1u);
    EXPECT_EQ(dngContexts_[0].startFrame, 5);
    EXPECT_EQ(dngContexts_[0].frameCount, 10u);
    EXPECT_EQ(dngContexts_[0].sourceFrameCount, 100u);
    EXPECT_EQ(dngContexts_[0].sourceBytes, fs::file_size(clip_));
    EXPECT_TRUE(dngContexts_[0].standardDng);
    // Every job added its weight: the last report is 100 %.
    EXPECT_EQ(recorder_->ofKinds({"all"}).back().value, 100);
}

TEST_F(ExportManagerTest, RangesAreClampedToTheClip) {
    ExportItem whole = job(0, 0, -1);
    // An uninitialised range stands for the whole clip. The job that reaches the exporter has
    // frames 0-99 filled in and its range marked as initialised.
    whole.rangeInitialized = false;
    // The end is cut from 400 to 99, which leaves 90-99, 10 frames.
    ExportItem tail = job(6, 90, 400);
    ExportItem noCount = job(0, 10, 20);
    // With no clip length there is nothing to clamp against, so 10-20 is taken as given, 11
    // frames. This is the second DNG context, because the job between went to the trimmed clip
    // fake.
    noCount.frameCount = 0;
    runJobs({whole, tail, noCount});
    ASSERT_EQ(dngContexts_.size(), 2u);
    EXPECT_EQ(dngContexts_[0].startFrame, 0);
    EXPECT_EQ(dngContexts_[0].frameCount, 100u);
    EXPECT_TRUE(dngContexts_[0].item.rangeInitialized);
    EXPECT_EQ(dngContexts_[1].startFrame, 10);
    EXPECT_EQ(dngContexts_[1].frameCount, 11u);
    ASSERT_EQ(qvxcContexts_.size(), 1u);
    EXPECT_EQ(qvxcContexts_[0].startFrame, 90);
    EXPECT_EQ(qvxcContexts_[0].frameCount, 10u);
    EXPECT_EQ(qvxcContexts_[0].countMode, 0);
    EXPECT_EQ(fs::path(qvxcContexts_[0].target).extension(), ".qvxc");
    EXPECT_TRUE(errors().empty());
}

TEST_F(ExportManagerTest, FailedJobReportsItsTextAndRemovesTheFolder) {
    dng_ = [](const DngExportContext& c) {
        std::ofstream(fs::path(c.outputDir) / "frame_00000000.DNG") << "dng";
        DngExportResult r;
        r.expectedFrames = 100;
        r.framesWritten = 90;
        r.failed = true;
        r.error = "DNG write failed: boom";
        return r;
    };
    runJobs({job(0, 0, 99)});
    EXPECT_EQ(recorder_->sequence(),
              (std::vector<std::string>{"target:0", "error:0", "all:0", "save", "done:0", "finished"}));
    const auto all = recorder_->all();
    EXPECT_EQ(all[1].text, "DNG write failed: boom");
    // A lone job that failed brings the run to 99, not 100, and its own percentage stops at 99
    // too. The frame text counts what was written on both sides, 90/90, not the 100 frames
    // expected.
    EXPECT_EQ(all[2].value, 99);
    EXPECT_EQ(all[3].text, "90/90");
    EXPECT_EQ(all[3].value, 99);
    EXPECT_EQ(all[4].value, 0);
    // The job's folder goes together with the frame already written into it.
    EXPECT_FALSE(fs::exists(dngContexts_[0].outputDir));
}

TEST_F(ExportManagerTest, ShortOutputWithoutTextIsIncomplete) {
    qvxc_ = [](const QvxcExportContext& c) {
        std::ofstream(c.target) << "clip";
        // No failure flag, no text and no frames. The manager has to see for itself that 0 of 10
        // frames is short, and it supplies its own wording.
        return QvxcExportResult{};
    };
    runJobs({job(6)});
    const auto errs = errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].text, "Export failed or incomplete");
    EXPECT_EQ(recorder_->ofKinds({"save"}).back().text, "0/10");
    // The exporter returned normally, so the file under the final name counts as this job's output
    // and is removed. After a throw or a cancel such a file is left in place.
    EXPECT_FALSE(fs::exists(qvxcContexts_[0].target));
    EXPECT_EQ(recorder_->ofKinds({"done"}).back().value, 0);
}

TEST_F(ExportManagerTest, FullDiskMarkerCancelsTheRest) {
    struct Case {
        int format;
        std::string error;
        std::string shown;
    };
    // The marker may stand anywhere in the text and is taken out. What follows from a capital
    // "Need" is cut as well, while the lower-case "need 2.00 GB" in the first row stays.
    const Case cases[] = {
        {0, "[FATAL_DISK] Not enough free space: need 2.00 GB, available 0.50 GB. Need more room",
         "Not enough free space: need 2.00 GB, available 0.50 GB."},
        {1, "Encoder error: [FATAL_DISK] disk full Need 3 GB", "Encoder error: disk full"},
        // The trimmed clip stops the run too.
        {6, "[FATAL_DISK] Export stopped: the disk is full", "Export stopped: the disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        recorder_->reset();
        auto fail = [&c](auto result) {
            result.failed = true;
            result.error = c.error;
            return result;
        };
        dng_ = [&](const DngExportContext&) { return fail(DngExportResult{}); };
        video_ = [&](const VideoExportContext& ctx, const FileProgressCallback&, const OverallProgressCallback&) {
            VideoExportResult r;
            // The path reported is the expected one, so the error text is the only thing wrong
            // with this job.
            r.outputPath = ctx.finalVideoPath;
            return fail(r);
        };
        qvxc_ = [&](const QvxcExportContext&) { return fail(QvxcExportResult{}); };
        runJobs({job(c.format), job(0), job(1)});
        // Jobs 1 and 2 send no signal, not even done. A caller that counts completions would wait
        // for ever, so the finished signal is the one to wait for.
        EXPECT_EQ(recorder_->sequence(),
                  (std::vector<std::string>{"target:0", "error:0", "all:0", "save", "done:0", "finished"}));
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_EQ(errors()[0].text, c.shown);
    }
}

TEST_F(ExportManagerTest, UserCancelEndsTheRunQuietly) {
    video_ = [this](const VideoExportContext& c, const FileProgressCallback&, const OverallProgressCallback&) {
        // Like the real exporters: the partial file under a temporary name, removed on cancel.
        const std::string partial = c.finalVideoPath + ".part-0123456789abcdef";
        std::ofstream(partial) << "partial";
        // Called on the worker itself, from inside the exporter, so cancel must not wait for the
        // worker to end.
        manager_->cancel();
        fs::remove(partial);
        VideoExportResult r;
        r.outputPath = c.finalVideoPath;
        r.cancelled = true;
        return r;
    };
    runJobs({job(1), job(1)});
    // A cancelled job sends no error, but still its percentage, save and done. The second job
    // leaves no trace.
    EXPECT_EQ(recorder_->sequence(), (std::vector<std::string>{"target:0", "all:0", "save", "done:0", "finished"}));
    EXPECT_FALSE(fs::exists(videoContexts_[0].finalVideoPath));
    EXPECT_EQ(videoContexts_.size(), 1u);
}

// A cancel that comes once the job's output is whole lets that output be finished and says
// which job it was; the jobs after it are not run. One that comes before cancels the job. Both
// orders are decided under one lock, so the one who cancels always knows.
TEST_F(ExportManagerTest, CancelTellsWhetherTheOutputInHandWasWhole) {
    for (const bool wholeFirst : {true, false}) {
        SCOPED_TRACE(wholeFirst ? "whole, then cancel" : "cancel, then whole");
        recorder_->reset();
        // The number of contexts is checked in each round, so the first round's entry must not
        // count in the second.
        qvxcContexts_.clear();
        // Neither answer cancelRun gives here is -2: it returns 0, the index of the job whose
        // output was whole, or -1 for none. A value left at -2 would mean that the fake never ran.
        int told = -2;
        bool committed = false;
        qvxc_ = [&](const QvxcExportContext& c) {
            QvxcExportResult r;
            // Committing succeeds only if no cancel came before it. Once it has returned true, the
            // exporter may finish the output although the run is being cancelled.
            if (wholeFirst) committed = CommitWholeOutput(c);
            told = manager_->cancelRun();
            if (!wholeFirst) committed = CommitWholeOutput(c);
            if (committed) {
                std::ofstream(c.target) << "whole";
                // Ten frames match the range 0-9; fewer would make the finished output count as
                // incomplete.
                r.framesWritten = 10;
            } else {
                r.cancelled = true;
            }
            return r;
        };
        runJobs({job(6), job(6)});
        EXPECT_EQ(committed, wholeFirst);
        EXPECT_EQ(told, wholeFirst ? 0 : -1);
        EXPECT_EQ(qvxcContexts_.size(), 1u) << "the job after a cancel ran";
        const auto done = recorder_->ofKinds({"done"});
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].value, wholeFirst ? 1 : 0);
        EXPECT_EQ(fs::exists(qvxcContexts_[0].target), wholeFirst);
        fs::remove(qvxcContexts_[0].target);
    }
}

TEST_F(ExportManagerTest, PathMismatchAndExceptionsFailOnlyTheirJob) {
    int calls = 0;
    video_ = [&calls](const VideoExportContext& c, const FileProgressCallback&, const OverallProgressCallback&) {
        ++calls;
        // The exception's own text is not shown to the user. The job gets the general message, and
        // the run goes on to the next job.
        if (calls == 1) throw std::runtime_error("exporter blew up");
        std::ofstream(c.finalVideoPath) << "video";
        VideoExportResult r;
        // The frames are complete and the file exists, yet the job fails because the path reported
        // is not the one it was given. The file under the planned name is removed.
        r.outputPath = c.finalVideoPath + ".other";
        r.expectedFrames = r.decodedFrames = c.plannedFrames;
        return r;
    };
    runJobs({job(1), job(1), job(0)});
    const auto errs = errors();
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_EQ(errs[0].index, 0);
    EXPECT_EQ(errs[0].text, "Export failed (check logs)");
    EXPECT_EQ(errs[1].index, 1);
    EXPECT_EQ(errs[1].text, "Export output path mismatch; refusing to mark output complete.");
    for (const auto& c : videoContexts_) EXPECT_FALSE(fs::exists(c.finalVideoPath));
    const auto done = recorder_->ofKinds({"done"});
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].value, 0);
    EXPECT_EQ(done[1].value, 0);
    EXPECT_EQ(done[2].value, 1);
}

// Exporters write under temporary names and clean up after themselves; a file that turns up
// under a failed job's final name was made by someone else and is left alone.
TEST_F(ExportManagerTest, AFileUnderTheNameOfAFailedJobIsNotItsToDelete) {
    enum class Ending { Throws, FailsWithText, Cancelled };
    struct Case {
        const char* name;
        int format;
        Ending ending;
    } cases[] = {{"video throws", 1, Ending::Throws},
                 {"video fails", 1, Ending::FailsWithText},
                 {"video cancelled", 1, Ending::Cancelled},
                 {"trimmed clip throws", 6, Ending::Throws},
                 {"trimmed clip cancelled", 6, Ending::Cancelled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->reset();
        std::string target;
        auto end = [&](const std::string& finalName, auto result) {
            // Noted before the throw below, so the test still knows where to look when the
            // exporter never returns a result.
            target = finalName;
            std::ofstream(finalName) << "someone else's";
            if (c.ending == Ending::Throws) throw std::runtime_error("exporter blew up");
            if (c.ending == Ending::Cancelled) {
                manager_->cancel();
                result.cancelled = true;
            } else {
                result.failed = true;
                result.error = "write failed";
            }
            return result;
        };
        video_ = [&](const VideoExportContext& ctx, const FileProgressCallback&, const OverallProgressCallback&) {
            VideoExportResult r;
            r.outputPath = ctx.finalVideoPath;
            return end(ctx.finalVideoPath, r);
        };
        qvxc_ = [&](const QvxcExportContext& ctx) { return end(ctx.target, QvxcExportResult{}); };
        runJobs({job(c.format)});
        ASSERT_FALSE(target.empty());
        // Comparing the content also catches a file that was deleted and written anew, which a
        // check for existence would miss.
        EXPECT_EQ(quorvex::test::readFileBytes(target), "someone else's");
        EXPECT_EQ(recorder_->ofKinds({"done"}).back().value, 0);
        // Each case starts without the file the last one left behind.
        fs::remove(target);
    }
}

TEST_F(ExportManagerTest, WeightsAndRunProgress) {
    ExportItem fast = job(1, 0, 99);
    fast.uiParams.playbackSpeedFactor = 3.0f;  // weight 34
    ExportItem dng = job(0, 0, 9);              // weight 10
    runJobs({fast, dng});
    ASSERT_EQ(videoContexts_.size(), 1u);
    // 100 source frames at three times the speed give 33.3, rounded up to 34 frames to write. The
    // frameCount stays at the 100 frames to read.
    EXPECT_EQ(videoContexts_[0].plannedFrames, 34u);
    EXPECT_EQ(videoContexts_[0].frameCount, 100u);
    const auto all = recorder_->ofKinds({"all"});
    ASSERT_EQ(all.size(), 2u);
    // Jobs weigh in by planned frames: 34 of 44 is 77 % after the first job, where counting jobs
    // would give 50 %.
    EXPECT_EQ(all[0].value, 34 * 100 / 44);
    EXPECT_EQ(all[1].value, 100);
    EXPECT_EQ(recorder_->ofKinds({"save"})[0].text, "34/34");
}

TEST_F(ExportManagerTest, NormalisationOfJobs) {
    ExportItem dng = job(0, 0, 99);
    dng.uiParams.playbackSpeedFactor = 2.0f;
    dng.uiParams.fFPS = 50.0f;
    dng.uiParams.playbackOrder = 1;
    dng.outputWidth = 1920;
    dng.outputHeight = 1080;
    const ExportItem n = ExportManager::NormalizeExportItem(dng);
    // For DNG the speed, frame rate, playback order and output size are all put back to neutral
    // values, so the 100 planned frames are simply the source frames.
    EXPECT_FLOAT_EQ(n.uiParams.playbackSpeedFactor, 1.0f);
    EXPECT_FLOAT_EQ(n.uiParams.fFPS, 0.0f);
    EXPECT_EQ(n.uiParams.playbackOrder, 0);
    EXPECT_EQ(n.outputWidth, 0);
    EXPECT_EQ(n.outputHeight, 0);
    EXPECT_EQ(n.plannedFrames, 100u);
    // A format index outside the table gets its speed reset too, as DNG does, instead of being
    // read as a video format.
    dng.formatIndex = 99;
    EXPECT_FLOAT_EQ(ExportManager::NormalizeExportItem(dng).uiParams.playbackSpeedFactor, 1.0f);
    ExportItem video = job(1, 0, 99);
    video.uiParams.playbackSpeedFactor = 2.0f;
    EXPECT_EQ(ExportManager::NormalizeExportItem(video).plannedFrames, 50u);
    // A planned count that is already set is kept. Without one, 100 frames at double speed give
    // 50.
    video.plannedFrames = 7;
    EXPECT_EQ(ExportManager::NormalizeExportItem(video).plannedFrames, 7u);
    // An end before the start holds no frames, yet the plan is still 1, so a job never weighs
    // nothing.
    ExportItem none = job(0, 0, -1);
    EXPECT_EQ(ExportManager::NormalizeExportItem(none).plannedFrames, 1u);
}

TEST_F(ExportManagerTest, PauseBetweenJobsIsNotCountedAsElapsed) {
    std::atomic<bool> firstDone{false};
    video_ = [&](const VideoExportContext& c, const FileProgressCallback&, const OverallProgressCallback&) {
        // Pausing from inside the first job makes the moment certain. The job itself still runs to
        // its end, since the pause takes hold before the next one. The exchange keeps the second
        // job from pausing again.
        if (!firstDone.exchange(true)) manager_->startPause();  // pause after this job
        std::ofstream(c.finalVideoPath) << "video";
        VideoExportResult r;
        r.outputPath = c.finalVideoPath;
        r.expectedFrames = r.decodedFrames = c.plannedFrames;
        return r;
    };
    manager_->SetExportItems({job(1), job(1)});
    manager_->startPause();
    while (!firstDone.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Longer than one second, so a pause that was counted would show in whole seconds of elapsed
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_TRUE(manager_->isPaused());
    EXPECT_EQ(videoContexts_.size(), 1u);  // held before the second job
    manager_->startPause();                // resume
    ASSERT_TRUE(recorder_->waitFinished());
    manager_->joinWorkerIfNeeded();
    ASSERT_EQ(videoContexts_.size(), 2u);
    const auto all = recorder_->ofKinds({"all"});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].elapsed, 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(ExportManagerTest, PauseResumePauseThenCancel) {
    std::atomic<bool> release{false};
    video_ = [&](const VideoExportContext& c, const FileProgressCallback&, const OverallProgressCallback&) {
        while (!release.load() && !c.cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        VideoExportResult r;
        r.outputPath = c.finalVideoPath;
        r.cancelled = c.cancel->load();
        return r;
    };
    manager_->SetExportItems({job(1), job(1)});
    // One call does three things depending on the state: it starts an idle manager, pauses a
    // running one and resumes a paused one. The four calls here are start, pause, resume and
    // pause.
    manager_->startPause();
    manager_->startPause();
    EXPECT_TRUE(manager_->isPaused());
    manager_->startPause();
    EXPECT_FALSE(manager_->isPaused());
    manager_->startPause();
    EXPECT_TRUE(manager_->isPaused());
    manager_->cancel();
    // Cancelling ends the pause at once. A worker held between jobs would otherwise never wake to
    // send its finished signal.
    EXPECT_FALSE(manager_->isPaused());
    ASSERT_TRUE(recorder_->waitFinished());
    manager_->joinWorkerIfNeeded();
    EXPECT_EQ(recorder_->sequence().back(), "finished");
    EXPECT_TRUE(errors().empty());
    // The first pause may come before or after the worker has picked up the first job, so either
    // no job or one may have reached the exporter.
    EXPECT_LE(videoContexts_.size(), 1u);
}

// Cancel, then Start at once while the cancelled job is still busy: the caller (the GUI thread)
// does not wait for the old worker, the old run stops at its next check, the new run exports
// every job once, and the old run's end does not end the new one.
TEST_F(ExportManagerTest, StartRightAfterCancelExportsOnceWithoutWaiting) {
    // Atomic, because the cancelled worker and the new one can both be inside this fake at the
    // same time.
    std::atomic<int> calls{0};
    std::atomic<bool> firstCallMayCheck{false};
    std::atomic<int> exported{0};
    video_ = [&](const VideoExportContext& c, const FileProgressCallback&, const OverallProgressCallback&) {
        VideoExportResult r;
        r.outputPath = c.finalVideoPath;
        // The first job is slow: it looks at its cancel flag only when the test lets it.
        if (calls.fetch_add(1) == 0) {
            while (!firstCallMayCheck.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The old job looks here only after the new run has been started and must still find
        // itself cancelled. A restart that cleared a shared flag would let it export, and the
        // counts below would be too high.
        if (c.cancel->load()) {
            r.cancelled = true;
            return r;
        }
        std::ofstream(c.finalVideoPath) << "video";
        r.expectedFrames = r.decodedFrames = c.plannedFrames;
        ++exported;
        return r;
    };
    manager_->SetExportItems({job(1), job(1)});
    manager_->startPause();
    while (calls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    // Should Start wait for the old worker, this lets the first job go after a while, so that
    // the test ends (and fails) instead of hanging.
    std::atomic<bool> letGoByWatchdog{false};
    // Gives up after 500 waits of 10 ms, about 5 s.
    std::thread watchdog([&] {
        for (int i = 0; i < 500 && !firstCallMayCheck.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The exchange tells who let the job go: false means that the test had not done so yet, so
        // Start was still blocking.
        if (!firstCallMayCheck.exchange(true)) letGoByWatchdog = true;
    });
    manager_->cancel();
    manager_->startPause();
    EXPECT_FALSE(letGoByWatchdog.load()) << "Start waited for the cancelled worker";
    EXPECT_TRUE(manager_->isRunning());
    firstCallMayCheck = true;
    // Joined before the locals it refers to go out of scope; an unjoined std::thread would also
    // end the program.
    watchdog.join();

    // Each run sends its own finished signal, the cancelled one too. Waiting for the first alone
    // could return while the new run is still exporting.
    ASSERT_TRUE(recorder_->waitFinishedRuns(2));
    manager_->joinWorkerIfNeeded();
    EXPECT_FALSE(manager_->isRunning());
    EXPECT_EQ(exported.load(), 2);  // each job once, by the new run
    EXPECT_EQ(calls.load(), 3);     // the cancelled job, then both jobs of the new run
    const auto done = recorder_->ofKinds({"done"});
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].value, 0);  // the cancelled job
    EXPECT_EQ(done[1].value, 1);
    EXPECT_EQ(done[2].value, 1);
    EXPECT_TRUE(errors().empty());
}

TEST_F(ExportManagerTest, ReserveChecksRefuseJobsOnASmallVolume) {
    const fs::path small = dir_ / "small";
    SmallVolume volume(small, "size=4m");
    // Mounting needs rights that many machines do not give, so the test is skipped there instead
    // of failing.
    if (!volume.mounted()) GTEST_SKIP() << "mounting a 4 MB tmpfs is not allowed here";
    ExportItem dng = job(0);
    dng.outputDir = small.string();
    ExportItem video = job(1);
    video.outputDir = small.string();
    // Copied after the output folder was set. The two DNG jobs differ only in whether the source
    // size is known, and both must be refused for lack of space.
    ExportItem dngKnownSize = dng;
    dngKnownSize.sourceWidth = 64;
    dngKnownSize.sourceHeight = 32;
    runJobs({dng, video, dngKnownSize});
    const auto errs = errors();
    ASSERT_EQ(errs.size(), 3u);
    // Only the start is compared, because the amount needed is an estimate. The video message is
    // compared whole, since both its figures are fixed: the 4 MB volume and the 1 GB reserve.
    EXPECT_EQ(errs[0].text.rfind("Not enough free space: need ", 0), 0u) << errs[0].text;
    EXPECT_EQ(errs[1].text,
              "Not enough free disk space to continue safely: available 4.00 MB, required reserve 1.00 GB.");
    EXPECT_EQ(errs[2].text.rfind("Not enough free space: need ", 0), 0u) << errs[2].text;
    EXPECT_TRUE(fs::is_empty(small));  // no DNG folder was made
    EXPECT_TRUE(dngContexts_.empty());
    EXPECT_TRUE(videoContexts_.empty());
}

TEST_F(ExportManagerTest, FailedWriteProbeFailsEveryJobOfThatRoot) {
    const fs::path readOnly = dir_ / "ro";
    // 2 GB is above the 1 GB reserve, so the jobs get past the space check and fail only at the
    // write probe.
    SmallVolume volume(readOnly, "size=2g");
    if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    // Made read-only after mounting: the space still shows as free, but no file can be created.
    ASSERT_EQ(::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=2g"), 0);
    std::vector<ExportItem> jobs(3, job(1));
    for (auto& j : jobs) j.outputDir = readOnly.string();
    runJobs(jobs);
    const auto seq = recorder_->sequence();
    // The target is announced before the probe, unlike for refused jobs, which go straight to the
    // error.
    EXPECT_EQ(std::vector<std::string>(seq.begin(), seq.begin() + 2),
              (std::vector<std::string>{"target:0", "error:0"}));
    const auto errs = errors();
    ASSERT_EQ(errs.size(), 3u);
    EXPECT_FALSE(errs[0].text.empty());
    EXPECT_EQ(errs[1].text, errs[0].text);
    EXPECT_EQ(errs[2].text, errs[0].text);
    EXPECT_EQ(recorder_->ofKinds({"target"}).size(), 3u);
    EXPECT_TRUE(videoContexts_.empty());
}

TEST_F(ExportManagerTest, DeleteWhenFinished) {
    // Never started: deleted at once.
    QPointer<ExportManager> idle = new ExportManager(nullptr);
    idle->deleteWhenFinished(false);
    EXPECT_TRUE(idle.isNull());

    // Running: cancelled, joined by the reaper, deleted through the event loop.
    auto* running = startRunUntilCancelled();
    SignalRecorder recorder(*running);
    QPointer<ExportManager> watched = running;
    running->deleteWhenFinished();
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!watched.isNull() && Clock::now() < deadline) {
        // No event loop is running in a test, so events have to be handled by hand until the
        // deletion arrives. The deadline turns a manager that is never deleted into a failure.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(watched.isNull());
    // The recorder outlives the manager here, and the run still sent its finished signal before
    // the manager went.
    EXPECT_EQ(recorder.sequence().back(), "finished");
}

// A manager let go while its run still works, then the process exits: exit waits until the run
// has stopped, so the export thread never works on while exit destroys the statics it uses.
TEST_F(ExportManagerTest, ExitWaitsForARunLetGoWhileItWorks) {
    // A fresh process: a forked one would inherit the logger's thread pool without its thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child has to exit with 0 and have written "run ended" to standard error. That text comes
    // only 300 ms after the cancel, so it is missing if exit does not wait for the run.
    EXPECT_EXIT(
        {
            // Winding down takes a while, as closing an encoder does.
            ExportManager* running = startRunUntilCancelled([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::fprintf(stderr, "run ended\n");
                // Flushed at once, so the text reaches the parent before the process goes away.
                std::fflush(stderr);
            });
            running->deleteWhenFinished();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "run ended");
}

}  // namespace

int main(int argc, char** argv) {
    // The tests need their own main for this object: deleting a manager that is still running goes
    // through Qt's event handling, which needs an application object that lives as long as the
    // tests.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
