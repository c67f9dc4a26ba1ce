// The main window with real clips: the reasons a source cannot be used, importing from the
// system's hand-over with the batch dialog and the summary toasts, the activated clip's status
// texts, preview and stored state, missing and broken files, the control refresh after check
// changes, and the per-clip parameters on the settings widgets. Synthesised clips, the real
// decoder, engine and GL ISP. Screenshots of a loaded clip (light and dark) and of a missing
// file land in the build folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/platform/qt_platform_gl.h"
#include "app/ui/dialogs/busy_progress_dialog.h"
#include "app/ui/source_availability.h"
#include "app/ui/preview_fit_rect.h"
#include "app/ui/widgets/check_name_item_widget.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/scope_canvas.h"
#include "app/ui/widgets/scope_widget.h"
#include "app/ui/widgets/toast.h"
#include "core/file/file_instance_manager.h"
#include "core/interfaces/platform_gl.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/app/ui/main_window_sources_probe.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/core/isp/log_capture.h"
#include "tests/support/clip_synth.h"

namespace quorvex::app::ui {
namespace {

using Access = MainWindowTestAccess;
using quorvex::test::LogCapture;
using quorvex::test::ScopedEnv;
using test_support::MainWindowTest;

// The expected texts below follow from these numbers: 256x144 appears in the metadata and in the
// "Original" size entry, frames 0 to 47 form the range "[0, 47]", and 48 frames at 24 FPS give the
// duration 00:02.00. Change them together with those texts.
constexpr int kClipWidth = 256;
constexpr int kClipHeight = 144;
constexpr int kClipFrames = 48;

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// An existing file is truncated first, so the same helper creates files and also damages a clip in
// place by overwriting it with zeros or cutting it short.
void writeBytes(const std::filesystem::path& path, size_t size, char value = 'x') {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(size, value);
}

// Gives an empty string when no toast is up, so a missing toast fails the text comparison instead
// of dereferencing null.
QString toastText() { return Toast::current() != nullptr ? Toast::current()->text() : QString(); }

// The texts of a row widget's visible labels.
QStringList rowLabels(QListWidget* list, int row) {
    QStringList texts;
    // A row without a widget yields an empty list. The label check uses isHidden(), which asks
    // whether the label itself was hidden, so labels still count while the window or their tab is
    // not on screen.
    if (QWidget* widget = list->itemWidget(list->item(row)))
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (!label->isHidden()) texts << label->text();
    return texts;
}

// The whole suite shares one clip folder, written once.
class ClipWindowTest : public MainWindowTest {
protected:
    // Runs once per test suite, and so again for ClipWindowLook, which inherits it. The tests
    // create their windows in their own bodies, after the profile and the platform GL are in
    // place.
    static void SetUpTestSuite() {
        test::useCoreProfileByDefault();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    }

    // Runs before each test and writes the three clips anew, so a test may rename, zero or delete
    // them. The base SetUp comes before the first use of folder(), and a failed write here keeps
    // the test body from running.
    void SetUp() override {
        MainWindowTest::SetUp();
        for (const char* name : {"A.qvxc", "B.qvxc", "C.qvxc"})
            ASSERT_FALSE(
                test::writeSyntheticClip(folder() / name, kClipWidth, kClipHeight, kClipFrames)
                    .empty());
    }

    std::filesystem::path clip(const char* name) const { return folder() / name; }

    std::unique_ptr<MainWindow> openWindow(bool dark = false) { return openShownWindow(dark); }

    // The import continues on the event loop after openFilesFromOS returns, so this spins the loop
    // until it ends or 20 s pass. A failed ASSERT leaves only this helper, not the calling test,
    // so callers that depend on the rows check the list's count themselves.
    static void importAndWait(MainWindow& window, const QStringList& paths) {
        window.openFilesFromOS(paths);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(window); }, 20000));
    }
};

TEST(SourceAvailability, ReasonsFollowTheFileOnDisk) {
    test::TempDir dir;
    // 4095 and 4096 bytes sit on either side of the size check: one byte short is refused, and
    // exactly 4096 passes although the content is nothing but 'x'.
    writeBytes(dir / "short.qvxc", 4095);
    writeBytes(dir / "header.qvxc", 4096);
    writeBytes(dir / "C.QVXC", 4096);
    // The hidden file and the text file are well past the size limit, so their reasons must come
    // from the name and not from the length.
    writeBytes(dir / ".a.qvxc", 8192);
    writeBytes(dir / "x.txt", 8192);
    std::filesystem::create_directory(dir / "folder");
    // Opening a FIFO for reading blocks until a writer appears, so a check that opened the path
    // before looking at its type would hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe.qvxc").c_str(), 0600), 0);
    struct Case {
        QString path;
        const char* reason;
        bool transient;
    };
    // An empty reason means the file is usable. The loop derives the expected
    // isSourceFileActionable result from it, and the empty reason itself counts as not transient.
    const std::vector<Case> cases = {
        {QStringLiteral("   "), "File path unavailable", true},
        {qpath(dir / "missing.qvxc"), "File not found", true},
        {qpath(dir / "pipe.qvxc"), "Not a regular file", true},
        {qpath(dir / ".a.qvxc"), "Hidden file unsupported", false},
        {qpath(dir / "folder"), "No DNG files in folder", false},
        {qpath(dir / "x.txt"), "Unsupported file type", true},
        {qpath(dir / "short.qvxc"), "Invalid QVXC file: file is smaller than its header", false},
        {qpath(dir / "header.qvxc"), "", false},
        {qpath(dir / "C.QVXC"), "", false},
        // Examined as given: a trailing blank names another file.
        {qpath(dir / "header.qvxc") + QLatin1Char(' '), "File not found", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(sourceFileUnavailableReason(c.path).toStdString(), c.reason);
        EXPECT_EQ(isSourceFileActionable(c.path), std::string(c.reason).empty());
        EXPECT_EQ(isTransientSourceUnavailableReason(QString::fromLatin1(c.reason)), c.transient);
    }
    // This is the text markListItemOpenFailed stores below. It is not transient, unlike "File not
    // found", which can go away when the file comes back.
    EXPECT_FALSE(isTransientSourceUnavailableReason(QStringLiteral("Failed to open file")));
    EXPECT_EQ(buildFileNotFoundMessage(QString()), QStringLiteral("File Not Found"));
    EXPECT_EQ(buildFileNotFoundMessage(QStringLiteral("A.qvxc")),
              QStringLiteral("File Not Found:\nA.qvxc"));

    QListWidgetItem item;
    markListItemOpenFailed(&item);
    EXPECT_EQ(item.data(ListRowRole::UnavailableReason).toString(),
              QStringLiteral("Failed to open file"));
    EXPECT_EQ(item.data(ListRowRole::StatusText).toString(), QStringLiteral("Failed to open file"));
    EXPECT_FALSE(item.data(ListRowRole::SourceAvailable).toBool());
    // A failed row stays enabled, checkable and selectable, so it can still be picked, for example
    // to remove it. testFlags needs all three flags to be set.
    EXPECT_TRUE(
        item.flags().testFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable));
    clearListItemOpenFailed(&item);
    // Clearing must leave the role unset: an empty string stored there would still be a valid
    // QVariant and fail this check.
    EXPECT_FALSE(item.data(ListRowRole::UnavailableReason).isValid());
}

TEST(VideoAspectMat, LargestCentredRectangleOfTheAspect) {
    struct Case {
        QRect area;
        double aspect;
        QRect mat;
    };
    // First case: 1000 / (16/9) = 562.5, rounded to 563 high, and (1000 - 563) / 2 = 218.5 gives
    // top 218. Second: the height limits, 400 * 16/9 = 711.1 gives 711 wide, and 10 + (1000 - 711)
    // / 2 = 154.5 gives left 154. An area without width gives a null rectangle.
    for (const Case& c : {Case{QRect(0, 0, 1000, 1000), 1920.0 / 1080.0, QRect(0, 218, 1000, 563)},
                          Case{QRect(10, 20, 1000, 400), 16.0 / 9.0, QRect(154, 20, 711, 400)},
                          Case{QRect(0, 0, 0, 100), 1.5, QRect()}}) {
        EXPECT_EQ(previewFitRect(c.area, c.aspect), c.mat);
    }
}

// The parameter chooses the dark appearance. WithParamInterface is added next to the fixture
// because the fixture already derives from a gtest class, which rules out TestWithParam.
class ClipWindowLook : public ClipWindowTest, public ::testing::WithParamInterface<bool> {};

// One clip handed over by the system: progress on the Import button, the summary, the row, and
// the clip opened paused at its first frame with its texts and a drawn picture.
TEST_P(ClipWindowLook, ImportedClipOpensPausedWithItsStatusTexts) {
    const bool dark = GetParam();
    std::unique_ptr<MainWindow> window = openWindow(dark);
    Ui_MainWindowUI& form = Access::form(*window);
    window->openFilesFromOS({qpath(clip("A.qvxc"))});
    // Checked before the event loop gets a turn, so the count still stands at 0 of 1 and the
    // button is locked from the moment the batch is accepted.
    EXPECT_EQ(form.pushButton_import->text(), QStringLiteral("Importing 0/1"));
    EXPECT_FALSE(form.pushButton_import->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(*window); }, 20000));

    EXPECT_EQ(toastText(), QStringLiteral("Import complete: added 1"));
    EXPECT_TRUE(form.pushButton_import->isEnabled());
    ASSERT_EQ(form.listWidget_import->count(), 1);
    EXPECT_TRUE(rowLabels(form.listWidget_import, 0).contains(QStringLiteral("QVXC")));
    EXPECT_TRUE(Access::clipLoaded(*window));
    EXPECT_FALSE(Access::engine(*window)->isPlaying());
    // Frame numbers start at 0, so the last of 48 frames is 47 while the total still reads 48.
    EXPECT_EQ(form.label_frame->text(), QStringLiteral("[0, 47] \u2022 Current 0 - Total 48"));
    EXPECT_EQ(Access::baseTitle(*window), QStringLiteral("QUORVEX Ruru \u2014 A.qvxc [Import]"));
    // The size is taken from the written file, in units of 1024 * 1024 bytes, so the expected text
    // does not depend on how large the synthetic clip turns out.
    const double megabytes =
        static_cast<double>(QFileInfo(qpath(clip("A.qvxc"))).size()) / (1024.0 * 1024.0);
    EXPECT_EQ(form.label_metadata->text(),
              QStringLiteral(
                  "2025-09-17 00:00:00 | %1MB | 00:02.00 | 48 frames | Recorded 24 FPS | 256x144 | "
                  "Shutter 360\u00B0 | ISO 400 | WB 6500K / CC +0.0")
                  .arg(megabytes, 0, 'f', 1));
    // A file name can hold characters that look like markup. With automatic format detection a
    // QLabel could render such a name as rich text instead of showing it literally.
    EXPECT_EQ(form.label_filename->textFormat(), Qt::PlainText);

    // The preview draws the clip: the picture is not one flat colour.
    ASSERT_TRUE(test_support::waitForPreviewPicture(*window));
    QTest::qWait(100);
    // The picture is for people to look at: the test checks that it was saved, not what it shows.
    EXPECT_TRUE(test_support::grabWithPreview(*window).save(
        test_support::uiArtifact(dark ? QStringLiteral("main_window_clip_dark.png")
                                      : QStringLiteral("main_window_clip_light.png"))));
}

INSTANTIATE_TEST_SUITE_P(Appearances, ClipWindowLook, ::testing::Values(false, true),
                         [](const auto& info) {
                             // Replaces the index in the test names with the appearance. gtest
                             // requires these suffixes to be unique and free of blanks.
                             return info.param ? std::string("dark") : std::string("light");
                         });

TEST_F(ClipWindowTest, ImportSummariesAndTheBusyDialog) {
    std::unique_ptr<MainWindow> window = openWindow();
    Ui_MainWindowUI& form = Access::form(*window);
    const QString a = qpath(clip("A.qvxc"));
    writeBytes(folder() / "x.txt", 8192);

    // Six paths show the cancelable dialog at once; cancelled before the first turn, nothing is
    // added.
    window->openFilesFromOS({a, a, a, a, a, a});
    auto* busy = window->findChild<BusyProgressDialog*>();
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(busy->windowTitle(), QStringLiteral("Import Files"));
    // No event loop turn has passed since the hand-over, so the cancel arrives before any path has
    // been imported.
    busy->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(*window); }, 20000));
    EXPECT_EQ(toastText(), QStringLiteral("Import canceled"));
    EXPECT_EQ(form.listWidget_import->count(), 0);

    struct Case {
        QStringList paths;
        const char* toast;
        int rowsAfter;
    };
    // The cases share one window and run in order, so the row counts add up: 5, still 5, 5 + 3 =
    // 8, still 8. A lone failing path is reported by name and reason, one failure among successes
    // is named in brackets, and two failures are just counted. y.txt is never written, so both
    // paths of the last case are missing.
    const std::vector<Case> cases = {
        {{a, a, a, a, a}, "Import complete: added 5", 5},
        {{qpath(folder() / "gone.qvxc")}, "gone.qvxc: File not found", 5},
        {{a, qpath(clip("B.qvxc")), qpath(folder() / "x.txt"), qpath(clip("C.qvxc"))},
         "Import complete: added 3, 1 failed (x.txt: Unsupported file type)",
         8},
        {{qpath(folder() / "gone.qvxc"), qpath(folder() / "y.txt")}, "Import complete: 2 failed", 8},
    };
    // Files from the Import button or a drop; a launch with a listed file opens its row instead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        MainWindowSourcesProbe::importFiles(*window, c.paths);
        // Batches of up to five paths show no dialog at the start, where six did above. This also
        // fails if the canceled dialog is still a child of the window.
        EXPECT_EQ(window->findChild<BusyProgressDialog*>(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(*window); }, 20000));
        EXPECT_EQ(toastText().toStdString(), c.toast);
        EXPECT_EQ(form.listWidget_import->count(), c.rowsAfter);
    }
    // The same file again is a copy of its own; the last one added is the current clip.
    const QStringList second = rowLabels(form.listWidget_import, 1);
    EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](const QString& t) {
        return t.startsWith("Copied ");
    })) << second.join(" | ").toStdString();
    // The last case added nothing, so the current row is still the last of the eight, C.qvxc from
    // the batch before it.
    EXPECT_EQ(form.listWidget_import->currentRow(), 7);
}

// Each clip keeps its own settings across activations; a deleted file and a broken one are
// shown as such and never opened.
TEST_F(ClipWindowTest, ActivationKeepsEachClipsStateAndReportsUnusableFiles) {
    std::unique_ptr<MainWindow> window = openWindow();
    Ui_MainWindowUI& form = Access::form(*window);
    importAndWait(*window, {qpath(clip("A.qvxc")), qpath(clip("B.qvxc")), qpath(clip("C.qvxc"))});
    QListWidget* list = form.listWidget_import;
    ASSERT_EQ(list->count(), 3);

    // The values are read right after each setCurrentRow, without a wait, so storing the old
    // clip's settings and loading the new clip's must finish within the call.
    list->setCurrentRow(0);
    form.lineEdit_Exposure->setValue(1.5);
    form.lineEdit_WB->setValue(4300);
    list->setCurrentRow(1);
    EXPECT_DOUBLE_EQ(form.lineEdit_Exposure->value(), 0.0);
    EXPECT_EQ(form.lineEdit_WB->value(), 6500);
    list->setCurrentRow(0);
    EXPECT_DOUBLE_EQ(form.lineEdit_Exposure->value(), 1.5);
    EXPECT_EQ(form.lineEdit_WB->value(), 4300);
    // The exposure slider counts twentieths of a stop: 1.5 * 20 = 30.
    EXPECT_EQ(form.horizontalSlider_Exposure->value(), 30);

    // Deleted: the overlay instead of the preview, the missing texts, no decoder in the engine.
    std::filesystem::rename(clip("B.qvxc"), folder() / "B.saved");
    list->setCurrentRow(1);
    EXPECT_EQ(form.label_video->text(), QStringLiteral("File Not Found:\nB.qvxc"));
    EXPECT_EQ(form.label_video->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.label_filename->text(), QStringLiteral("B.qvxc [Missing]"));
    EXPECT_EQ(form.label_metadata->text(), QStringLiteral("File missing"));
    EXPECT_EQ(Access::baseTitle(*window),
              QStringLiteral("QUORVEX Ruru \u2014 B.qvxc [Import] [Missing]"));
    EXPECT_FALSE(Access::clipLoaded(*window));
    // A width of 0 shows that the engine holds no decoder, so clip A does not stay open behind the
    // overlay.
    EXPECT_EQ(Access::engine(*window)->getWidth(), 0);
    QTest::qWait(50);
    EXPECT_TRUE(window->grab().save(
        test_support::uiArtifact(QStringLiteral("main_window_file_not_found.png"))));

    // Zeroed: the decoder cannot open it; the failure is kept and the file is not tried again.
    const auto size = std::filesystem::file_size(clip("C.qvxc"));
    writeBytes(clip("C.qvxc"), size, '\0');
    LogCapture log;
    list->setCurrentRow(2);
    EXPECT_EQ(toastText(), QStringLiteral("Failed to open decoder"));
    EXPECT_EQ(list->item(2)->data(ListRowRole::UnavailableReason).toString(),
              QStringLiteral("Failed to open file"));
    // Going back to A shows that a good clip still opens after the failure. It also makes the next
    // selection of row 2 a real change, since selecting the current row again signals nothing.
    list->setCurrentRow(0);
    EXPECT_TRUE(Access::clipLoaded(*window));
    list->setCurrentRow(2);
    EXPECT_EQ(form.label_video->text(), QStringLiteral("Failed to open file"));
    // One attempt for two activations: the second one showed the stored reason without asking for
    // a decoder.
    EXPECT_EQ(log.count("[ImportDecode] getDecoder begin row=2"), 1);

    // The clips that failed to open kept their own settings: the widgets showed another clip's.
    std::filesystem::rename(folder() / "B.saved", clip("B.qvxc"));
    // B was refused because its file was missing, a transient reason, so it opens again once the
    // file is back without a new import. The widgets last held A's 1.5 and 4300, which must not
    // have been saved as B's.
    list->setCurrentRow(1);
    EXPECT_TRUE(Access::clipLoaded(*window));
    EXPECT_DOUBLE_EQ(form.lineEdit_Exposure->value(), 0.0);
    EXPECT_EQ(form.lineEdit_WB->value(), 6500);
}

// Two checked rows, one usable; three check changes in one turn cost one cached refresh.
TEST_F(ClipWindowTest, RefreshCountsUsableCheckedRowsOnce) {
    // The stage lines counted below belong to this trace, so it is switched on before the window
    // exists.
    const ScopedEnv trace("QUORVEX_TRACE_TAB_SWITCH", "1");
    std::unique_ptr<MainWindow> window = openWindow();
    Ui_MainWindowUI& form = Access::form(*window);
    importAndWait(*window, {qpath(clip("A.qvxc")), qpath(clip("B.qvxc"))});
    QListWidget* list = form.listWidget_import;
    ASSERT_EQ(list->count(), 2);
    // Ten bytes are fewer than the header needs. The file is cut after the import, so the row is
    // already in the list when its source becomes unusable.
    writeBytes(clip("B.qvxc"), 10, '\0');
    // Lets work left over from the import run before the log capture starts, so its refresh lines
    // are not counted.
    QTest::qWait(0);

    LogCapture log;
    // No event loop turn passes between these calls, so the refresh must be deferred and merged to
    // log a single line. The sequence ends with both rows ticked.
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Unchecked);
    list->item(1)->setCheckState(Qt::Checked);
    QTest::qWait(50);
    EXPECT_EQ(log.count("[TabSwitch] stage=updateUI_cached"), 1);

    // A full refresh finds row 1 unusable.
    Access::refresh(*window);
    // Export and queue count ticked rows with a usable source, 1 here. Remove counts ticked rows
    // whether usable or not, 2 here, so a broken entry can still be taken off the list.
    EXPECT_EQ(form.pushButton_exportone->text(), QStringLiteral(" Export Selected (1)"));
    EXPECT_EQ(form.pushButton_delete_import->text(), QStringLiteral(" Remove (2)"));
    EXPECT_EQ(form.pushButton_addtoqueue->text(), QStringLiteral(" Add Selected to Queue (1)"));
    EXPECT_TRUE(form.pushButton_exportone->isEnabled());
    EXPECT_FALSE(list->item(1)->data(ListRowRole::SourceAvailable).toBool());
    EXPECT_EQ(list->item(1)->data(ListRowRole::StatusText).toString(),
              QStringLiteral("Invalid QVXC file: file is smaller than its header"));

    // "Select All" unticks when every row is ticked, else ticks them all.
    QPushButton* selectAll = window->findChild<QPushButton*>(QStringLiteral("pushButton_clip_select_all"));
    ASSERT_NE(selectAll, nullptr);
    // Both rows are ticked at this point, so the first click unticks them. The unusable row is
    // toggled along with the good one.
    selectAll->click();
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    selectAll->click();
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);

    // An emptied list unloads the clip: no decoder, no frame text, the transport disabled.
    list->clear();
    Access::refresh(*window);
    EXPECT_FALSE(Access::clipLoaded(*window));
    EXPECT_EQ(Access::engine(*window)->getWidth(), 0);
    EXPECT_TRUE(form.label_frame->text().isEmpty());
    EXPECT_FALSE(form.pushButton_playpause->isEnabled());
    // With no ticked rows left the button drops its count and returns to the text for the current
    // clip.
    EXPECT_EQ(form.pushButton_exportone->text(), QStringLiteral(" Export Current"));
}

// Only drags that carry a local clip file are taken; a drop on the queue tab shows the import
// tab with the new clip; every preview ISP takes the start-up pixel-buffer mode.
TEST_F(ClipWindowTest, DroppedClipsImportIntoTheImportTab) {
    std::unique_ptr<MainWindow> window = openWindow();
    Ui_MainWindowUI& form = Access::form(*window);
    // Set before a clip is loaded and checked at the end on the ISP in use after the drop, so the
    // mode has to carry over to it.
    window->setPBOMode(QStringLiteral("orphan"));
    writeBytes(folder() / "x.txt", 100);
    struct Case {
        QList<QUrl> urls;
        bool accepted;
    };
    const QUrl clipA = QUrl::fromLocalFile(qpath(clip("A.qvxc")));
    // The remote address ends in the right extension but is not a local file, so it is refused. In
    // the last case one usable clip is enough for the whole drag to be accepted despite the text
    // file beside it.
    for (const Case& c : {Case{{QUrl::fromLocalFile(qpath(folder()))}, false},
                          Case{{QUrl::fromLocalFile(qpath(folder() / "x.txt"))}, false},
                          Case{{QUrl(QStringLiteral("https://example.com/A.qvxc"))}, false},
                          Case{{QUrl::fromLocalFile(qpath(folder() / "x.txt")), clipA}, true}}) {
        QMimeData data;
        data.setUrls(c.urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        // The event starts out refused, so an accepted result has to come from the window's
        // handling of it.
        enter.setAccepted(false);
        QApplication::sendEvent(window.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted)
            << QUrl::toStringList(c.urls).join(' ').toStdString();
    }

    form.tabWidget->setCurrentIndex(1);
    QMimeData data;
    // The folder travels with the clip but adds no row, which is why one row is expected below.
    data.setUrls({QUrl::fromLocalFile(qpath(folder())), clipA});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(*window); }, 20000));
    EXPECT_EQ(form.listWidget_import->count(), 1);
    EXPECT_EQ(form.tabWidget->currentIndex(), 0);
    EXPECT_TRUE(Access::clipLoaded(*window));
    EXPECT_EQ(form.label_filename->text(), QStringLiteral("A.qvxc"));
    ASSERT_TRUE(Access::isp(*window));
    EXPECT_EQ(Access::isp(*window)->pboMode(), core::RawISPProcessorGL::ORPHAN);
}

// The frame sizes are those of the clip's active picture, not of its recorded frame; without a
// clip no size is offered.
TEST_F(ClipWindowTest, FrameSizesComeFromTheActivePicture) {
    // The active picture differs from the recorded frame in aspect too: at 1920 wide, 2048x1088
    // would give 1020 lines where 2000x1000 gives 960, so taking the wrong size shows up in the
    // scaled entry.
    CINEMADNG_HEADER header = test::syntheticClipHeader(2048, 1088);
    header.cropWidth = 2000;
    header.cropHeight = 1000;
    ASSERT_FALSE(test::writeSyntheticClip(clip("cropped.qvxc"), header, 1).empty());
    std::unique_ptr<MainWindow> window = openWindow();
    QComboBox* sizes = Access::form(*window).comboBox_frame_resolution;
    EXPECT_EQ(sizes->itemText(0).toStdString(), "Original");
    EXPECT_EQ(sizes->findText(QStringLiteral("Orig. 2K W"), Qt::MatchStartsWith), -1);

    importAndWait(*window, {qpath(clip("cropped.qvxc"))});
    Access::form(*window).listWidget_import->setCurrentRow(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 5000));
    EXPECT_EQ(sizes->itemText(0).toStdString(), "Original (2000x1000)");
    // 1920 x 1000 / 2000 = 960.
    EXPECT_EQ(sizes->itemText(1).toStdString(), "Orig. 2K W (1920x960)");
    EXPECT_TRUE(Access::form(*window).label_metadata->text().contains(QStringLiteral(" | 2000x1000 | ")));
}

// A clip whose file is gone shows none of the clip before it: no scopes, no size, no duration.
TEST_F(ClipWindowTest, AMissingClipLeavesNothingOfTheClipBefore) {
    std::unique_ptr<MainWindow> window = openWindow();
    Ui_MainWindowUI& form = Access::form(*window);
    auto* scopes = window->findChild<ScopeWidget*>();
    ASSERT_NE(scopes, nullptr);
    auto* duration = window->findChild<QLabel*>(QStringLiteral("timeBarTotalLabel"));
    ASSERT_NE(duration, nullptr);
    // Read before any clip is loaded, as the reference for an empty time bar, so the test does not
    // fix what that text is.
    const QString noDuration = duration->text();
    importAndWait(*window, {qpath(clip("A.qvxc")), qpath(clip("B.qvxc"))});
    QListWidget* list = form.listWidget_import;

    list->setCurrentRow(0);
    // The scopes fill some time after activation. Without waiting for data here, the zero columns
    // expected later would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scopes->canvas()->scopeData().columns > 0; }, 10000));
    EXPECT_EQ(form.comboBox_frame_resolution->itemText(0).toStdString(), "Original (256x144)");
    EXPECT_NE(duration->text().toStdString(), noDuration.toStdString());

    // Removed after the import, so B already has its row and the loss is found on activation.
    std::filesystem::remove(clip("B.qvxc"));
    list->setCurrentRow(1);
    ASSERT_EQ(form.label_metadata->text().toStdString(), "File missing");
    // Leaves time for a scope result still under way for A to arrive, which must not fill the
    // scopes again after the switch.
    QTest::qWait(100);
    EXPECT_EQ(scopes->canvas()->scopeData().columns, 0);
    EXPECT_EQ(form.comboBox_frame_resolution->itemText(0).toStdString(), "Original");
    EXPECT_EQ(form.comboBox_export_resolution_main->itemText(0).toStdString(), "Original");
    EXPECT_EQ(duration->text().toStdString(), noDuration.toStdString());
}

TEST_F(ClipWindowTest, ClipParametersReachTheWidgets) {
    std::unique_ptr<MainWindow> window = openWindow();
    Ui_MainWindowUI& form = Access::form(*window);
    struct Case {
        float exposure;
        float tint;
        int wb;
        double exposureShown;
        int exposureSlider;
        double tintShown;
        int tintSlider;
        int wbSlider;
    };
    // Exposure is limited to -5..12 and its slider runs at 20 per stop: 13 becomes 12.0 and 240,
    // -6 becomes -5.0 and -100. Tint shows one decimal while its slider cuts off tenths of the
    // given value: -0.75 shows -0.8 with the slider at -7, 1.37 shows 1.4 with 13. The WB slider
    // works in hundreds, so 6550 gives 65, and 1500 ends at its lower limit of 20.
    for (const Case& c : {Case{13.0f, -0.75f, 6550, 12.0, 240, -0.8, -7, 65},
                          Case{-6.0f, 1.37f, 1500, -5.0, -100, 1.4, 13, 20}}) {
        SCOPED_TRACE(c.exposure);
        UIParams params;
        params.fExposureCompensation = c.exposure;
        params.fTint = c.tint;
        params.nWB = c.wb;
        Access::updateUIParams(*window, params);
        EXPECT_DOUBLE_EQ(form.lineEdit_Exposure->value(), c.exposureShown);
        EXPECT_EQ(form.horizontalSlider_Exposure->value(), c.exposureSlider);
        EXPECT_NEAR(form.lineEdit_Tint->value(), c.tintShown, 1e-9);
        EXPECT_EQ(form.horizontalSlider_Tint->value(), c.tintSlider);
        EXPECT_EQ(form.horizontalSlider_WB->value(), c.wbSlider);
        // The parameters are read back from the widgets, so an exposure outside the range returns
        // limited: 13 comes back as 12.
        const UIParams back = Access::getUIParams(*window);
        EXPECT_FLOAT_EQ(back.fExposureCompensation, static_cast<float>(c.exposureShown));
    }
}

}  // namespace
}  // namespace quorvex::app::ui
