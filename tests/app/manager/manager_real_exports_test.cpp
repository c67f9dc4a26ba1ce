// One run of the export manager with its real exporters over a synthesised clip: a video file, a
// trimmed clip and a DNG sequence, each checked by reading it back; each job's last report gives
// the time spent on that job, its pauses left out.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/manager/export_manager.h"
#include "core/decoder/decoder_factory.h"
#include "core/gpu/egl_offscreen_context.h"
#include "tests/app/manager/job_times.h"
#include "tests/app/manager/manager_test_support.h"
#include "tests/core/encoder/video_readback.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Frames 2..6 of a 64 x 32 clip of 8 frames in the format of that row.
ExportItem clipJob(const fs::path& clip, int format) {
    ExportItem item;
    item.filePath = clip.string();
    item.fileName = "A001_C001.qvxc";
    item.formatIndex = format;
    item.range = {2, 6};
    item.rangeInitialized = true;
    item.frameCount = 8;
    item.sourceWidth = 64;
    item.sourceHeight = 32;
    item.uiParams.fFPS = 24.0f;
    return item;
}

// Runs the jobs to their end, exporting into out.
void runToEnd(ExportManager& manager, quorvex::test::SignalRecorder& recorder, const fs::path& out,
              const std::vector<ExportItem>& jobs) {
    manager.SetOutPath(QString::fromStdString(out.string()), false, 0);
    manager.SetExportItems(jobs);
    manager.startPause();
    const bool finished = recorder.waitFinished();
    if (!finished) manager.cancel();
    manager.joinWorkerIfNeeded();  // the recorder and the manager outlive the run, even a late one
    ASSERT_TRUE(finished);
}

// The umask of the process for as long as the object lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// The real exporters over an 8-frame 64 x 32 clip in a folder of the test's own; they need EGL.
class ManagerRealExports : public ::testing::Test {
protected:
    void SetUp() override {
        if (!quorvex::core::EglOffscreenContext::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display";
        planes_ = quorvex::test::writeSyntheticClip(clip_, 64, 32, 8);
        ASSERT_EQ(planes_.size(), 8u);
    }

    // A new, empty folder for a run's outputs.
    fs::path outputFolder(const std::string& name) const {
        const fs::path out = dir_ / name;
        fs::create_directories(out);
        return out;
    }

    quorvex::test::TempDir dir_;
    const fs::path clip_ = dir_ / "A001_C001.qvxc";
    std::vector<quorvex::core::SampleBuffer> planes_;  // the clip's frames as decoded
};

TEST_F(ManagerRealExports, VideoTrimmedClipAndDngSequence) {
    const fs::path out = outputFolder("out");

    auto job = [&](int format) { return clipJob(clip_, format); };
    ExportManager manager(nullptr);
    quorvex::test::SignalRecorder recorder(manager);
    runToEnd(manager, recorder, out, {job(1), job(6), job(0)});

    EXPECT_TRUE(recorder.ofKinds({"error"}).empty()) << recorder.ofKinds({"error"})[0].text;
    const auto done = recorder.ofKinds({"done"});
    ASSERT_EQ(done.size(), 3u);
    for (const auto& d : done) EXPECT_EQ(d.value, 1) << d.index;
    EXPECT_EQ(recorder.ofKinds({"all"}).back().value, 100);
    const auto targets = recorder.ofKinds({"target"});
    ASSERT_EQ(targets.size(), 3u);

    const auto info = quorvex::test::ReadVideoInfo(targets[0].text);
    ASSERT_TRUE(info.opened) << targets[0].text;
    EXPECT_EQ(info.packets, 5);
    EXPECT_EQ(info.width, 64);

    auto decoder = quorvex::core::CreateDecoderForSource(targets[1].text);
    ASSERT_TRUE(decoder && decoder->open(targets[1].text)) << targets[1].text;
    EXPECT_EQ(decoder->getFrameCount(), 5);
    quorvex::core::RawFrame frame;
    ASSERT_TRUE(decoder->decodeNextFrame(frame));
    EXPECT_EQ(*frame.data, planes_[2]);
    decoder->close();

    ASSERT_TRUE(fs::is_directory(targets[2].text));
    size_t dngFiles = 0;
    for (const auto& e : fs::directory_iterator(targets[2].text)) {
        if (e.path().extension() == ".DNG") ++dngFiles;
    }
    EXPECT_EQ(dngFiles, 5u);
}

// A file that takes an export's name while the export runs is neither replaced nor removed: the
// whole export takes the next free "_g<n>" name, which the job announces as its target, and
// leaves no temporary file behind.
TEST_F(ManagerRealExports, AFileThatTakesTheNameMeanwhileIsKept) {
    const fs::path out = outputFolder("out");
    ExportManager manager(nullptr);
    quorvex::test::SignalRecorder recorder(manager);
    std::vector<int> announced;  // worker thread only
    QObject::connect(
        &manager, &ExportManager::SendExportTarget, &manager,
        [&announced](int index, const QString& target) {
            // Someone else takes the name the job first announces.
            if (std::find(announced.begin(), announced.end(), index) != announced.end()) return;
            announced.push_back(index);
            std::ofstream(target.toStdString()) << "someone else's";
        },
        Qt::DirectConnection);
    runToEnd(manager, recorder, out, {clipJob(clip_, 1), clipJob(clip_, 6)});

    EXPECT_TRUE(recorder.ofKinds({"error"}).empty());
    for (const auto& done : recorder.ofKinds({"done"})) EXPECT_EQ(done.value, 1);
    const auto targets = recorder.ofKinds({"target"});
    ASSERT_EQ(targets.size(), 4u);
    for (size_t job = 0; job < 2; ++job) {
        const fs::path taken = targets[2 * job].text;
        const fs::path own = targets[2 * job + 1].text;
        EXPECT_EQ(quorvex::test::readFileBytes(taken), "someone else's") << taken;
        EXPECT_EQ(own.parent_path(), taken.parent_path());
        EXPECT_EQ(own.filename().string(), taken.stem().string() + "_g2" + taken.extension().string());
    }
    const quorvex::test::VideoInfo video = quorvex::test::ReadVideoInfo(targets[1].text);
    ASSERT_TRUE(video.opened);
    EXPECT_EQ(video.packets, 5);
    auto decoder = quorvex::core::CreateDecoderForSource(targets[3].text);
    ASSERT_TRUE(decoder && decoder->open(targets[3].text)) << targets[3].text;
    EXPECT_EQ(decoder->getFrameCount(), 5);
    decoder->close();
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        ++files;
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(files, 4u);
}

// Others may read an export as far as the user's umask lets them: files 0666, folders 0777, less
// the umask.
TEST_F(ManagerRealExports, OutputsAreCreatedWith0666LessTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const fs::path out = outputFolder("out" + std::to_string(mask));
        ScopedUmask umask(mask);
        ExportManager manager(nullptr);
        quorvex::test::SignalRecorder recorder(manager);
        runToEnd(manager, recorder, out, {clipJob(clip_, 1), clipJob(clip_, 6), clipJob(clip_, 0)});
        ASSERT_TRUE(recorder.ofKinds({"error"}).empty()) << recorder.ofKinds({"error"})[0].text;
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            struct stat info {};
            ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, (entry.is_directory() ? 0777u : 0666u) & ~mask)
                << entry.path();
            files += entry.is_regular_file();
        }
        EXPECT_EQ(files, 1u + 1u + 5u + 1u);  // video, clip, five frames and the manifest
    }
}

using Clock = std::chrono::steady_clock;
using quorvex::test::JobTimes;
using quorvex::test::secondsBetween;

// All 8 frames of the clip, into a DNG sequence.
ExportItem sequenceJob(const fs::path& clip) {
    ExportItem item = clipJob(clip, 0);
    item.range = {0, 7};
    return item;
}

// Three jobs of different lengths, the longest first (held as by a slow disk): each finished job's
// time is the time spent on it, not the run's time when it ended.
TEST_F(ManagerRealExports, EachFinishedJobsTimeIsItsOwn) {
    const fs::path out = outputFolder("out");
    ExportManager manager(nullptr);
    quorvex::test::SignalRecorder recorder(manager);
    JobTimes times(manager);
    times.hold(0, std::chrono::milliseconds(3000));
    times.hold(1, std::chrono::milliseconds(1200));
    const Clock::time_point start = Clock::now();
    runToEnd(manager, recorder, out, {sequenceJob(clip_), clipJob(clip_, 1), clipJob(clip_, 6)});
    ASSERT_TRUE(recorder.ofKinds({"error"}).empty()) << recorder.ofKinds({"error"})[0].text;
    ASSERT_EQ(recorder.ofKinds({"done"}).size(), 3u);

    Clock::time_point before = start;
    for (int job = 0; job < 3; ++job) {
        SCOPED_TRACE(job);
        const double span = secondsBetween(before, times.completed(job));
        EXPECT_LE(times.ownSeconds(job), span) << "the run's time, not the job's";
        before = times.completed(job);
    }
    // The held jobs count the time they were held; the short one is below the long one.
    EXPECT_GE(times.ownSeconds(0), 3);
    EXPECT_GE(times.ownSeconds(1), 1);
    EXPECT_LT(times.ownSeconds(2), times.ownSeconds(0));
    // The run's own time goes on counting every job.
    EXPECT_GE(recorder.ofKinds({"all"}).back().elapsed,
              times.ownSeconds(0) + times.ownSeconds(1) + times.ownSeconds(2));
}

// Paused between two jobs, and paused inside one: neither pause is in a job's time.
TEST_F(ManagerRealExports, PausesAreNotInAJobsTime) {
    constexpr auto kPause = std::chrono::milliseconds(2500);
    for (const bool between : {true, false}) {
        SCOPED_TRACE(between ? "between jobs" : "inside a job");
        const fs::path out = outputFolder(between ? "between" : "inside");
        ExportManager manager(nullptr);
        quorvex::test::SignalRecorder recorder(manager);
        JobTimes times(manager);
        times.hold(0, std::chrono::milliseconds(2500));
        // The job paused in: the second. Paused at the first job's completion it is held before
        // it starts; paused at its own first report, its exporter holds at its next frame.
        std::atomic<bool> paused{false};
        Clock::time_point pausedAt;  // written on the worker before `paused`
        const JobTimes::Hook pause = [&](int job) {
            if (job != (between ? 0 : 1)) return;
            manager.startPause();
            pausedAt = Clock::now();
            paused = true;
        };
        (between ? times.atCompletion : times.atFirstReport) = pause;

        manager.SetOutPath(QString::fromStdString(out.string()), false, 0);
        manager.SetExportItems({sequenceJob(clip_), sequenceJob(clip_)});
        manager.startPause();
        const Clock::time_point waitFrom = Clock::now();
        while (!paused && Clock::now() - waitFrom < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(paused.load());
        std::this_thread::sleep_for(kPause);  // the pause's length
        const Clock::time_point resumedAt = Clock::now();
        manager.startPause();
        const bool finished = recorder.waitFinished();
        if (!finished) manager.cancel();
        manager.joinWorkerIfNeeded();
        ASSERT_TRUE(finished);
        ASSERT_TRUE(recorder.ofKinds({"error"}).empty()) << recorder.ofKinds({"error"})[0].text;
        ASSERT_EQ(recorder.ofKinds({"done"}).size(), 2u);

        // Inside the job the pause lasted at least from the moment it was asked to the resume.
        const double pauseInside = between ? 0.0 : secondsBetween(pausedAt, resumedAt);
        const double span = secondsBetween(between ? resumedAt : times.completed(0), times.completed(1));
        EXPECT_LE(times.ownSeconds(1), span - pauseInside)
            << "the run's time or the pause is in the job's time";
        EXPECT_GE(times.ownSeconds(0), 2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
