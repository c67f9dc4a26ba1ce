// A volume that runs full while a job writes: the export manager with its real exporters on a
// tmpfs the test mounts. The volume starts just above the 1 GiB reserve the run demands and is
// filled to a few kilobytes once the job has started writing. Every full disk stops the rest of
// the queue and says so without the internal marker that stops it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "app/manager/export_manager.h"
#include "core/gpu/egl_offscreen_context.h"
#include "tests/app/manager/manager_test_support.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quorvex::test::SignalRecorder;

class FullDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        volume_ = dir_ / "volume";
        fs::create_directories(volume_);
        if (::geteuid() != 0 || ::mount("tmpfs", volume_.c_str(), "tmpfs", 0, "size=1100m") != 0) {
            GTEST_SKIP() << "mounting a tmpfs is not allowed here";
        }
        mounted_ = true;
        clip_ = dir_ / "A001_C001.qvxc";
        quorvex::test::writeSyntheticClip(clip_, 256, 128, 24);
    }
    void TearDown() override {
        if (mounted_) ::umount2(volume_.c_str(), MNT_DETACH);
    }

    ExportItem job(int format) {
        ExportItem item;
        item.filePath = clip_.string();
        item.fileName = "A001_C001.qvxc";
        item.formatIndex = format;
        item.range = {0, 23};
        item.rangeInitialized = true;
        item.frameCount = 24;
        item.outputDir = volume_.string();
        item.uiParams.fFPS = 24.0f;
        return item;
    }

    // Leaves about `left` bytes free on the volume.
    void fillVolume(uint64_t left) {
        struct statvfs st {};
        ASSERT_EQ(::statvfs(volume_.c_str(), &st), 0);
        const uint64_t available = uint64_t(st.f_bavail) * st.f_frsize;
        const int fd = ::open((volume_ / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(available - left)), 0);
        ::close(fd);
    }

    // Runs the jobs; the volume is filled at the first progress report of the first job.
    std::unique_ptr<SignalRecorder> run(const std::vector<ExportItem>& jobs) {
        ExportManager manager(nullptr);
        auto recorder = std::make_unique<SignalRecorder>(manager);
        bool filled = false;
        QObject::connect(
            &manager, &ExportManager::SendSaveSig, &manager,
            [&](int, QString, int, int) {
                if (!filled) {
                    filled = true;
                    fillVolume(32 * 1024);
                }
            },
            Qt::DirectConnection);
        manager.SetExportItems(jobs);
        manager.startPause();
        EXPECT_TRUE(recorder->waitFinished());
        manager.joinWorkerIfNeeded();
        return recorder;
    }

    // Only the filler is left on the volume.
    void expectOnlyFiller() {
        for (const auto& entry : fs::directory_iterator(volume_)) {
            EXPECT_EQ(entry.path().filename(), "filler") << entry.path();
        }
    }

    quorvex::test::TempDir dir_;
    fs::path volume_, clip_;
    bool mounted_ = false;
};

TEST_F(FullDiskTest, TrimmedClipCopyStopsTheQueue) {
    const auto recorder = run({job(6), job(6), job(0)});
    std::vector<std::string> outcome;
    for (const auto& word : recorder->sequence()) {
        if (word != "save" && word.rfind("all:", 0) != 0) outcome.push_back(word);
    }
    EXPECT_EQ(outcome, (std::vector<std::string>{"target:0", "error:0", "done:0", "finished"}));
    const auto errors = recorder->ofKinds({"error"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text.rfind("Export stopped: the disk is full", 0), 0u) << errors[0].text;
    EXPECT_NE(errors[0].text.find("No space left on device"), std::string::npos) << errors[0].text;
    expectOnlyFiller();
}

// The message says what ran full, without the marker that stops the queue.
TEST_F(FullDiskTest, DngWriteStopsTheQueueAndShowsNoMarker) {
    const auto recorder = run({job(0), job(6)});
    const auto errors = recorder->ofKinds({"error"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].index, 0);
    const std::string& text = errors[0].text;
    EXPECT_EQ(text.find("[FATAL_DISK]"), std::string::npos) << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    const auto done = recorder->ofKinds({"done"});
    ASSERT_EQ(done.size(), 1u);  // the trimmed clip never started
    EXPECT_EQ(done[0].value, 0);
    expectOnlyFiller();
}

TEST_F(FullDiskTest, VideoWriteStopsTheQueue) {
    if (!quorvex::core::EglOffscreenContext::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display";
    const auto recorder = run({job(3), job(6)});
    const auto errors = recorder->ofKinds({"error"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].index, 0);
    const std::string& text = errors[0].text;
    EXPECT_TRUE(text.rfind("Export stopped: the disk is full", 0) == 0 ||
                text.rfind("Export stopped: need about", 0) == 0)
        << text;
    const auto done = recorder->ofKinds({"done"});
    ASSERT_EQ(done.size(), 1u);  // the trimmed clip never started
    EXPECT_EQ(done[0].value, 0);
    EXPECT_EQ(recorder->ofKinds({"target"}).size(), 1u);
    expectOnlyFiller();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
