// The export dialog driving its own manager: start, pause and resume, cancel and close, with
// stand-in exporters that hold a job until they are let go or cancelled.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/manager/exporter_set.h"
#include "app/ui/dialogs/export_dialog.h"
#include "tests/app/ui/export_dialog_test_support.h"
#include "tests/app/ui/modal_box_watcher.h"
#include "tests/app/ui/modal_test_support.h"
#include "tests/support/temp_dir.h"

using quorvex::test::managerOf;
using quorvex::test::primaryButton;
using quorvex::test::rowChip;
using quorvex::test::rowState;
using quorvex::test::secondaryButton;
using quorvex::test::shownText;
using ViewState = ExportDialog::ViewState;

namespace {

namespace fs = std::filesystem;

// DNG jobs that report some progress and then hold until released or, when they honour it,
// cancelled.
class HeldJobs {
public:
    explicit HeldJobs(bool honourCancel) : honourCancel_(honourCancel) {}
    // The worker may still be inside a job: it is let go and waited for.
    ~HeldJobs() {
        release();
        while (inside_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    quorvex::app::ExporterSet exporters() {
        quorvex::app::ExporterSet set;
        set.dng = [this](const quorvex::app::DngExportContext& context, int fileIndex,
                         const quorvex::app::FileProgressCallback& progress,
                         const quorvex::app::OverallProgressCallback& overall, uint64_t, uint64_t,
                         std::chrono::steady_clock::time_point) {
            ++inside_;
            struct Leave {
                std::atomic<int>& count;
                ~Leave() { --count; }
            } leave{inside_};
            progress(20, "1/5", 1, 4);
            overall(10, fileIndex, 1, 9);
            started_ = true;
            quorvex::app::DngExportResult result;
            while (!released_) {
                if (honourCancel_ && quorvex::app::IsFlagSet(context.cancel)) {
                    result.cancelled = true;
                    return result;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            result.framesWritten = result.expectedFrames = context.frameCount;
            return result;
        };
        return set;
    }
    bool started() const { return started_; }
    // A job is being run (held) right now.
    bool inside() const { return inside_ > 0; }
    void release() { released_ = true; }

private:
    bool honourCancel_;
    std::atomic<bool> started_{false};
    std::atomic<bool> released_{false};
    std::atomic<int> inside_{0};
};

class ExportDialogRun : public ::testing::Test {
protected:
    void SetUp() override {
        clip_ = dir_ / "A001_C001.qvxc";
        std::ofstream(clip_, std::ios::binary) << std::string(4096 + 1000, '\x01');
        window_.resize(1300, 900);
        window_.show();
    }

    std::vector<ExportItem> items(int count) const {
        std::vector<ExportItem> jobs;
        for (int i = 0; i < count; ++i) {
            ExportItem item = quorvex::test::exportItem("A001_C001.qvxc", 0, dir_.path().string());
            item.filePath = clip_.string();
            item.range = {0, 4};
            item.rangeInitialized = true;
            item.frameCount = 10;
            jobs.push_back(item);
        }
        return jobs;
    }

    // A dialog hands its manager over to delete itself once the worker ends; the test waits for
    // that, so no worker outlives the test and the program never exits under a running thread.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager_.isNull(); }, 10000));
    }
    ExportManager* manage(ExportDialog& dialog) {
        manager_ = managerOf(dialog);
        return manager_;
    }

    // Starts the run and waits until the first job holds.
    void start(ExportDialog& dialog, HeldJobs& jobs) {
        primaryButton(dialog)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.started(); }, 10000));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return rowState(dialog, 0) == QLatin1String("running"); }, 5000));
    }

    quorvex::test::TempDir dir_;
    fs::path clip_;
    QWidget window_;
    QPointer<ExportManager> manager_;
};

TEST_F(ExportDialogRun, PauseResumeAndCancelClosingOnTheFinishSignal) {
    HeldJobs jobs(true);
    ExportDialog dialog(&window_, nullptr, false);
    manage(dialog)->setExporters(jobs.exporters());
    dialog.StartExportWithItems(items(3), QString(), false, -1);

    const int result = quorvex::test::execThen(dialog, [&](QDialog&) {
        start(dialog, jobs);
        EXPECT_EQ(dialog.property("exportState").toString(), QStringLiteral("running"));
        EXPECT_EQ(shownText(primaryButton(dialog)), QStringLiteral("Pause"));

        primaryButton(dialog)->click();
        EXPECT_TRUE(managerOf(dialog)->isPaused());
        EXPECT_EQ(dialog.currentViewState(), ViewState::Paused);
        EXPECT_EQ(shownText(primaryButton(dialog)), QStringLiteral("Resume"));
        primaryButton(dialog)->click();
        EXPECT_FALSE(managerOf(dialog)->isPaused());
        EXPECT_EQ(dialog.currentViewState(), ViewState::Running);

        // Escape does not end a running export.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());

        secondaryButton(dialog)->click();
        EXPECT_EQ(secondaryButton(dialog)->text(),
                  quorvex::test::kEmSpace + QStringLiteral("Cancelling..."));
        EXPECT_FALSE(secondaryButton(dialog)->isEnabled());
        EXPECT_FALSE(primaryButton(dialog)->isEnabled());
        EXPECT_EQ(dialog.property("exportState").toString(), QStringLiteral("cancelling"));
        for (int row : {1, 2}) {
            EXPECT_EQ(rowChip(dialog, row)->text(), QStringLiteral("Cancelled"));
            EXPECT_EQ(rowState(dialog, row), QStringLiteral("cancelled"));
        }
    });
    // Closed by the manager's finish, long before the safety timeout.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(managerOf(dialog)->isRunning());
}

TEST_F(ExportDialogRun, CancelWithoutAFinishSignalClosesAfterTheSafetyTimeout) {
    HeldJobs jobs(false);
    ExportDialog dialog(&window_, nullptr, false);
    dialog.setCancelSafetyTimeoutForTesting(300);
    manage(dialog)->setExporters(jobs.exporters());
    dialog.StartExportWithItems(items(1), QString(), false, -1);
    const auto begun = std::chrono::steady_clock::now();
    quorvex::test::execThen(dialog, [&](QDialog&) {
        start(dialog, jobs);
        secondaryButton(dialog)->click();
        EXPECT_EQ(dialog.currentViewState(), ViewState::Cancelling);
    });
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    jobs.release();
}

// Closed from outside while its run goes on (the main window closing, the application quitting):
// the run is cancelled as Cancel cancels it, and close() returns only once the run has ended.
TEST_F(ExportDialogRun, AnOutsideCloseDuringARunEndsTheRunBeforeTheDialogGoes) {
    HeldJobs jobs(true);
    ExportDialog dialog(&window_, nullptr, false);
    manage(dialog)->setExporters(jobs.exporters());
    dialog.StartExportWithItems(items(2), QString(), true, -1);
    bool closed = false;
    bool jobHeldAfterClose = true;
    quorvex::test::execThen(dialog, [&](QDialog&) {
        start(dialog, jobs);
        closed = dialog.close();
        jobHeldAfterClose = jobs.inside();
    });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(jobHeldAfterClose);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rowState(dialog, 1), QStringLiteral("cancelled"));
}

// A run that does not end when cancelled keeps such a close waiting no longer than the safety
// timeout.
TEST_F(ExportDialogRun, AnOutsideCloseWaitsForARunThatDoesNotEndOnlyUntilTheSafetyTimeout) {
    HeldJobs jobs(false);
    ExportDialog dialog(&window_, nullptr, false);
    dialog.setCancelSafetyTimeoutForTesting(300);
    manage(dialog)->setExporters(jobs.exporters());
    dialog.StartExportWithItems(items(1), QString(), false, -1);
    bool closed = false;
    std::chrono::steady_clock::duration waited{};
    quorvex::test::execThen(dialog, [&](QDialog&) {
        start(dialog, jobs);
        const auto begun = std::chrono::steady_clock::now();
        closed = dialog.close();
        waited = std::chrono::steady_clock::now() - begun;
    });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(5));
    jobs.release();
}

TEST_F(ExportDialogRun, CloseEndsTheDialogWithoutCancellingTheRun) {
    HeldJobs jobs(true);
    ExportDialog dialog(&window_, nullptr, false);
    manage(dialog)->setExporters(jobs.exporters());
    dialog.StartExportWithItems(items(2), QString(), true, -1);
    quorvex::test::ModalBoxWatcher summary;
    quorvex::test::execThen(dialog, [&](QDialog&) {
        start(dialog, jobs);
        // A failure outside any item ends the batch's display while the worker still runs.
        emit managerOf(dialog)->SendExportError(-1, QStringLiteral("Worker stopped"));
        EXPECT_EQ(dialog.currentViewState(), ViewState::Failed);
        QTest::qWait(30);
        secondaryButton(dialog)->click();
    });
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(managerOf(dialog)->isRunning());
    jobs.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !managerOf(dialog)->isRunning(); }, 10000));
}

}  // namespace
