// The main window's export entry points: the export-format list with the encoder watcher, the
// queue mirror and queue activation, the export actions, the render-settings path with its
// add-to-queue batches, and the tab switches.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>

#include "app/export/export_queue_model.h"
#include "app/platform/qt_platform_gl.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/dialogs/render_settings_dialog.h"
#include "app/ui/export_root_paths.h"
#include "core/file/file_instance_manager.h"
#include "core/player/player_engine.h"
#include "core/interfaces/platform_gl.h"
#include "app/ui/source_availability.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/toast.h"
#include "tests/app/ui/export_dialog_test_support.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/app/ui/main_window_export_test_support.h"
#include "tests/app/ui/modal_test_support.h"
#include "tests/app/ui/video_probe_test_support.h"
#include "tests/core/isp/log_capture.h"
#include "tests/support/clip_synth.h"

namespace quorvex::app::ui {
namespace {

using test_support::comboTexts;
using test_support::HeldEncoderProbe;
using Access = MainWindowExportTestAccess;

// Adds nothing to its base class and exists to give these tests a suite name of their own. The
// tests build their windows with makeWindow(false) and decide through HeldEncoderProbe which
// encoders the window finds.
class MainWindowExportTest : public test_support::MainWindowTest {};

// Kept in the order of the combo box rows, because the comparison with comboTexts covers the order
// too. Row numbers are not format ids: H.264 has id 1 but sits in the fifth row, and ProRes 422 HQ
// has id 3 in the third. The tests therefore look rows up with findData and not by position.
const QStringList kAllFormats{"DNG Sequence",        "H.265 (MP4)", "ProRes 422 HQ (MOV)",
                              "ProRes 422 LT (MOV)", "H.264 (MP4)", "QVXC Clip"};

TEST_F(MainWindowExportTest, FormatListFollowsTheEncodersFound) {
    struct Case {
        const char* name;
        bool software;
        QStringList expected;
    };
    // The two cases are the ends of the range. With nothing in the encoder cache only the two
    // formats that need no video encoder remain, and with the software encoders pinned all six
    // rows appear.
    for (const Case& c : {Case{"no video encoder", false, {"DNG Sequence", "QVXC Clip"}},
                          Case{"every encoder", true, kAllFormats}}) {
        SCOPED_TRACE(c.name);
        // A format id stored by an earlier case would be restored by the next window and spoil the
        // first-run checks below.
        QSettings().clear();
        HeldEncoderProbe probe(true);
        // Forgetting comes before pinning, so the cache holds either nothing or exactly the
        // software set, whatever was in it before.
        probe.cache().forgetAll();
        if (c.software) probe.cache().pinSoftware();
        auto window = makeWindow(false);
        QComboBox* combo = MainWindowTestAccess::form(*window).comboBox_export_format_main;
        EXPECT_EQ(comboTexts(combo), c.expected);
        // A first run wants nothing in particular: the DNG row, nothing pending.
        EXPECT_EQ(combo->currentText(), "DNG Sequence");
        // -1 stands for no format being waited for. A real id here would mean that the window
        // still hopes for an encoder.
        EXPECT_EQ(Access::pendingExportFormatId(*window), -1);
        // Software encoders have no size limit: no hardware warning on the H.264 row.
        const int h264 = combo->findData(1);
        // findData returns -1 when the row is missing, which is so in the case without encoders,
        // and the tooltip check is then skipped.
        if (h264 >= 0) EXPECT_FALSE(combo->itemData(h264, Qt::ToolTipRole).toString().contains(">4K"));
    }
}

// The size warning depends on which H.264 encoder was found. A hardware name at the head of the
// H.264 list must bring it up even though libx264 is listed behind it, and the row with format id
// 2 must stay without it.
TEST_F(MainWindowExportTest, HardwareH264RowWarnsAboutLargeSizes) {
    HeldEncoderProbe probe(true);
    probe.cache().pinSoftware();
    // The cache is keyed by a number of its own and not by format id: 0 is the H.264 entry here,
    // while the H.264 row in the combo box carries id 1. It comes after pinSoftware so that this
    // entry has the last word.
    probe.cache().pin(0, {"h264_nvenc", "libx264"});
    auto window = makeWindow(false);
    QComboBox* combo = MainWindowTestAccess::form(*window).comboBox_export_format_main;
    const QString tip = combo->itemData(combo->findData(1), Qt::ToolTipRole).toString();
    // endsWith leaves room for other text in front of the warning, so only the closing sentences
    // are fixed by this test.
    EXPECT_TRUE(tip.endsWith("H.264 hardware encoders don't support >4K (over 4096 px per side). "
                             "Use H.265 or ProRes for larger exports."))
        << tip.toStdString();
    EXPECT_FALSE(combo->itemData(combo->findData(2), Qt::ToolTipRole).toString().contains(">4K"));
}

// The saved ProRes choice waits for its encoder; closing meanwhile keeps it stored, and the
// first tick that finds ProRes selects it without running the change handler.
TEST_F(MainWindowExportTest, SavedFormatWaitsForItsEncoder) {
    // Stored before the window is built, because the window takes up the saved format during
    // construction.
    QSettings().setValue("exportFormatId", 3);
    HeldEncoderProbe probe(false);
    probe.cache().forgetAll();
    // Only H.264 is known at this point, so format 3 has no row to select. The window falls back
    // to DNG and remembers 3 as pending.
    probe.cache().pin(0, {"libx264"});
    auto window = makeWindow(false);
    QComboBox* combo = MainWindowTestAccess::form(*window).comboBox_export_format_main;
    EXPECT_EQ(combo->currentText(), "DNG Sequence");
    EXPECT_EQ(Access::pendingExportFormatId(*window), 3);

    // Saving while the choice is pending must write the awaited 3 and not the id of the DNG row on
    // display. Otherwise closing the program early would lose the user's format.
    Access::saveSettings(*window);
    EXPECT_EQ(QSettings().value("exportFormatId").toInt(), 3);

    // Attached after the window is built, so it counts only what the encoder tick does and not the
    // filling of the list.
    QSignalSpy changes(combo, &QComboBox::currentIndexChanged);
    // The ProRes encoder is pinned before the probe is marked finished. In the other order a tick
    // could see a finished probe without ProRes and stop waiting for it.
    probe.cache().pin(2, {"prores_ks"});
    probe.setFinished(true);
    // The watcher drops its timer once it has nothing left to wait for, so a null timer marks the
    // end of the update. The ten seconds are only an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::encoderSupportTimer(*window) == nullptr; }, 10000));
    EXPECT_EQ(combo->currentText(), "ProRes 422 HQ (MOV)");
    EXPECT_EQ(Access::pendingExportFormatId(*window), -1);
    // The shown text changed from DNG to ProRes, yet no signal came out, so the selection was made
    // silently. A signal would have run the handler meant for a choice by the user.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(QSettings().value("exportFormatId").toInt(), 3);
}

}  // namespace
}  // namespace quorvex::app::ui

namespace quorvex::app::ui {
namespace {

using Access = MainWindowExportTestAccess;
using quorvex::test::LogCapture;

// Frames count from 0, so a whole clip is the range 0 to 5. The default job range of 1 to 3 lies
// inside it with frames left over on both sides, which lets a test tell the two apart.
constexpr int kClipFrames = 6;

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
// Gives an empty string when no toast is up, so a missing toast shows as a failed comparison and
// not as a null access.
QString toastText() { return Toast::current() != nullptr ? Toast::current()->text() : QString(); }

// A shown window on synthesised clips, with the software encoders pinned.
class MainWindowQueueTest : public test_support::MainWindowTest {
protected:
    // The preview draws as in the program: OpenGL 4.1 core through the Qt platform layer.
    static void SetUpTestSuite() {
        // Runs once for the suite, before a test creates a window, because a default surface
        // format only affects contexts created after it is set.
        test::useCoreProfileByDefault();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    }

    // Writes a 128 x 64 clip into the test's own folder. The check is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value; after a failed write the
    // path is still returned and the test goes on.
    std::filesystem::path writeClip(const std::string& name, uint32_t frames = kClipFrames) {
        const std::filesystem::path path = folder() / name;
        EXPECT_FALSE(test::writeSyntheticClip(path, 128, 64, frames).empty());
        return path;
    }

    // A folder for the exports, made and stored as the user's own choice of export folder.
    QString useExportFolder(const char* name) {
        const QString root = qpath(folder() / name);
        // The folder has to exist: a folder marked as the user's choice that is missing is refused
        // by the render-settings dialog and not created.
        QDir().mkpath(root);
        QSettings().setValue("lastExportDir", root);
        // The path and this flag belong together. The flag is what makes the stored path count as
        // the user's choice and not as the program's default.
        QSettings().setValue("lastExportDirUserSelected", true);
        return root;
    }

    std::unique_ptr<MainWindow> openWindow(bool dark = false) {
        // Pinned before the window opens, so that its format list already holds the video formats
        // when it is first filled.
        probe_.cache().pinSoftware();
        return openShownWindow(dark);
    }

    // A window in an appearance of its own, without the settings and clips an earlier one left,
    // exporting to a folder of its own (root).
    std::unique_ptr<MainWindow> openFreshWindow(bool dark, QString& root) {
        // The order matters: useExportFolder writes to the settings, so clearing them afterwards
        // would throw the export folder away again. The stored app data must also be gone before
        // the new window opens, because a window loads the clip library an earlier one saved. No
        // earlier window may still be open at this point.
        QSettings().clear();
        std::filesystem::remove_all(appData());
        // Light and dark runs get separate folders, so a search for exported videos under root
        // finds only those of the current run.
        root = useExportFolder(dark ? "out-dark" : "out-light");
        return openWindow(dark);
    }

    // Queues one job per clip name (each clip written first) and shows the queue tab.
    std::vector<std::string> queueJobs(MainWindow& window, const std::vector<std::string>& names,
                                       MyPoint range = MyPoint{1, 3}) {
        // Fills the model directly, without the render-settings dialog. The ids returned are those
        // of the whole queue and not only of the new jobs, so they match names by index only if
        // the queue was empty before the call.
        std::vector<ExportItem> jobs;
        for (const std::string& name : names) {
            ExportItem job;
            job.filePath = writeClip(name).string();
            job.fileName = name;
            // Format id 1 is H.264 (MP4), which the pinned software encoders cover.
            job.formatIndex = 1;
            job.outputDir = folder().string();
            job.range = range;
            job.uiParams.fFPS = 24.0f;
            jobs.push_back(job);
        }
        ExportQueueModel* model = MainWindowTestAccess::queueModel(window);
        model->AddItems(jobs);
        // Tab 1 is the export queue and tab 0 the clips. Switching posts work to the event loop,
        // and the processEvents call that follows lets it run before the test goes on.
        MainWindowTestAccess::form(window).tabWidget->setCurrentIndex(1);
        QCoreApplication::processEvents();
        std::vector<std::string> ids;
        // The jobs above carry no id, so the ids are read back from the model after adding.
        // Callers need them for removeExported, which finds jobs by id and not by row.
        for (const ExportItem& job : model->GetItems()) ids.push_back(job.id);
        return ids;
    }

    // Exports the whole queue through the export dialog; true once the dialog shows the run ended.
    static bool exportQueue(MainWindow& window) {
        // Stays false if the dialog never appears or the run does not end in time, so a caller's
        // check covers both.
        bool finished = false;
        // Has to be armed before exportAll, which runs the dialog modally and returns only once it
        // has closed. The cast assumes that the next modal dialog is the export dialog.
        test::whenModalShown([&](QDialog& dialog) {
            auto& exportDialog = static_cast<ExportDialog&>(dialog);
            test::primaryButton(exportDialog)->click();
            finished = QTest::qWaitFor(
                [&] { return exportDialog.currentViewState() == ExportDialog::ViewState::Finished; }, 120000);
            // Closes the dialog after a timeout as well, since exportAll would otherwise never
            // return.
            dialog.done(QDialog::Accepted);
        });
        Access::exportAll(window);
        return finished;
    }

    // Moves the highlight without signals and then calls the activation itself, so one call stands
    // for one activation. Tests that compare the activation generation rely on this. A failed
    // ASSERT leaves only this helper and not the calling test.
    static void activate(MainWindow& window, int row) {
        Access::queuePanel(window)->setCurrentRowSilently(row);
        Access::rowActivated(window, row);
        ASSERT_EQ(Access::currentQueueRow(window), row);
    }

    // A fixture member, so it outlives the windows that the tests hold as local variables.
    test_support::HeldEncoderProbe probe_{true};
};

// Activating a queue row loads its clip and shows the job's range, while the format and resolution
// boxes are locked. Row 0 has an explicit range and row 1 the open one, to show that displaying a
// job does not rewrite it.
TEST_F(MainWindowQueueTest, QueueRowShowsTheJobReadOnly) {
    auto window = openWindow();
    Ui_MainWindowUI& form = MainWindowTestAccess::form(*window);
    queueJobs(*window, {"A.qvxc", "B.qvxc"});
    // A job without a range exports the whole clip and is shown so.
    ExportItem whole;
    ASSERT_TRUE(MainWindowTestAccess::queueModel(*window)->GetItem(1, whole));
    // An end of -1 means up to the last frame. With six frames the window has to show 0 to 5 for
    // it.
    whole.range = MyPoint{0, -1};
    MainWindowTestAccess::queueModel(*window)->UpdateItem(1, whole);

    activate(*window, 0);
    EXPECT_TRUE(Access::clipLoaded(*window));
    EXPECT_EQ(form.label_filename->text(), "A.qvxc [Export Item]");
    EXPECT_EQ(Access::rangeStart(*window), 1);
    EXPECT_EQ(Access::rangeEnd(*window), 3);
    EXPECT_TRUE(Access::timeBar(*window)->restrictToSelection());
    EXPECT_FALSE(form.comboBox_export_format_main->isEnabled());
    EXPECT_FALSE(form.comboBox_export_resolution_main->isEnabled());

    activate(*window, 1);
    EXPECT_EQ(Access::rangeStart(*window), 0);
    EXPECT_EQ(Access::rangeEnd(*window), kClipFrames - 1);
    ExportItem stored;
    MainWindowTestAccess::queueModel(*window)->GetItem(1, stored);
    // The 0 to 5 on screen is worked out for display only. The queue must keep the open range, as
    // writing it back would change the job merely by looking at it.
    EXPECT_EQ(stored.range, (MyPoint{0, -1}));

    // A recorded open failure is shown again without opening the (healthy) file.
    form.listWidget_queue->item(0)->setData(ListRowRole::UnavailableReason, "Failed to open file");
    // This row loaded without trouble earlier in the test, so the failure text can only come from
    // the reason recorded on the list item.
    activate(*window, 0);
    EXPECT_FALSE(Access::clipLoaded(*window));
    EXPECT_EQ(form.label_video->text(), "Failed to open file");
}

// The model is the source, and the hidden list, the visible panel and the window's current row
// follow it. The generation counter tells an activation, which loads a clip, from a mere change of
// row number.
TEST_F(MainWindowQueueTest, MirrorPicksTheNeighbourOfRemovedRows) {
    auto window = openWindow();
    ExportQueueModel* model = MainWindowTestAccess::queueModel(*window);
    QListWidget* mirror = MainWindowTestAccess::form(*window).listWidget_queue;
    queueJobs(*window, {"A.qvxc", "B.qvxc", "C.qvxc"});

    // The current last of three goes: the new last is activated on the next turn.
    activate(*window, 2);
    // Read after activate, so the later checks count only the activations caused by removals.
    const std::uint64_t before = Access::activationGeneration(*window);
    model->RemoveItem(2);
    // The list moves to its new row at once, but the clip is not loaded inside RemoveItem: the
    // generation is unchanged right after the call and goes up by one when the event loop runs.
    EXPECT_EQ(mirror->currentRow(), 1);
    EXPECT_EQ(Access::activationGeneration(*window), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::activationGeneration(*window) == before + 1; }, 5000));
    EXPECT_TRUE(Access::clipLoaded(*window));
    EXPECT_EQ(Access::currentQueueRow(*window), 1);

    // A row above the current one goes: the current row only moves up.
    model->RemoveItem(0);
    EXPECT_EQ(mirror->currentRow(), 0);
    // Gives a stray activation time to show up. B was current in row 1 and is still current in row
    // 0, so its clip must not be loaded a second time.
    QTest::qWait(50);
    EXPECT_EQ(Access::activationGeneration(*window), before + 1);

    // Rows 1 and 3 of five with row 3 current: row 2, the job that followed, becomes current.
    model->Clear();
    queueJobs(*window, {"A.qvxc", "B.qvxc", "C.qvxc", "D.qvxc", "E.qvxc"});
    activate(*window, 3);
    // With B and D gone the queue is A, C, E. The current job D is removed, its follower E stood
    // in row 4, and two removed rows above it bring it to row 2.
    Access::removeRequested(*window, {1, 3});
    EXPECT_EQ(model->Size(), 3);
    EXPECT_EQ(Access::currentQueueRow(*window), 2);
    // The hidden list and the visible panel keep their own current rows, so each is compared with
    // the window's row. A mismatch would let an export act on another job than the one
    // highlighted.
    EXPECT_EQ(mirror->currentRow(), 2);
    EXPECT_EQ(Access::queuePanel(*window)->currentRow(), 2);
    EXPECT_EQ(mirror->item(2)->data(ListRowRole::DisplayName).toString(), "E.qvxc");

    // An edit keeps the job's id.
    ExportItem job;
    ASSERT_TRUE(model->GetItem(1, job));
    // Confirms the edit dialog without changing a field. The hook is set first because
    // editRequested does not return while the dialog is open.
    test::whenModalShown([](QDialog& dialog) {
        dialog.findChild<QPushButton*>("addToQueueButton")->click();
    });
    Access::editRequested(*window, 1, job);
    ExportItem edited;
    ASSERT_TRUE(model->GetItem(1, edited));
    // Exported jobs are taken out by id, so an edit that gave the job a new id would leave it
    // behind in the queue.
    EXPECT_EQ(edited.id, job.id);
    EXPECT_EQ(mirror->item(1)->data(ListRowRole::DisplayName).toString(), "C.qvxc");
}

// The panel's Remove on the job on screen: the job the list then highlights is the one shown
// (title, metadata, range, preview) and the one Export Current exports; with the last job gone
// nothing is shown.
TEST_F(MainWindowQueueTest, RemovingTheShownJobShowsTheJobThatTakesItsPlace) {
    // One removal: the clips queued, the index of the one to remove, and the name expected on
    // screen afterwards.
    struct Case {
        const char* name;
        std::vector<std::string> clips;
        int removed;
        const char* shownAfter;  // nullptr: nothing
    };
    const Case cases[] = {{"the last of three", {"A.qvxc", "B.qvxc", "C.qvxc"}, 2, "B.qvxc"},
                          {"the middle of three", {"A.qvxc", "B.qvxc", "C.qvxc"}, 1, "C.qvxc"},
                          {"the only one", {"A.qvxc"}, 0, nullptr}};
    // Gives widths of 128, 160 and 192 for indexes 0, 1 and 2, so the width alone tells which clip
    // the engine has loaded.
    const auto widthOf = [](size_t index) { return static_cast<uint32_t>(128 + 32 * index); };
    auto window = openWindow();
    Ui_MainWindowUI& form = MainWindowTestAccess::form(*window);
    ExportQueueModel* model = MainWindowTestAccess::queueModel(*window);
    QueuePanelWidget* panel = Access::queuePanel(*window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->Clear();
        // Back to the clips tab before new jobs are added. Setting a tab that is already current
        // emits no signal, so without this the later switch to tab 1 would do nothing from the
        // second case on.
        form.tabWidget->setCurrentIndex(0);
        QCoreApplication::processEvents();
        // Each clip its own width and each job its own range, so the screen tells them apart.
        std::vector<ExportItem> jobs;
        for (size_t i = 0; i < c.clips.size(); ++i) {
            ExportItem job;
            job.filePath = (folder() / c.clips[i]).string();
            ASSERT_FALSE(test::writeSyntheticClip(job.filePath, widthOf(i), 64, kClipFrames).empty());
            job.fileName = c.clips[i];
            job.formatIndex = 1;
            job.outputDir = folder().string();
            // Ranges are 0 to 2, 1 to 3 and 2 to 4, all inside the six frames and each with a
            // different start.
            job.range = MyPoint{static_cast<int>(i), static_cast<int>(i) + 2};
            job.uiParams.fFPS = 24.0f;
            jobs.push_back(job);
        }
        model->AddItems(jobs);
        form.tabWidget->setCurrentIndex(1);
        QCoreApplication::processEvents();
        // Uses the panel's ordinary row change and not the silent one, so the job is shown along
        // the same path as a user's click. The wait also checks the title, because a loaded clip
        // alone could still be the previous one.
        panel->setCurrentRow(c.removed);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return Access::clipLoaded(*window) &&
                   form.label_filename->text() == QString::fromStdString(c.clips[c.removed]) + " [Export Item]";
        }, 5000));

        // Remove asks for confirmation in a modal dialog, so the answer is prepared before the
        // click.
        test::whenModalShown([](QDialog& dialog) { dialog.findChild<QPushButton*>("pushButton_confirm")->click(); });
        panel->findChild<QPushButton*>("pushButton_queue_remove")->click();
        ASSERT_EQ(model->Size(), static_cast<int>(c.clips.size()) - 1);
        // Showing the next job is deferred to the event loop. The pause lets it finish before the
        // screen is compared.
        QTest::qWait(100);

        if (c.shownAfter == nullptr) {
            // No clips were imported in this test, so the return to the clips tab has nothing to
            // load and the labels must be empty.
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.tabWidget->currentIndex() == 0; }, 5000));
            EXPECT_FALSE(Access::clipLoaded(*window));
            EXPECT_EQ(form.label_filename->text(), "");
            EXPECT_EQ(form.label_metadata->text(), "");
            EXPECT_EQ(form.label_frame->text(), "");
            // The preview is a separate native container. Left visible, it would keep showing the
            // last frame of the removed job.
            EXPECT_FALSE(Access::glContainer(*window)->isVisible());
            continue;
        }
        const int row = panel->currentRow();
        ASSERT_GE(row, 0);
        ExportItem highlighted;
        ASSERT_TRUE(model->GetItem(row, highlighted));
        EXPECT_EQ(highlighted.fileName, c.shownAfter);
        // The position in the original list, not in the shortened queue, gives the width and
        // range. Removing the middle of three puts C in row 1, but its index is 2: width 192 and
        // range 2 to 4.
        const int index = static_cast<int>(std::find(c.clips.begin(), c.clips.end(), c.shownAfter) - c.clips.begin());
        EXPECT_TRUE(Access::clipLoaded(*window));
        EXPECT_EQ(Access::currentQueueRow(*window), row);
        EXPECT_EQ(form.label_filename->text().toStdString(), std::string(c.shownAfter) + " [Export Item]");
        EXPECT_TRUE(form.label_metadata->text().contains(QStringLiteral(" | %1x64 | ").arg(widthOf(index))))
            << form.label_metadata->text().toStdString();
        // The playhead starts at the in point, which is why %1 is used twice. For C in the middle
        // case the text reads "[2, 4] • Current 2 - Total 6".
        EXPECT_EQ(form.label_frame->text().toStdString(),
                  QStringLiteral("[%1, %2] \u2022 Current %1 - Total %3").arg(index).arg(index + 2).arg(kClipFrames).toStdString());
        EXPECT_EQ(Access::rangeStart(*window), index);
        EXPECT_EQ(Access::rangeEnd(*window), index + 2);
        // Asks the engine itself, since the labels could be right while the old clip is still
        // loaded.
        EXPECT_EQ(Access::engine(*window)->getWidth(), static_cast<int>(widthOf(index)));
        EXPECT_TRUE(test_support::waitForPreviewPicture(*window));

        QString exported;
        // Reads the name only if the dialog lists exactly one task; otherwise the string stays
        // empty and the comparison fails. Rejecting the dialog means nothing is encoded.
        test::whenModalShown([&](QDialog& dialog) {
            auto& exportDialog = static_cast<ExportDialog&>(dialog);
            if (test::taskList(exportDialog)->count() == 1) exported = test::rowName(exportDialog, 0)->text();
            dialog.reject();
        });
        panel->findChild<QPushButton*>("pushButton_queue_export_selected")->click();
        EXPECT_EQ(exported.toStdString(), c.shownAfter);
    }
}

// A clip's playhead, in and out points and adjustments, set on the clips tab, are where the user
// left them after a look at the export queue, for each of two clips.
TEST_F(MainWindowQueueTest, ClipStateSurvivesATripToTheQueueTab) {
    auto window = openWindow();
    Ui_MainWindowUI& form = MainWindowTestAccess::form(*window);
    // Twelve frames leave room for both sets of marks below, which reach up to frame 9.
    window->openFilesFromOS({qpath(writeClip("A.qvxc", 12)), qpath(writeClip("B.qvxc", 12))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(*window); }, 20000));
    ASSERT_EQ(form.listWidget_import->count(), 2);
    // In each entry the frame lies between the in and out points. The marking loop depends on
    // this, as it reaches the frame by stepping back from the out point.
    struct Look {
        int in;
        int frame;
        int out;
        double exposure;
    };
    const Look looks[] = {{2, 5, 8, 1.0}, {1, 3, 9, -0.5}};
    // Selecting a row loads its clip later. The title is compared as well, because clipLoaded may
    // still be true for the clip shown before.
    const auto show = [&](int row) {
        form.listWidget_import->setCurrentRow(row);
        return QTest::qWaitFor([&] {
            return Access::clipLoaded(*window) &&
                   form.label_filename->text() == (row == 0 ? "A.qvxc" : "B.qvxc");
        }, 5000);
    };
    // A count of zero or less clicks nothing.
    const auto step = [&](QPushButton* button, int times) {
        for (int i = 0; i < times; ++i) button->click();
    };
    const auto expectLook = [&](int row, const char* when) {
        SCOPED_TRACE(when);
        const Look& look = looks[row];
        EXPECT_EQ(Access::currentFrame(*window), look.frame) << row;
        EXPECT_EQ(Access::rangeStart(*window), look.in) << row;
        EXPECT_EQ(Access::rangeEnd(*window), look.out) << row;
        EXPECT_DOUBLE_EQ(form.lineEdit_Exposure->value(), look.exposure) << row;
        EXPECT_EQ(form.label_frame->text().toStdString(),
                  QStringLiteral("[%1, %2] \u2022 Current %3 - Total 12").arg(look.in).arg(look.out).arg(look.frame).toStdString());
    };
    for (int row = 0; row < 2; ++row) {
        const Look& look = looks[row];
        ASSERT_TRUE(show(row));
        form.pushButton_to1->click();
        // The distance is measured from the current frame. For clip A the playhead goes forward to
        // 2 for the in point, six steps on to 8 for the out point, and three steps back to 5.
        step(form.pushButton_forward1, look.in - Access::currentFrame(*window));
        form.pushButton_is1->click();
        step(form.pushButton_forward1, look.out - look.in);
        form.pushButton_is2->click();
        form.lineEdit_Exposure->setValue(look.exposure);
        // Stepping is the last thing the user did before switching tabs.
        step(form.pushButton_back1, look.out - look.frame);
        ASSERT_EQ(Access::currentFrame(*window), look.frame);

        form.tabWidget->setCurrentIndex(1);
        // Lets the queue tab's own activation run. Two switches without event processing between
        // them would leave only the last one to take effect, and the clip would never really be
        // left.
        QCoreApplication::processEvents();
        form.tabWidget->setCurrentIndex(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 5000));
        expectLook(row, "back from the queue tab");
    }
    // Clip B was marked and shown in between, so this also finds out whether B's marks or exposure
    // were stored under A.
    ASSERT_TRUE(show(0));
    expectLook(0, "A shown again after B");
}

TEST_F(MainWindowQueueTest, ExportActionsRefuseOrHandTheDialogTheJobs) {
    auto window = openWindow();
    // With an empty queue no dialog opens, so no modal hook is needed. The toast is the only
    // outcome.
    Access::exportAll(*window);
    EXPECT_EQ(toastText(), "The output list is empty");
    MainWindowTestAccess::form(*window).tabWidget->setCurrentIndex(1);
    QCoreApplication::processEvents();
    Access::exportOne(*window);
    EXPECT_EQ(toastText(), "please choose export file");

    queueJobs(*window, {"A.qvxc", "B.qvxc", "C.qvxc"});
    activate(*window, 0);
    // Starts at -1 so that a dialog that never opened can be told from one that opened with no
    // tasks.
    int shownTasks = -1;
    auto countTasksAndClose = [&](QDialog& dialog) {
        shownTasks = test::taskList(static_cast<ExportDialog&>(dialog))->count();
        dialog.reject();
    };
    {
        // The capture lives in its own block, so only the log lines of this single export are
        // searched.
        LogCapture log;
        test::whenModalShown(countTasksAndClose);
        Access::exportOne(*window);
        EXPECT_EQ(shownTasks, 1);
        EXPECT_TRUE(log.contains(" count=1 batch=0 source=queue"));
    }
    // Three checked, one of them gone from disk: the dialog gets the other two.
    std::filesystem::remove(folder() / "B.qvxc");
    QListWidget* mirror = MainWindowTestAccess::form(*window).listWidget_queue;
    QueuePanelWidget* panel = Access::queuePanel(*window);
    QListWidget* panelList = panel->findChild<QListWidget*>();
    for (int row = 0; row < 3; ++row) panelList->item(row)->setCheckState(Qt::Checked);
    // Makes sure the ticks reached the panel's own selection, so that the count below depends on
    // the missing file and not on an unticked row.
    ASSERT_EQ(panel->selectedRows(), (QList<int>{0, 1, 2}));
    test::whenModalShown(countTasksAndClose);
    // Sends the signal the panel would send, with row numbers and not ids.
    emit panel->exportSelectedRequested({0, 1, 2});
    EXPECT_EQ(shownTasks, 2);
    // The marks are cleared even though the dialog was rejected. This checks the hidden list,
    // while the ticks were set in the panel.
    EXPECT_EQ(ImportQueuePanelController::checkedCount(mirror), 0);
}

TEST_F(MainWindowQueueTest, ExportedJobsLeaveTheQueueAndAnEmptyQueueReturnsToClips) {
    auto window = openWindow();
    const std::vector<std::string> ids = queueJobs(*window, {"A.qvxc", "B.qvxc", "C.qvxc", "D.qvxc", "E.qvxc"});
    activate(*window, 3);
    // B and D go while D, in row 3, is current. E follows it and lands in row 4 - 2 = 2, the same
    // rule as for jobs removed by hand.
    Access::removeExported(*window, {QString::fromStdString(ids[1]), QString::fromStdString(ids[3])});
    EXPECT_EQ(Access::currentQueueRow(*window), 2);
    EXPECT_TRUE(Access::clipLoaded(*window));
    EXPECT_EQ(MainWindowTestAccess::form(*window).label_filename->text(), "E.qvxc [Export Item]");

    // Emptied while a dialog is open: the clips tab comes back once it closes.
    QDialog open(window.get());
    // Shown with show and not exec, so the test keeps control while the window has an open dialog.
    open.show();
    Access::removeExported(*window, {QString::fromStdString(ids[0]), QString::fromStdString(ids[2]),
                                     QString::fromStdString(ids[4])});
    QTest::qWait(50);
    // The queue is empty but the tab must not change under the open dialog. The pause gives a
    // premature switch time to happen.
    EXPECT_EQ(MainWindowTestAccess::form(*window).tabWidget->currentIndex(), 1);
    open.accept();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return MainWindowTestAccess::form(*window).tabWidget->currentIndex() == 0; }, 5000));
}

// The queue emptied by an export while its dialog is still open, after the job was played and
// paused: no clip is shown, so the range label says nothing.
TEST_F(MainWindowQueueTest, AnEmptiedQueueShowsNoFramePosition) {
    auto window = openWindow();
    Ui_MainWindowUI& form = MainWindowTestAccess::form(*window);
    // The job covers frames 0 to 5, so playback has room to move away from its start.
    const std::vector<std::string> ids = queueJobs(*window, {"A.qvxc"}, MyPoint{0, kClipFrames - 1});
    activate(*window, 0);
    form.pushButton_playpause->click();
    // Waits for frame 2 or later, so the pause falls at a position other than the in point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::currentFrame(*window) >= 2; }, 5000));
    form.pushButton_playpause->click();
    const QString paused = form.label_frame->text();
    // A filled label here makes sure that the empty text expected later is a change and not how
    // things were all along.
    ASSERT_FALSE(paused.isEmpty());

    QDialog exportDialog(window.get());
    exportDialog.show();
    Access::removeExported(*window, {QString::fromStdString(ids[0])});
    QTest::qWait(300);  // a few ticks of the UI timer
    // The queue tab is still in front because the dialog is open, so the label was emptied there
    // and not by a switch to the clips tab.
    EXPECT_EQ(form.tabWidget->currentIndex(), 1);
    EXPECT_FALSE(Access::clipLoaded(*window));
    EXPECT_EQ(form.label_frame->text().toStdString(), "") << "paused at: " << paused.toStdString();
    exportDialog.accept();
}

TEST_F(MainWindowQueueTest, TabsActivateOnlyTheLastSwitchAndListLoopSkipsUnusableRows) {
    auto window = openWindow();
    Ui_MainWindowUI& form = MainWindowTestAccess::form(*window);
    // An empty queue leaves no clip and nothing to add.
    form.tabWidget->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Access::clipLoaded(*window));
    EXPECT_FALSE(form.pushButton_addtoqueue->isEnabled());

    form.tabWidget->setCurrentIndex(0);
    window->openFilesFromOS({qpath(writeClip("A.qvxc")), qpath(writeClip("B.qvxc")), qpath(writeClip("C.qvxc"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(*window); }, 20000));
    ASSERT_EQ(form.listWidget_import->count(), 3);
    // Also moves to the queue tab and processes events, so the next tab change is a real switch
    // back.
    queueJobs(*window, {"Q.qvxc"});
    // To the queue and straight back: only the clips tab's activation runs.
    const std::uint64_t before = Access::activationGeneration(*window);
    form.tabWidget->setCurrentIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 5000));
    // Time for a second activation to arrive, which would raise the generation by two.
    QTest::qWait(50);
    EXPECT_EQ(Access::activationGeneration(*window), before + 1);
    EXPECT_FALSE(form.label_filename->text().contains("[Export Item]"));

    // List Loop over A, B (gone, so no refresh makes it usable again) and C.
    std::filesystem::remove(folder() / "B.qvxc");
    setListItemActionAvailable(form.listWidget_import->item(1), false, "File not found");
    form.listWidget_import->setCurrentRow(0);
    QCoreApplication::processEvents();
    // Starting from row 0 the step forward passes over the unusable row 1 and lands on row 2. The
    // next call runs past the end and wraps round to row 0.
    ASSERT_TRUE(Access::listNeighbour(*window, 1));
    EXPECT_EQ(form.listWidget_import->currentRow(), 2);
    ASSERT_TRUE(Access::listNeighbour(*window, 1));
    EXPECT_EQ(form.listWidget_import->currentRow(), 0);

    // One row plays again from its in point.
    form.tabWidget->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 5000));
    // With a single row the neighbour is the row itself, so the playhead returns to frame 1, the
    // start of the default job range.
    ASSERT_TRUE(Access::listNeighbour(*window, 1));
    EXPECT_EQ(Access::currentFrame(*window), 1);
    EXPECT_EQ(Access::currentQueueRow(*window), 0);
}

// The window goes away after the return to the clips tab but before the clip there is shown
// again: the clip keeps its own range and adjustments, not those of the job shown last.
TEST_F(MainWindowQueueTest, ClosingBeforeTheClipsTabShowsItsClipKeepsTheClipsState) {
    // Held outside the block and filled by copying, because the pointer from getFileInstance leads
    // into the library of a window that is gone when the values are compared.
    core::FileInstance before;
    {
        auto window = openWindow();
        Ui_MainWindowUI& form = MainWindowTestAccess::form(*window);
        window->openFilesFromOS({qpath(writeClip("A.qvxc"))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(*window); }, 20000));
        form.listWidget_import->setCurrentRow(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 5000));

        // A range of one frame and an exposure of 1.5 are meant to differ from the clip's own
        // values, so that job settings written into the clip would be noticed.
        queueJobs(*window, {"Q.qvxc"}, MyPoint{0, 0});
        ExportQueueModel* model = MainWindowTestAccess::queueModel(*window);
        ExportItem job;
        ASSERT_TRUE(model->GetItem(0, job));
        job.uiParams.fExposureCompensation = 1.5f;
        model->UpdateItem(0, job);
        before = *Access::library(*window)->getFileInstance(0);
        activate(*window, 0);
        // Makes sure the job's range really is on screen; without that the comparison at the end
        // would prove nothing.
        ASSERT_EQ(Access::rangeEnd(*window), 0);

        // The last statement of the block on purpose. The clips tab loads its clip on a later turn
        // of the event loop, and the window is destroyed before that turn comes.
        form.tabWidget->setCurrentIndex(0);
    }
    // A second window reads the library the first one saved, so the comparison covers what was
    // stored and not what was in memory.
    auto window = openWindow();
    const core::FileInstance* after = Access::library(*window)->getFileInstance(0);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->range, before.range);
    EXPECT_EQ(after->uiParams.fExposureCompensation, before.uiParams.fExposureCompensation);
}


// Imports clips and checks every row.
void importChecked(MainWindow& window, const QStringList& paths) {
    // The import runs on after this call returns, hence the wait. The count check expects an empty
    // list beforehand, and it also fails if one of the files was not taken in.
    window.openFilesFromOS(paths);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(window); }, 30000));
    QListWidget* list = MainWindowTestAccess::form(window).listWidget_import;
    ASSERT_EQ(list->count(), paths.size());
    for (int row = 0; row < list->count(); ++row) list->item(row)->setCheckState(Qt::Checked);
}

TEST_F(MainWindowQueueTest, RenderSettingsAddsCheckedClipsInBatches) {
    const QString root = useExportFolder("out");
    auto window = openWindow();
    QStringList paths;
    // Ten clips do not divide evenly into batches of four, so the last batch of two is tested as
    // well.
    for (int i = 0; i < 10; ++i) paths << qpath(writeClip("C" + std::to_string(i) + ".qvxc"));
    importChecked(*window, paths);

    ExportQueueModel* model = MainWindowTestAccess::queueModel(*window);
    QStringList labels;
    // The queued connection runs the lambda on a later turn of the event loop, not inside the
    // model's signal, so it reads the progress label after the window has updated it for that
    // batch.
    QObject::connect(
        model, &ExportQueueModel::ItemsAdded, window.get(),
        [&] {
            if (auto* busy = window->findChild<QDialog*>("DialogBusyProgress"))
                labels << busy->findChild<QLabel*>("label_message")->text();
        },
        Qt::QueuedConnection);
    test::whenModalShown([](QDialog& dialog) { dialog.findChild<QPushButton*>("addToQueueButton")->click(); });
    LogCapture log;
    Access::addToQueue(*window);
    // Waits for both, since the last label is recorded after the model has already reached ten
    // items.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->Size() == 10 && labels.size() == 3; }, 10000));
    QTest::qWait(20);
    // Batches of 4, 4 and 2 give running totals of 4, 8 and 10.
    EXPECT_EQ(labels, (QStringList{"Adding 4/10", "Adding 8/10", "Adding 10/10"}));
    EXPECT_EQ(toastText(), "10 item(s) added to export queue");
    // One line for the whole request. A count of three would mean that it is logged for each
    // batch.
    EXPECT_EQ(log.count("item(s) to export queue via render settings"), 1);
    // The import check marks stay for Add to Queue.
    EXPECT_EQ(ImportQueuePanelController::checkedCount(MainWindowTestAccess::form(*window).listWidget_import), 10);
}

// A new user's first Add to Queue: the proposed folder is the program's own default, which does
// not exist yet on a fresh home; the program makes it. A folder the user chose that is gone is
// still refused and not made.
TEST_F(MainWindowQueueTest, TheFirstExportOfANewUserMakesOnlyTheDefaultFolder) {
    const std::filesystem::path home = folder() / "fresh-home";
    std::filesystem::create_directories(home);
    // Both variables are set before the window opens and point into the new home, so that folders
    // and settings of the account running the tests play no part. The ASSERT on the default path
    // confirms that the change took effect.
    test::ScopedEnv homeVariable("HOME", home.c_str());
    test::ScopedEnv configVariable("XDG_CONFIG_HOME", (home / ".config").c_str());
    const QString defaultRoot = qpath(home / "Videos" / "QUORVEX-Export");
    ASSERT_EQ(DefaultExportRootPath(), defaultRoot);
    auto window = openWindow();
    importChecked(*window, {qpath(writeClip("A001_C001.qvxc"))});
    ExportQueueModel* model = MainWindowTestAccess::queueModel(*window);

    // What one pass through the dialog showed: the folder proposed, whether the dialog refused to
    // close, and the message beside the folder.
    struct Attempt {
        QString proposed;
        bool stayedOpen = false;
        QString rootError;
    };
    auto addToQueue = [&] {
        Attempt attempt;
        test::whenModalShown([&](QDialog& dialog) {
            // Read before the click, while the field still holds the program's own proposal.
            attempt.proposed = dialog.findChild<QLineEdit*>("outputRootEdit")->text();
            dialog.findChild<QPushButton*>("addToQueueButton")->click();
            // The click is handled before it returns, so a dialog that accepted its input is
            // already closed here and one that refused is still visible.
            attempt.stayedOpen = dialog.isVisible();
            // isHidden is true only for a label that was hidden itself. isVisible would also be
            // false when just the dialog around it has closed.
            if (auto* error = dialog.findChild<QLabel*>("outputRootError"); error != nullptr && !error->isHidden())
                attempt.rootError = error->text();
            // A refused dialog has to be closed by hand, or the addToQueue call that opened it
            // would not return.
            if (dialog.isVisible()) dialog.reject();
        });
        Access::addToQueue(*window);
        return attempt;
    };

    const Attempt first = addToQueue();
    EXPECT_EQ(first.proposed, defaultRoot);
    EXPECT_FALSE(first.stayedOpen) << first.rootError.toStdString();
    EXPECT_TRUE(QFileInfo(defaultRoot).isDir());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->Size() == 1; }, 10000));
    ExportItem job;
    ASSERT_TRUE(model->GetItem(0, job));
    EXPECT_EQ(QString::fromStdString(job.outputDir), defaultRoot);

    const QString gone = qpath(home / "Removable" / "Exports");
    // Changed while the window is open, so the dialog must read the settings each time it opens
    // and not once at start.
    QSettings().setValue("lastExportDir", gone);
    QSettings().setValue("lastExportDirUserSelected", true);
    const Attempt chosen = addToQueue();
    EXPECT_EQ(chosen.proposed, gone);
    EXPECT_TRUE(chosen.stayedOpen);
    EXPECT_EQ(chosen.rootError, QStringLiteral("Path not found"));
    EXPECT_FALSE(QFileInfo::exists(gone));
    // The parent is checked too, because creating the whole path would have left Removable behind
    // even if the last folder were removed again.
    EXPECT_FALSE(QFileInfo::exists(qpath(home / "Removable")));
    EXPECT_EQ(model->Size(), 1);
}

TEST_F(MainWindowQueueTest, UntouchedRangeCoversTheWholeClip) {
    auto window = openWindow();
    importChecked(*window, {qpath(writeClip("long.qvxc", 100)), qpath(writeClip("one.qvxc", 1)),
                            qpath(writeClip("shown.qvxc"))});
    QListWidget* list = MainWindowTestAccess::form(*window).listWidget_import;
    list->setCurrentRow(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 5000));
    // Puts the first two clips back into the state of clips whose range was never set. The third
    // one is on screen, so the two under test are not the one the window is showing.
    for (int row : {0, 1}) {
        core::FileInstance* instance = Access::library(*window)->getFileInstance(row);
        instance->range = MyPoint{0, 0};
        instance->rangeInitialized = false;
    }
    std::vector<MyPoint> ranges;
    test::whenModalShown([&](QDialog& dialog) {
        for (const RenderTaskDraft& draft : static_cast<RenderSettingsDialog&>(dialog).drafts())
            ranges.push_back(draft.range);
        dialog.reject();
    });
    Access::addToQueue(*window);
    // Stops the test here if the drafts are missing, as the next lines index into the vector.
    ASSERT_EQ(ranges.size(), 3u);
    // 100 frames give 0 to 99. The one-frame clip gives 0 to 0, which equals the stored
    // placeholder but is here the correct whole range.
    EXPECT_EQ(ranges[0], (MyPoint{0, 99}));
    EXPECT_EQ(ranges[1], (MyPoint{0, 0}));
    EXPECT_EQ(MainWindowTestAccess::queueModel(*window)->Size(), 0);
}

TEST_F(MainWindowQueueTest, ImportedClipExportedFromTheQueueLeavesIt) {
    // The whole path runs once per appearance, each time with new settings, new app data and its
    // own clip name and export folder.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QString root;
        auto window = openFreshWindow(dark, root);
        Ui_MainWindowUI& form = MainWindowTestAccess::form(*window);
        importChecked(*window, {qpath(writeClip(dark ? "A001_C008.qvxc" : "A001_C007.qvxc"))});
        ExportQueueModel* model = MainWindowTestAccess::queueModel(*window);
        test::whenModalShown([](QDialog& dialog) { dialog.findChild<QPushButton*>("addToQueueButton")->click(); });
        Access::addToQueue(*window);
        // The toast appears when adding is finished, so waiting for it as well avoids going on
        // while the window is still busy.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->Size() == 1 && Toast::current() != nullptr; }, 10000));
        ExportItem job;
        ASSERT_TRUE(model->GetItem(0, job));
        EXPECT_EQ(job.formatIndex, 1);  // H.264 (MP4)

        form.tabWidget->setCurrentIndex(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 5000));
        ASSERT_TRUE(test_support::waitForPreviewPicture(*window));
        EXPECT_TRUE(test_support::grabWithPreview(*window).save(
            test_support::uiArtifact(dark ? "queue_tab_current_item_dark.png" : "queue_tab_current_item_light.png")));

        bool finished = false;
        test::whenModalShown([&](QDialog& dialog) {
            auto& exportDialog = static_cast<ExportDialog&>(dialog);
            // Ticked before the start button is pressed, so that it holds for this run. It is what
            // empties the queue afterwards.
            dialog.findChild<QCheckBox*>("checkBox_removeAfterExport")->setChecked(true);
            test::primaryButton(exportDialog)->click();
            // The running dialog once its layout has given the clip's name its width.
            QCoreApplication::processEvents();
            exportDialog.grab().save(test_support::uiArtifact(dark ? "export_running_dark.png" : "export_running_light.png"));
            // Waits inside the modal callback; the event loop keeps turning there, so the export
            // makes progress while the test waits.
            finished = QTest::qWaitFor(
                [&] { return exportDialog.currentViewState() == ExportDialog::ViewState::Finished; }, 120000);
            dialog.done(QDialog::Accepted);
        });
        Access::exportAll(*window);
        EXPECT_TRUE(finished);
        EXPECT_EQ(model->Size(), 0);
        // The tab changes on a later turn after the dialog has closed, so it is waited for and not
        // read at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.tabWidget->currentIndex() == 0; }, 5000));

        // Searched with subfolders, because the output path of a job may lie below the export
        // root.
        QDirIterator videos(root, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(videos.hasNext());
        const QString probe = test::probeVideo(videos.next());
        EXPECT_TRUE(probe.contains("codec_name=h264")) << probe.toStdString();
        // 128 is the width writeClip gives its clips, so the video kept the source size.
        EXPECT_TRUE(probe.contains("width=128")) << probe.toStdString();
    }
}

// A clip whose own name is long (230 characters) gets a default output name that the export could
// not complete once it adds its timestamp: the render-settings dialog says so and keeps the job
// until a shorter name is typed, and that name exports.
TEST_F(MainWindowQueueTest, ADefaultNameTooLongToExportWaitsForAShorterOne) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QString root;
        auto window = openFreshWindow(dark, root);
        // 225 letters and the five characters of the suffix make the 230. The letter differs
        // between the runs, so the two clips have different names.
        importChecked(*window, {qpath(writeClip(std::string(225, dark ? 'd' : 'l') + ".qvxc"))});
        ExportQueueModel* model = MainWindowTestAccess::queueModel(*window);
        bool refused = false;
        QString error;
        test::whenModalShown([&](QDialog& dialog) {
            auto* add = dialog.findChild<QPushButton*>("addToQueueButton");
            add->click();
            // Both conditions together show a refusal: the dialog is still open after the click
            // and was not accepted.
            refused = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            auto* label = dialog.findChild<QLabel*>("filenameError");
            if (!label->isHidden()) error = label->text();
            QCoreApplication::processEvents();
            dialog.grab().save(test_support::uiArtifact(dark ? "render_settings_name_too_long_dark.png"
                                                              : "render_settings_name_too_long_light.png"));
            auto* name = dialog.findChild<QLineEdit*>("filenameCardEdit");
            // The typed text replaces the selected default name. Without the selection it would be
            // inserted into the long name and make it longer still.
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("Take One"));
            // Return finishes the edit, so the second click on the add button works with the new
            // name.
            QTest::keyClick(name, Qt::Key_Return);
            add->click();
        });
        Access::addToQueue(*window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->Size() == 1; }, 10000));
        EXPECT_TRUE(refused) << "the dialog took a name the export cannot complete";
        EXPECT_TRUE(error.contains(QStringLiteral("timestamp"))) << error.toStdString();
        ExportItem job;
        ASSERT_TRUE(model->GetItem(0, job));
        // Only "Take One" was typed; the extension comes from the chosen format.
        EXPECT_EQ(job.outputName, "Take One.mp4");
        if (dark) continue;  // one export shows the typed name goes through

        MainWindowTestAccess::form(*window).tabWidget->setCurrentIndex(1);
        EXPECT_TRUE(exportQueue(*window));
        // The pattern expects an underscore and further text between the typed name and the
        // extension, which is where the export puts its timestamp. Only the root itself is
        // searched, so a file in a subfolder would not count.
        QDirIterator videos(root, {"Take One_*.mp4"}, QDir::Files);
        ASSERT_TRUE(videos.hasNext()) << "the typed name did not export";
        EXPECT_TRUE(test::probeVideo(videos.next()).contains("codec_name=h264"));
    }
}

// The clip settings reach the exported video: two clips get a custom 1920 x 1080 Fit frame, the
// second also +1 EV; both are queued and exported as H.264 from the queue.
TEST_F(MainWindowQueueTest, FrameSizeAndExposureOfEachClipReachItsExport) {
    const QString root = useExportFolder("out");
    auto window = openWindow();
    Ui_MainWindowUI& form = MainWindowTestAccess::form(*window);
    importChecked(*window, {qpath(writeClip("A001_C001.qvxc")), qpath(writeClip("A001_C002.qvxc"))});
    for (const int row : {0, 1}) {
        form.listWidget_import->setCurrentRow(row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 5000));
        // Entries are found by their stored data and not by row number, so the test does not
        // depend on the order of the list.
        form.comboBox_frame_resolution->setCurrentIndex(form.comboBox_frame_resolution->findData(QStringLiteral("custom")));
        form.spinBox_frame_width->setValue(1920);
        form.spinBox_frame_height->setValue(1080);
        form.comboBox_frame_fit_rule->setCurrentIndex(form.comboBox_frame_fit_rule->findData(0));
        // Only the second clip gets the extra stop. The first stays at its default and serves as
        // the reference for brightness.
        if (row == 1) form.lineEdit_Exposure->setValue(1.0);
        // The export resolution follows the frame size of the clip without being set here, and the
        // queued job later has to carry it into the video.
        EXPECT_EQ(form.comboBox_export_resolution_main->currentData().toString(), QStringLiteral("1920x1080"));
    }

    ExportQueueModel* model = MainWindowTestAccess::queueModel(*window);
    test::whenModalShown([](QDialog& dialog) { dialog.findChild<QPushButton*>("addToQueueButton")->click(); });
    Access::addToQueue(*window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->Size() == 2; }, 10000));
    for (int row = 0; row < 2; ++row) {
        ExportItem job;
        ASSERT_TRUE(model->GetItem(row, job));
        EXPECT_EQ(job.formatIndex, 1);  // H.264 (MP4)
    }

    form.tabWidget->setCurrentIndex(1);
    ASSERT_TRUE(exportQueue(*window));

    // -1 marks a clip for which no video was found. The search order of the files is not fixed, so
    // each result is stored under its clip and not in the order of arrival.
    double luma[2] = {-1.0, -1.0};
    QDirIterator videos(root, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (videos.hasNext()) {
        const QString path = videos.next();
        const QString probe = test::probeVideo(path);
        EXPECT_TRUE(probe.contains("codec_name=h264")) << probe.toStdString();
        EXPECT_TRUE(probe.contains("width=1920")) << probe.toStdString();
        EXPECT_TRUE(probe.contains("height=1080")) << probe.toStdString();
        luma[QFileInfo(path).fileName().contains("C002") ? 1 : 0] = test::meanLumaOfFirstFrame(path);
    }
    // Fails if one of the two videos is missing, since its entry is then still -1 and the
    // comparison below would mean nothing.
    ASSERT_GE(luma[0], 0.0);
    ASSERT_GE(luma[1], 0.0);
    // The margin of 5 keeps small differences between two encodes from passing as the extra stop:
    // 60 against 64 fails, 60 against 66 passes.
    EXPECT_GT(luma[1], luma[0] + 5.0) << "0 EV " << luma[0] << ", +1 EV " << luma[1];
}

}  // namespace
}  // namespace quorvex::app::ui
