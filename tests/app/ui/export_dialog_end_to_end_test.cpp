// A synthesised clip exported through the dialog by the real exporters, to an H.264 file and a
// CinemaDNG sequence, read back by ffprobe and LibRaw; each task of a batch, clicked once the run
// is over, shows the time spent on it.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/ui/dialogs/export_dialog.h"
#include "tests/app/dng/dng_read_back.h"
#include "tests/app/manager/job_times.h"
#include "tests/app/ui/export_dialog_test_support.h"
#include "tests/app/ui/modal_box_watcher.h"
#include "tests/app/ui/video_probe_test_support.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 32;
constexpr int kFrames = 4;

TEST(ExportDialogEndToEnd, ClipToMp4AndDngThroughTheRealExporters) {
    quorvex::test::TempDir dir;
    const auto clip = dir / "A001_C007.qvxc";
    ASSERT_FALSE(quorvex::test::writeSyntheticClip(clip, kWidth, kHeight, kFrames).empty());
    const QString root = QString::fromStdString((dir / "exports").string());
    QDir().mkpath(root);

    std::vector<ExportItem> items;
    for (const int format : {1, 0}) {  // H.264 (MP4), DNG sequence
        ExportItem item = quorvex::test::exportItem("A001_C007.qvxc", format, "");
        item.filePath = clip.string();
        item.id = format == 1 ? "queue-mp4" : "queue-dng";
        item.range = {0, kFrames - 1};
        item.rangeInitialized = true;
        item.frameCount = kFrames;
        item.sourceWidth = kWidth;
        item.sourceHeight = kHeight;
        item.uiParams.fFPS = 24.0f;
        items.push_back(item);
    }

    QWidget window;
    window.resize(1200, 860);
    window.show();
    ExportDialog dialog(&window, nullptr, false);
    QSignalSpy targets(quorvex::test::managerOf(dialog), &ExportManager::SendExportTarget);
    QSignalSpy removals(&dialog, &ExportDialog::RemoveQueueItemsRequested);
    dialog.StartExportWithItems(items, root, true, -1);
    quorvex::test::ModalBoxWatcher unexpectedBoxes;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    quorvex::test::primaryButton(dialog)->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog.currentViewState() != ExportDialog::ViewState::Running &&
                   dialog.currentViewState() != ExportDialog::ViewState::Ready;
        },
        120000));
    QTest::qWait(30);
    EXPECT_TRUE(unexpectedBoxes.boxes().empty());
    EXPECT_EQ(dialog.currentViewState(), ExportDialog::ViewState::Finished);
    for (int row : {0, 1}) {
        EXPECT_EQ(quorvex::test::rowChip(dialog, row)->text(), QStringLiteral("DONE"));
        EXPECT_EQ(quorvex::test::rowState(dialog, row), QStringLiteral("done"));
    }
    EXPECT_EQ(quorvex::test::labelText(dialog, "label_overall_percent"), QStringLiteral("100%"));
    EXPECT_EQ(quorvex::test::labelText(dialog, "label_run_count"),
              QStringLiteral("2 of 2 files completed"));
    // Requests may come in one or several batches; each item is asked for once.
    QList<QString> removed;
    for (const QList<QVariant>& request : removals) removed += request[0].value<QList<QString>>();
    EXPECT_EQ(removed, (QList<QString>{"queue-mp4", "queue-dng"}));

    ASSERT_EQ(targets.count(), 2);
    const QString video = targets[0][1].toString();
    const QString dngFolder = targets[1][1].toString();
    EXPECT_TRUE(video.startsWith(root));
    EXPECT_TRUE(video.endsWith(QStringLiteral(".mp4")));
    const QString probe = quorvex::test::probeVideo(video);
    EXPECT_TRUE(probe.contains(QStringLiteral("codec_name=h264"))) << probe.toStdString();
    EXPECT_TRUE(probe.contains(QStringLiteral("width=%1").arg(kWidth))) << probe.toStdString();
    EXPECT_TRUE(probe.contains(QStringLiteral("nb_read_frames=%1").arg(kFrames)))
        << probe.toStdString();

    const QStringList frames =
        QDir(dngFolder).entryList({QStringLiteral("*.DNG")}, QDir::Files, QDir::Name);
    ASSERT_EQ(frames.size(), kFrames);
    for (const QString& frame : frames) {
        const quorvex::test::DngReadBack read =
            quorvex::test::ReadDngWithLibRaw(QDir(dngFolder).filePath(frame).toStdString());
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.width, static_cast<uint32_t>(kWidth));
        EXPECT_EQ(read.height, static_cast<uint32_t>(kHeight));
    }

    quorvex::test::primaryButton(dialog)->click();
    EXPECT_FALSE(dialog.isVisible());
}

// "MM:SS" or "HH:MM:SS" in seconds; -1 for anything else.
int durationSeconds(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3) return -1;
    int seconds = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.size() != 2) return -1;
        seconds = seconds * 60 + value;
    }
    return seconds;
}

// A batch of a DNG sequence (held three seconds at its first frame, as by a slow disk), an H.264
// file and a trimmed clip, paused with the dialog's button between the first two: once the run is
// over, each task clicked shows the time spent on it; not the run's time when it ended, and not
// the pause.
TEST(ExportDialogEndToEnd, EachFinishedTaskShowsItsOwnTime) {
    using quorvex::test::Clock;
    using quorvex::test::secondsBetween;
    quorvex::test::TempDir dir;
    const auto clip = dir / "A001_C007.qvxc";
    ASSERT_FALSE(quorvex::test::writeSyntheticClip(clip, kWidth, kHeight, 8).empty());
    const QString root = QString::fromStdString((dir / "exports").string());
    QDir().mkpath(root);
    std::vector<ExportItem> items;
    for (const int format : {0, 1, 6}) {  // DNG sequence, H.264 (MP4), trimmed clip
        ExportItem item = quorvex::test::exportItem("A001_C007.qvxc", format, "");
        item.filePath = clip.string();
        item.range = {0, 7};
        item.rangeInitialized = true;
        item.frameCount = 8;
        item.sourceWidth = kWidth;
        item.sourceHeight = kHeight;
        items.push_back(item);
    }

    QWidget window;
    window.resize(1200, 860);
    window.show();
    ExportDialog dialog(&window, nullptr, false);
    quorvex::test::JobTimes times(*quorvex::test::managerOf(dialog));
    times.hold(0, std::chrono::milliseconds(3000));
    // The worker waits at the first job's end until the user has pressed Pause, so the pause
    // comes between the two jobs.
    std::atomic<bool> firstDone{false};
    std::atomic<bool> pausePressed{false};
    times.atCompletion = [&](int job) {
        if (job != 0) return;
        firstDone = true;
        const Clock::time_point from = Clock::now();
        while (!pausePressed && Clock::now() - from < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    dialog.StartExportWithItems(items, root, true, -1);
    quorvex::test::ModalBoxWatcher unexpectedBoxes;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const Clock::time_point start = Clock::now();
    quorvex::test::primaryButton(dialog)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone.load(); }, 60000));
    quorvex::test::primaryButton(dialog)->click();
    pausePressed = true;
    EXPECT_EQ(dialog.currentViewState(), ExportDialog::ViewState::Paused);
    QTest::qWait(2500);  // the pause's length
    const Clock::time_point resumedAt = Clock::now();
    quorvex::test::primaryButton(dialog)->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog.currentViewState() == ExportDialog::ViewState::Finished; }, 120000));
    EXPECT_TRUE(unexpectedBoxes.boxes().empty());

    const Clock::time_point since[] = {start, resumedAt, times.completed(1)};
    int shown[3] = {};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(quorvex::test::rowState(dialog, row), QStringLiteral("done"));
        QTest::mouseClick(quorvex::test::rowName(dialog, row), Qt::LeftButton);
        ASSERT_EQ(quorvex::test::labelText(dialog, "label_2"), QStringLiteral("SELECTED TASK"));
        const QString time = quorvex::test::labelText(dialog, "label_timec");
        shown[row] = durationSeconds(time);
        ASSERT_GE(shown[row], 0) << time.toStdString();
        // At most the time from the moment before the task began to its end.
        EXPECT_LE(shown[row], secondsBetween(since[row], times.completed(row)))
            << time.toStdString() << ": the run's time or the pause, not the task's";
        QTest::mouseClick(quorvex::test::rowName(dialog, row), Qt::LeftButton);
    }
    EXPECT_GE(shown[0], 3) << "the held task counts the time it was held";
    EXPECT_LT(shown[2], shown[0]);
    quorvex::test::primaryButton(dialog)->click();
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
