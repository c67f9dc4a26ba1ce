// The main window's import list over time, with synthesised clips, the real decoder, engine and
// GL ISP: the start-up restore in turns with the saved clip reopened, files handed over or
// imported meanwhile, a clip whose file vanished before its turn; the watcher and polls that
// follow a deleted and returned source; removing rows and select mode; presets and
// applying settings to every clip; and a second window restoring what the first one left.
// Screenshots of a restored missing row and of the presets drawer after a load land in the build
// folder, light and dark.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <vector>

#include "app/platform/qt_platform_gl.h"
#include "app/ui/dialogs/busy_progress_dialog.h"
#include "app/ui/dialogs/preset_panel_dialog.h"
#include "app/ui/dialogs/save_preset_dialog.h"
#include "app/ui/source_availability.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/popup_action_card.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/time_range_bar.h"
#include "app/ui/widgets/toast.h"
#include "app/ui/widgets/workflow_button_text_fit.h"
#include "core/file/file_instance_manager.h"
#include "core/interfaces/platform_gl.h"
#include "core/player/player_engine.h"
#include "core/settings/preset_store.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/app/ui/main_window_sources_test_support.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/app/ui/modal_test_support.h"
#include "tests/core/isp/log_capture.h"
#include "tests/support/clip_synth.h"

namespace quorvex::app::ui {
namespace {

using namespace sources_test;

using quorvex::test::LogCapture;

QString toastText() { return Toast::current() != nullptr ? Toast::current()->text() : QString(); }

QString plainText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The colour a slider draws a quarter of the way along its groove: the filled part, while the
// handle stands further on.
QColor filledPartColour(QSlider* slider) {
    const QImage image = slider->grab().toImage();
    return image.pixelColor(image.width() / 4, image.height() / 2);
}

// The window as it looks, with the preview's picture painted over its container, which a widget
// grab cannot show.
bool saveWindowShot(MainWindow& window, const QString& name) {
    GLViewWindow* view = Access::previewView(window);
    QWidget* container = Access::glContainer(window);
    QImage frame;
    const bool drawn = view != nullptr && container != nullptr && container->isVisible() &&
                       QTest::qWaitFor(
                           [&] {
                               frame = view->grabFramebuffer();
                               return !frame.isNull() &&
                                      frame.pixel(frame.width() / 4, frame.height() / 2) !=
                                          frame.pixel(frame.width() * 3 / 4, frame.height() / 2);
                           },
                           10000);
    EXPECT_TRUE(drawn) << name.toStdString();
    QImage shot = window.grab().toImage();
    QPainter painter(&shot);
    if (drawn)
        painter.drawImage(QRect(container->mapTo(&window, QPoint(0, 0)), container->size()), frame);
    // The drawer and the toast are windows of their own over the main window.
    for (QWidget* child : window.findChildren<QWidget*>())
        if (child->isWindow() && child->isVisible())
            painter.drawPixmap(child->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)),
                               child->grab());
    painter.end();
    return shot.save(test_support::uiArtifact(name));
}

// The title and shown message of the next modal dialog, which is then confirmed or cancelled.
struct DialogSeen {
    QString title;
    QString message;
};
void answerNextDialog(DialogSeen& seen, bool confirm) {
    test::whenModalShown([&seen, confirm](QDialog& dialog) {
        seen.title = dialog.windowTitle();
        if (const auto* label = dialog.findChild<QLabel*>(QStringLiteral("label_message")))
            seen.message = plainText(label->text());
        dialog.done(confirm ? 1 : 0);
    });
}

// The texts of the busy dialog, read on every event-loop pass while the window restores, and
// the list's row counts seen at the same moments.
class RestoreRecorder {
public:
    explicit RestoreRecorder(MainWindow& window) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, &window] {
            for (const BusyProgressDialog* dialog : window.findChildren<BusyProgressDialog*>()) {
                if (!dialog->isVisible()) continue;
                for (const QLabel* label : dialog->findChildren<QLabel*>())
                    if (!texts.contains(label->text())) texts << label->text();
            }
            const int rows = Access::form(window).listWidget_import->count();
            if (!rowCounts.contains(rows)) rowCounts << rows;
        });
        timer_.start();
    }
    QStringList texts;
    QList<int> rowCounts;

private:
    QTimer timer_;
};

TEST_F(SourcesWindowTest, TenStoredClipsComeBackInTurnsOfFourAndTheSavedClipReopens) {
    std::vector<std::filesystem::path> clips;
    for (int i = 0; i < 10; ++i) clips.push_back(writeClip("R" + std::to_string(i) + ".qvxc"));
    storeLibrary(clips, 7);
    LogCapture log;
    std::unique_ptr<MainWindow> window = makeWindow(false);
    RestoreRecorder recorder(*window);
    window = showWindow(std::move(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::restoreFinished(*window); }, 10000));
    EXPECT_TRUE(log.contains(
        "[ImportProgress] restore_start total=10 threshold=6 delayMs=300 savedIndex=7"));
    EXPECT_TRUE(log.contains("[ImportProgress] restore_finish restored=10 savedIndex=7"));
    // The dialog was shown at the start, so no delayed show was needed.
    EXPECT_FALSE(log.contains("restore_schedule_show"));
    for (const char* text : {"Loading Files", "Restoring 4/10", "Restoring 8/10"})
        EXPECT_TRUE(recorder.texts.contains(QString::fromLatin1(text)))
            << text << " in " << recorder.texts.join('|').toStdString();
    for (int partial : {1, 2, 3, 5, 6, 7, 9})
        EXPECT_FALSE(recorder.rowCounts.contains(partial)) << partial;
    expectRowsMatchLibrary(*window);
    QListWidget* list = Access::form(*window).listWidget_import;
    EXPECT_EQ(list->item(3)->data(ListRowRole::ItemId).toString(),
              list->item(3)->data(ListRowRole::SourcePath).toString());
    EXPECT_TRUE(waitLoaded(*window, 7));
    EXPECT_TRUE(window->findChildren<BusyProgressDialog*>().isEmpty() ||
                !window->findChild<BusyProgressDialog*>()->isVisible());
}

TEST_F(SourcesWindowTest, RestoreWithoutClipsWithoutASavedClipAndWithFilesArrivingMeanwhile) {
    {
        // No clips: finished at once, no busy dialog.
        std::unique_ptr<MainWindow> window = makeWindow(false);
        RestoreRecorder recorder(*window);
        window = showWindow(std::move(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::restoreFinished(*window); }, 5000));
        EXPECT_TRUE(recorder.texts.isEmpty());
    }
    const std::filesystem::path a = writeClip("A.qvxc");
    const std::filesystem::path b = writeClip("B.qvxc");
    const std::filesystem::path c = writeClip("C.qvxc");
    storeLibrary({a, b}, -1);
    {
        // No saved clip: row 0 opens.
        std::unique_ptr<MainWindow> window = openWindow();
        EXPECT_TRUE(waitLoaded(*window, 0));
        window->close();
    }
    storeLibrary({a, b}, 1);
    {
        // Files the system hands over during the restore are imported after it; the saved row is
        // not reopened, the new clip is.
        LogCapture log;
        std::unique_ptr<MainWindow> window = makeWindow(false);
        window->openFilesFromOS({qpath(c)});
        window = showWindow(std::move(window));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Access::restoreFinished(*window) && !Access::importRunning(*window); },
            10000));
        expectRowsMatchLibrary(*window);
        EXPECT_EQ(Access::form(*window).listWidget_import->count(), 3);
        EXPECT_TRUE(waitLoaded(*window, 2));
        const std::string text = log.text();
        EXPECT_LT(text.find("restore_finish"), text.find("import_finish"));
        window->close();
    }
}

// Files the system hands over after the last restore turn but before the saved clip has opened
// are imported too, not left waiting.
TEST_F(SourcesWindowTest, FilesHandedOverWhileTheSavedClipWaitsAreImported) {
    const std::filesystem::path a = writeClip("A.qvxc");
    const std::filesystem::path b = writeClip("B.qvxc");
    const std::filesystem::path c = writeClip("C.qvxc");
    storeLibrary({a, b}, 0);
    std::unique_ptr<MainWindow> window = showWindow(makeWindow(false));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Probe::restoreTurnsDone(*window) && !Access::restoreFinished(*window); },
        5000));
    window->openFilesFromOS({qpath(c)});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Access::form(*window).listWidget_import->count() == 3; }, 5000));
    expectRowsMatchLibrary(*window);
    EXPECT_TRUE(waitLoaded(*window, 2));
}

// An import that starts while the restore is still working adds the remaining rows first, so
// rows and library indices stay in step, and the restore is over: later row changes open clips.
// A launch with a clip that is already listed (on the command line, or handed over by a second
// launch) opens its row instead of listing it again; the Import button still adds a copy.
TEST_F(SourcesWindowTest, AClipLaunchedAgainOpensItsRowInsteadOfAddingAnother) {
    const std::filesystem::path a = writeClip("A.qvxc");
    const std::filesystem::path b = writeClip("B.qvxc");
    storeLibrary({a, b}, 0);
    std::unique_ptr<MainWindow> window = makeWindow(false);
    window->openFilesFromOS({qpath(b)});  // the start-up files, before the restore has run
    window = showWindow(std::move(window));
    QListWidget* list = Access::form(*window).listWidget_import;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::restoreFinished(*window) && list->count() >= 2 && !Access::importRunning(*window); }, 10000));
    EXPECT_EQ(list->count(), 2);
    EXPECT_TRUE(waitLoaded(*window, 1));
    expectRowsMatchLibrary(*window);

    window->openFilesFromOS({qpath(folder() / "clips" / "." / "A.qvxc")});  // a second launch
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(*window); }, 10000));
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(Access::library(*window)->getFileCount(), 2);
    EXPECT_TRUE(waitLoaded(*window, 0));

    Probe::importFiles(*window, {qpath(a)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(*window) && list->count() == 3; }, 10000));
    EXPECT_TRUE(list->item(2)->data(ListRowRole::Subtitle).toString().startsWith(QStringLiteral("Copied")));
}

TEST_F(SourcesWindowTest, AnImportDuringTheRestoreKeepsRowsInStepAndEndsTheRestore) {
    std::vector<std::filesystem::path> clips;
    for (int i = 0; i < 10; ++i) clips.push_back(writeClip("R" + std::to_string(i) + ".qvxc"));
    const std::filesystem::path extra = writeClip("X.qvxc");
    storeLibrary(clips, 0);
    std::unique_ptr<MainWindow> window = makeWindow(false);
    QListWidget* list = Access::form(*window).listWidget_import;
    window = showWindow(std::move(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() >= 4; }, 5000));
    ASSERT_FALSE(Access::restoreFinished(*window));
    // The import the user starts (file dialog or drop) goes straight in.
    QMetaObject::invokeMethod(window.get(), [&] { Probe::importFiles(*window, {qpath(extra)}); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Access::restoreFinished(*window) && !Access::importRunning(*window); },
        10000));
    expectRowsMatchLibrary(*window);
    ASSERT_EQ(list->count(), 11);
    EXPECT_TRUE(waitLoaded(*window, 10));
    setCurrentRowAndSelectionAnchor(list, 4);
    EXPECT_TRUE(waitLoaded(*window, 4));
    EXPECT_EQ(Access::form(*window).label_filename->text(), QStringLiteral("R4.qvxc"));
}

// The last files' rows and the import's finish take turns of their own: files that arrive between
// the two are imported as well, and the finish shows the last of them.
TEST_F(SourcesWindowTest, FilesArrivingBeforeAnImportFinishesAreImportedToo) {
    const std::filesystem::path first = writeClip("F1.qvxc");
    const std::filesystem::path second = writeClip("F2.qvxc");
    std::unique_ptr<MainWindow> window = showWindow(makeWindow(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::restoreFinished(*window); }, 5000));
    QListWidget* list = Access::form(*window).listWidget_import;
    bool sentBetween = false;
    QTimer between;
    between.setInterval(0);
    QObject::connect(&between, &QTimer::timeout, [&] {
        if (sentBetween || list->count() != 1 || !Access::importRunning(*window)) return;
        sentBetween = true;
        Probe::importFiles(*window, {qpath(second)});
    });
    between.start();
    QMetaObject::invokeMethod(window.get(), [&] { Probe::importFiles(*window, {qpath(first)}); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentBetween && !Access::importRunning(*window); }, 10000));
    between.stop();
    ASSERT_EQ(list->count(), 2);
    expectRowsMatchLibrary(*window);
    EXPECT_TRUE(waitLoaded(*window, 1));
    EXPECT_EQ(Access::form(*window).label_filename->text(), QStringLiteral("F2.qvxc"));
}

// A clip whose file vanishes between the library's load and its restore turn keeps a marked row,
// so every later row still addresses its own clip.
TEST_F(SourcesWindowTest, AClipThatVanishedBeforeItsTurnKeepsAMarkedRow) {
    const std::filesystem::path a = writeClip("A.qvxc");
    const std::filesystem::path b = writeClip("B.qvxc");
    const std::filesystem::path c = writeClip("C.qvxc");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        storeLibrary({a, b, c}, 0);
        LogCapture log;
        std::unique_ptr<MainWindow> window = makeWindow(dark);
        // The library is loaded; the restore has not had its turn yet.
        const std::filesystem::path aside = folder() / "B.aside";
        std::filesystem::rename(b, aside);
        window = showWindow(std::move(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::restoreFinished(*window); }, 10000));
        QListWidget* list = Access::form(*window).listWidget_import;
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(listItemName(list->item(1)), QStringLiteral("[Missing] B.qvxc"));
        EXPECT_EQ(list->item(1)->foreground().color(), QColor(Qt::red));
        EXPECT_TRUE(log.contains("[ImportProgress] Restored row source unavailable: " +
                                 std::filesystem::weakly_canonical(b).string()));
        expectRowsMatchLibrary(*window);
        ASSERT_TRUE(waitLoaded(*window, 0));
        setCurrentRowAndSelectionAnchor(list, 2);
        ASSERT_TRUE(waitLoaded(*window, 2));
        EXPECT_EQ(Access::form(*window).label_filename->text(), QStringLiteral("C.qvxc"));
        QTest::qWait(100);
        EXPECT_TRUE(saveWindowShot(*window, dark
                                                ? QStringLiteral("restore_missing_row_dark.png")
                                                : QStringLiteral("restore_missing_row_light.png")));
        window->close();
        std::filesystem::rename(aside, b);
    }
}

// A clip on a drive that is unplugged between two sessions: the next start keeps its row, shown
// missing, and its settings, also through the library's save; with the drive back it opens at
// its frame with its exposure.
TEST_F(SourcesWindowTest, AClipWhoseDriveIsAwayAtStartKeepsItsEntryAndSettings) {
    const std::filesystem::path drive = folder() / "drive";
    std::filesystem::create_directories(drive);
    const std::filesystem::path clip = drive / "A001_C001.qvxc";
    ASSERT_FALSE(test::writeSyntheticClip(clip, kClipWidth, kClipHeight, kClipFrames).empty());
    const std::filesystem::path other = writeClip("B.qvxc");
    {
        std::unique_ptr<MainWindow> first = openWindow();
        importAndWait(*first, {qpath(clip), qpath(other)});
        setCurrentRowAndSelectionAnchor(Access::form(*first).listWidget_import, 0);
        ASSERT_TRUE(waitLoaded(*first, 0));
        Access::form(*first).lineEdit_Exposure->setValue(0.70);
        Probe::seek(*first, 9);
        first->close();
    }
    const std::filesystem::path unplugged = folder() / "drive.unplugged";
    std::filesystem::rename(drive, unplugged);
    const auto storedClip = [&] {
        const QJsonArray entries =
            QJsonDocument::fromJson(QByteArray::fromStdString(
                                        test::readFileBytes(appData() / "file_instances_v2.json")))
                .object()
                .value(QStringLiteral("fileInstances"))
                .toArray();
        for (const QJsonValue& entry : entries)
            if (entry.toObject().value(QStringLiteral("fileName")).toString() == "A001_C001.qvxc")
                return entry.toObject();
        return QJsonObject();
    };
    {
        LogCapture log;
        std::unique_ptr<MainWindow> second = openWindow();
        QListWidget* list = Access::form(*second).listWidget_import;
        EXPECT_EQ(list->count(), 2);
        if (list->count() == 2) {
            expectRowsMatchLibrary(*second);
            EXPECT_TRUE(QTest::qWaitFor([&] { return Probe::videoStatusVisible(*second); }, 5000));
            EXPECT_EQ(list->currentRow(), 0);
            EXPECT_EQ(listItemName(list->item(0)).toStdString(), "[Missing] A001_C001.qvxc");
            EXPECT_EQ(listItemName(list->item(1)).toStdString(), "B.qvxc");
            EXPECT_TRUE(Access::baseTitle(*second).endsWith(QStringLiteral("[Missing]")))
                << Access::baseTitle(*second).toStdString();
            EXPECT_EQ(Access::form(*second).label_video->text().toStdString(), "File Not Found:\nA001_C001.qvxc");
        }
        EXPECT_FALSE(log.contains("action=reimport-required"));
        second->close();
    }
    const QJsonObject kept = storedClip();
    ASSERT_FALSE(kept.isEmpty()) << "the library file lost the clip whose drive was away";
    EXPECT_EQ(kept.value(QStringLiteral("currentFrame")).toInt(), 9);
    EXPECT_NEAR(kept.value(QStringLiteral("uiParams")).toObject().value(QStringLiteral("fExposureCompensation")).toDouble(),
                0.70, 1e-6);

    std::filesystem::rename(unplugged, drive);
    std::unique_ptr<MainWindow> third = openWindow();
    ASSERT_TRUE(waitLoaded(*third, 0));
    EXPECT_EQ(listItemName(Access::form(*third).listWidget_import->item(0)), QStringLiteral("A001_C001.qvxc"));
    EXPECT_EQ(Probe::currentFrame(*third), 9);
    EXPECT_EQ(Access::form(*third).lineEdit_Exposure->text(), QStringLiteral("0.70"));
}

TEST_F(SourcesWindowTest, TheActiveClipsFileVanishesAndReturns) {
    const std::filesystem::path a = writeClip("A.qvxc");
    const std::filesystem::path b = writeClip("B.qvxc");
    std::unique_ptr<MainWindow> window = openWindow();
    importAndWait(*window, {qpath(a), qpath(b)});
    ASSERT_TRUE(waitLoaded(*window, 1));
    Ui_MainWindowUI& form = Access::form(*window);
    QListWidget* list = form.listWidget_import;
    const QString bPath = QFileInfo(qpath(b)).absoluteFilePath();
    EXPECT_TRUE(Probe::fileWatcher(*window)->files().contains(bPath));
    EXPECT_EQ(Probe::fileWatcher(*window)->directories(),
              QStringList{QFileInfo(bPath).absolutePath()});
    std::shared_ptr<core::PlayerEngine> engine = Access::engine(*window);
    engine->play();
    Access::isPlaying(*window) = true;

    LogCapture log;
    const std::filesystem::path aside = folder() / "B.aside";
    std::filesystem::rename(b, aside);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Probe::videoStatusVisible(*window); }, 5000));
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(Access::isPlaying(*window));
    EXPECT_FALSE(Access::clipLoaded(*window));
    EXPECT_FALSE(Access::glContainer(*window)->isVisible());
    EXPECT_EQ(form.label_video->text(), QStringLiteral("File Not Found:\nB.qvxc"));
    EXPECT_EQ(listItemName(list->item(1)), QStringLiteral("[Missing] B.qvxc"));
    EXPECT_EQ(list->item(1)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(listItemName(list->item(0)), QStringLiteral("A.qvxc"));
    // Only the folder stays watched; a repeated report and the once-a-second check only
    // re-target the watcher.
    EXPECT_TRUE(Probe::fileWatcher(*window)->files().isEmpty());
    Probe::fileSystemChanged(*window, bPath);
    Probe::pollActiveFileAvailability(*window);
    EXPECT_EQ(log.count("[Watcher] File vanished: " + bPath.toStdString()), 1);
    EXPECT_EQ(log.count("[Watcher] Stopping playback/detaching deleted file"), 1);

    // Back in its folder: the mark goes and the clip opens again, once.
    std::filesystem::rename(aside, b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 8000));
    QTest::qWait(300);
    EXPECT_FALSE(Probe::videoStatusVisible(*window));
    EXPECT_TRUE(Access::glContainer(*window)->isVisible());
    EXPECT_EQ(listItemName(list->item(1)), QStringLiteral("B.qvxc"));
    EXPECT_EQ(log.count("[StateSync] import_switch_restore_begin row=1"), 1);
    EXPECT_TRUE(Probe::fileWatcher(*window)->files().contains(bPath));

    // Another clip's file, listed in both lists: its rows are marked by the existence poll, the
    // active clip plays on.
    auto* queued = new QListWidgetItem(QStringLiteral("A.qvxc"));
    queued->setData(ListRowRole::SourcePath, list->item(0)->data(ListRowRole::SourcePath));
    form.listWidget_queue->addItem(queued);
    Probe::pollFileExistence(*window);
    engine->play();
    Access::isPlaying(*window) = true;
    std::filesystem::remove(a);
    Probe::pollFileExistence(*window);
    EXPECT_EQ(listItemName(list->item(0)), QStringLiteral("[Missing] A.qvxc"));
    EXPECT_EQ(queued->text(), QStringLiteral("[Missing] A.qvxc"));
    EXPECT_TRUE(Access::clipLoaded(*window));
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_FALSE(Probe::videoStatusVisible(*window));
    EXPECT_EQ(log.count("[Watcher] File vanished: "), 1);
    engine->pause();
}

// What the window tells about the current clip: the title, the name and info lines, the range
// label, the time bar and the text over the preview.
struct ShownClip {
    QString title, name, info, range, overlay;
    int barMinimum = 0, barMaximum = 0, barStart = 0, barEnd = 0, barPlayhead = 0;
    bool operator==(const ShownClip&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ShownClip& shown) {
    return out << "title=" << shown.title.toStdString() << " name=" << shown.name.toStdString()
               << " info=" << shown.info.toStdString() << " range=" << shown.range.toStdString()
               << " overlay=" << shown.overlay.toStdString() << " bar=" << shown.barMinimum << ".."
               << shown.barMaximum << " [" << shown.barStart << "," << shown.barEnd << "] @"
               << shown.barPlayhead;
}
ShownClip shownClip(MainWindow& window) {
    Ui_MainWindowUI& form = Access::form(window);
    const TimeRangeBar* bar = Probe::timeBar(window);
    return {Access::baseTitle(window), form.label_filename->text(), form.label_metadata->text(),
            form.label_frame->text(), form.label_video->text(), bar->minimum(), bar->maximum(),
            bar->selectionStart(), bar->selectionEnd(), bar->playhead()};
}

// The file of the clip that plays is deleted: the window then tells what it tells when that
// clip, already missing, is selected.
TEST_F(SourcesWindowTest, TheFileOfThePlayingClipIsDeletedAndTheClipShowsAsMissing) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::filesystem::remove_all(appData());
        const std::filesystem::path a = writeClip(dark ? "A_dark.qvxc" : "A.qvxc");
        const std::filesystem::path b = writeClip(dark ? "B_dark.qvxc" : "B.qvxc");
        std::unique_ptr<MainWindow> window = openWindow(dark);
        importAndWait(*window, {qpath(a), qpath(b)});
        ASSERT_TRUE(waitLoaded(*window, 1));
        ASSERT_TRUE(test_support::waitForPreviewPicture(*window));
        Ui_MainWindowUI& form = Access::form(*window);
        // The sliders stand at their middle: the quarter point shows the accent fill.
        const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
        QSlider* lightness = form.horizontalSlider_Lightness;
        EXPECT_EQ(filledPartColour(lightness).name().toStdString(), palette.PRIMARY.name().toStdString());
        form.pushButton_playpause->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Probe::currentFrame(*window) >= 3; }, 5000));

        std::filesystem::remove(b);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Probe::videoStatusVisible(*window); }, 5000));
        QTest::qWait(300);  // a few ticks of the UI timer
        // Its values are greyed, and so are its sliders: no accent.
        EXPECT_FALSE(form.lineEdit_Lightness->isEnabled());
        EXPECT_FALSE(lightness->isEnabled());
        EXPECT_EQ(filledPartColour(lightness).name().toStdString(), palette.DISABLED_FOREGROUND.name().toStdString());
        const ShownClip whilePlaying = shownClip(*window);
        EXPECT_TRUE(whilePlaying.title.endsWith(QStringLiteral("[Missing]"))) << whilePlaying;
        EXPECT_TRUE(whilePlaying.range.isEmpty()) << whilePlaying;
        // The preview is hidden behind the message, so a grab of the window shows all of it.
        EXPECT_TRUE(window->grab().save(test_support::uiArtifact(
            dark ? QStringLiteral("missing_while_playing_dark.png") : QStringLiteral("missing_while_playing_light.png"))));

        QListWidget* list = form.listWidget_import;
        setCurrentRowAndSelectionAnchor(list, 0);
        ASSERT_TRUE(waitLoaded(*window, 0));
        setCurrentRowAndSelectionAnchor(list, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Probe::videoStatusVisible(*window); }, 5000));
        QTest::qWait(300);
        EXPECT_EQ(whilePlaying, shownClip(*window));
        window->close();
    }
}

// How many pixels of a picture are exactly one colour.
int pixelsOf(const QImage& picture, const QColor& colour) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == colour) ++count;
    return count;
}

// A missing clip's message over the preview follows View > Appearance switched live, each way:
// the text takes the colour of the appearance shown, not the one it was first shown in.
// Screenshots: artifacts/ui/file_not_found_after_switch_to_{dark,light}.png.
TEST_F(SourcesWindowTest, TheFileNotFoundMessageFollowsALiveAppearanceSwitch) {
    const QColor darkText(QStringLiteral("#F2F4F6"));
    const QColor lightText(QStringLiteral("#1F2328"));
    for (const bool startDark : {false, true}) {
        const bool dark = !startDark;
        SCOPED_TRACE(dark ? "switched to dark" : "switched to light");
        std::filesystem::remove_all(appData());
        const std::filesystem::path clip = writeClip(startDark ? "Gone_dark.qvxc" : "Gone_light.qvxc");
        std::unique_ptr<MainWindow> window = openWindow(startDark);
        importAndWait(*window, {qpath(clip)});
        ASSERT_TRUE(waitLoaded(*window, 0));
        std::filesystem::remove(clip);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Probe::videoStatusVisible(*window); }, 5000));
        QLabel* message = Access::form(*window).label_video;
        EXPECT_EQ(message->text(), QStringLiteral("File Not Found:\n") + qpath(clip.filename()));
        QTest::qWait(100);
        EXPECT_GT(pixelsOf(message->grab().toImage(), startDark ? darkText : lightText), 20);

        QAction* appearance = nullptr;
        for (QAction* action : window->findChildren<QAction*>())
            if (action->property("appearanceMode").toString() == (dark ? QStringLiteral("dark") : QStringLiteral("light")))
                appearance = action;
        ASSERT_NE(appearance, nullptr);
        appearance->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::isDarkTheme(*window) == dark; }, 5000));
        QTest::qWait(100);
        ASSERT_TRUE(Probe::videoStatusVisible(*window));
        const QImage shown = message->grab().toImage();
        EXPECT_GT(pixelsOf(shown, dark ? darkText : lightText), 20);
        EXPECT_EQ(pixelsOf(shown, dark ? lightText : darkText), 0)
            << "the text keeps the colour of the appearance it was shown in";
        EXPECT_TRUE(window->grab().save(test_support::uiArtifact(
            dark ? QStringLiteral("file_not_found_after_switch_to_dark.png")
                 : QStringLiteral("file_not_found_after_switch_to_light.png"))));
        window->close();
    }
}

// The two buttons under the clips list show their texts at one size whatever they say and
// whether they can be used: with no clip (both disabled), with a clip, in select mode, and with a
// checked clip counted in their texts. Light and dark, with screenshots of the lists pane
// (artifacts/ui/clips_footer_<state>_<appearance>.png).
TEST_F(SourcesWindowTest, TheClipsFootersButtonsKeepOneTextSize) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::filesystem::remove_all(appData());
        const QStringList paths{qpath(writeClip("A.qvxc")), qpath(writeClip("B.qvxc"))};
        std::unique_ptr<MainWindow> window = openWindow(dark);
        Ui_MainWindowUI& form = Access::form(*window);
        QPushButton* remove = form.pushButton_delete_import;
        QPushButton* render = Probe::renderSelectedButton(*window);
        ASSERT_NE(render, nullptr);
        auto expectOneSize = [&](const char* state, bool enabled) {
            SCOPED_TRACE(state);
            // Laid out, and fitted to the width that gave them.
            QTest::qWait(100);
            EXPECT_EQ(render->isEnabled(), enabled);
            EXPECT_EQ(remove->isEnabled(), enabled);
            EXPECT_EQ(render->font().pixelSize(), remove->font().pixelSize()) << render->text().toStdString();
            EXPECT_GE(render->width(), WorkflowButtonTextWidth(render)) << render->text().toStdString();
            EXPECT_TRUE(form.tabWidget->grab().save(test_support::uiArtifact(
                QStringLiteral("clips_footer_%1_%2.png").arg(QLatin1String(state), dark ? "dark" : "light"))));
        };
        expectOneSize("empty", false);
        importAndWait(*window, paths);
        ASSERT_TRUE(waitLoaded(*window, 1));
        expectOneSize("clip", true);
        Probe::clipSelectButton(*window)->click();
        expectOneSize("select", true);
        form.listWidget_import->item(0)->setCheckState(Qt::Checked);
        EXPECT_TRUE(QTest::qWaitFor([&] { return render->text() == QStringLiteral(" Render Selected (1)"); }, 3000))
            << render->text().toStdString();
        EXPECT_EQ(remove->text().toStdString(), " Remove (1)");
        expectOneSize("checked", true);
        window->close();
    }
}

TEST_F(SourcesWindowTest, RemovingRowsAndSelectMode) {
    QStringList paths;
    for (const char* name : {"A.qvxc", "B.qvxc", "C.qvxc", "D.qvxc", "E.qvxc"})
        paths << qpath(writeClip(name));
    std::unique_ptr<MainWindow> window = openWindow();
    importAndWait(*window, paths);
    Ui_MainWindowUI& form = Access::form(*window);
    QListWidget* list = form.listWidget_import;
    setCurrentRowAndSelectionAnchor(list, 2);
    ASSERT_TRUE(waitLoaded(*window, 2));

    // The row menu offers the file manager only on a row whose file exists.
    const QPoint onRow = list->visualItemRect(list->item(2)).center();
    Probe::showImportItemContextMenu(*window, onRow);
    auto* card = window->findChild<PopupActionCard*>();
    ASSERT_NE(card, nullptr);
    QStringList labels;
    for (const QPushButton* button : card->findChildren<QPushButton*>()) labels << button->text();
    EXPECT_EQ(labels, QStringList{QStringLiteral("Show in Folder")});
    card->close();
    card->deleteLater();

    // The current row of five goes; the row that takes its place opens.
    DialogSeen seen;
    answerNextDialog(seen, true);
    form.pushButton_delete_import->click();
    EXPECT_EQ(seen.title, QStringLiteral("Remove Clips?"));
    EXPECT_EQ(seen.message,
              QStringLiteral("Remove this clip? Edited information will not be saved."));
    ASSERT_EQ(list->count(), 4);
    expectRowsMatchLibrary(*window);
    ASSERT_TRUE(waitLoaded(*window, 2));
    EXPECT_EQ(form.label_filename->text(), QStringLiteral("D.qvxc"));

    // Select mode: two checked rows counted in the footer; a cancelled question changes nothing.
    Probe::clipSelectButton(*window)->click();
    EXPECT_TRUE(Access::importSelectMode(*window));
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(Probe::currentClipLabel(*window)->text(), QStringLiteral("Clips (2) Selected"));
    answerNextDialog(seen, false);
    form.pushButton_delete_import->click();
    EXPECT_EQ(seen.message,
              QStringLiteral("Remove 2 clips? Edited information will not be saved."));
    EXPECT_EQ(list->count(), 4);
    answerNextDialog(seen, true);
    form.pushButton_delete_import->click();
    ASSERT_EQ(list->count(), 2);
    expectRowsMatchLibrary(*window);
    EXPECT_EQ(listItemName(list->item(0)), QStringLiteral("D.qvxc"));
    ASSERT_TRUE(waitLoaded(*window, 0));

    // Leaving select mode unchecks every row and keeps the current row.
    list->item(1)->setCheckState(Qt::Checked);
    Probe::clipDoneButton(*window)->click();
    EXPECT_FALSE(Access::importSelectMode(*window));
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->item(0)->isSelected());

    // Removing the last rows stops and hides the preview.
    for (int i = 0; i < 2; ++i) {
        answerNextDialog(seen, true);
        form.pushButton_delete_import->click();
    }
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(Access::library(*window)->getFileCount(), 0);
    EXPECT_FALSE(Access::clipLoaded(*window));
    EXPECT_FALSE(Access::glContainer(*window)->isVisible());
    Probe::pollFileExistence(*window);
    EXPECT_EQ(Probe::knownRowPaths(*window), 0);
}

core::PresetRecord presetRecord(const std::string& id, const std::string& name, int wb,
                                float ratio = 1.0f) {
    core::PresetRecord record;
    record.id = id;
    record.name = name;
    record.createdAtMs = record.modifiedAtMs = 1773446400000ULL;
    record.settings.wb = wb;
    record.settings.anamorphicSqueezeFactor = ratio;
    return record;
}

TEST_F(SourcesWindowTest, PresetsAreSavedLoadedResetAndAppliedToAllClips) {
    const std::filesystem::path a = writeClip("A.qvxc");
    CINEMADNG_HEADER warm = test::syntheticClipHeader(kClipWidth, kClipHeight);
    warm.colorTemperature = 12000;
    const std::filesystem::path w = folder() / "clips" / "W.qvxc";
    ASSERT_FALSE(test::writeSyntheticClip(w, warm, kClipFrames).empty());
    const QString today =
        QStringLiteral("Preset_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    {
        core::PresetStore store(appData().string());
        ASSERT_TRUE(store.load().ok);
        ASSERT_TRUE(store
                        .replaceAll({presetRecord("p1", today.toStdString(), 5000),
                                     presetRecord("p2", today.toLower().toStdString() + "_2", 5000),
                                     presetRecord("good", "Daylight", 4300),
                                     presetRecord("broken", "Broken", 5600, 3.0f)})
                        .ok);
    }
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::unique_ptr<MainWindow> window = openWindow(dark);
        if (!dark) importAndWait(*window, {qpath(a), qpath(w)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 10000));
        Ui_MainWindowUI& form = Access::form(*window);
        setCurrentRowAndSelectionAnchor(form.listWidget_import, 1);
        ASSERT_TRUE(waitLoaded(*window, 1));

        if (!dark) {
            // Save: the suggested name skips the taken ones, ignoring case.
            EXPECT_EQ(Probe::defaultPresetName(*window),
                      (today + QStringLiteral("_3")).toStdString());
            QString suggested;
            test::whenModalShown([&suggested](QDialog& dialog) {
                if (auto* save = qobject_cast<SavePresetDialog*>(&dialog))
                    suggested = save->presetName();
                dialog.accept();
            });
            Probe::saveSettingsButton(*window)->click();
            EXPECT_EQ(suggested, today + QStringLiteral("_3"));
            EXPECT_EQ(toastText(), QStringLiteral("Preset saved."));
            EXPECT_EQ(Access::presets(*window)->records().size(), 5u);

            // Reset: a header white balance outside 2000..11000 gives 6500.
            UIParams params = Access::getUIParams(*window);
            params.nWB = 3000;
            Access::updateUIParams(*window, params);
            Probe::resetSettingsButton(*window)->click();
            EXPECT_EQ(Access::getUIParams(*window).nWB, 6500);
        }

        // Load through the drawer; an invalid preset is refused.
        Probe::openPresetsButton(*window)->click();
        auto* drawer = window->findChild<PresetPanelDialog*>();
        ASSERT_NE(drawer, nullptr);
        emit drawer->loadRequested(QStringLiteral("broken"));
        EXPECT_EQ(toastText(), QStringLiteral("Preset is invalid and cannot be applied."));
        emit drawer->loadRequested(QStringLiteral("good"));
        EXPECT_EQ(toastText(), QStringLiteral("Preset loaded."));
        EXPECT_EQ(Access::getUIParams(*window).nWB, 4300);
        EXPECT_EQ(Access::library(*window)->getFileInstance(1)->uiParams.nWB, 4300);
        QTest::qWait(400);
        EXPECT_TRUE(
            saveWindowShot(*window, dark ? QStringLiteral("presets_drawer_loaded_dark.png")
                                         : QStringLiteral("presets_drawer_loaded_light.png")));
        drawer->close();
        QTest::qWait(300);

        if (!dark) {
            // Apply to all, then the other clip's first open keeps the applied white balance.
            DialogSeen seen;
            answerNextDialog(seen, true);
            form.pushButton_reset->click();
            EXPECT_EQ(seen.title, QStringLiteral("Apply settings to all clips?"));
            EXPECT_TRUE(
                seen.message.contains(QStringLiteral("2 clips · RAW, Frame and Anamorphic Lens")))
                << seen.message.toStdString();
            EXPECT_EQ(toastText(), QStringLiteral("Applied to 2 clips."));
            setCurrentRowAndSelectionAnchor(form.listWidget_import, 0);
            ASSERT_TRUE(waitLoaded(*window, 0));
            EXPECT_EQ(Access::getUIParams(*window).nWB, 4300);
        }
        window->close();
    }
}

// Two windows on the same home folder, one after the other: the second restores what the first
// imported, reopens the last clip at its frame, and follows its file away and back.
TEST_F(SourcesWindowTest, ASecondWindowRestoresTheFirstOnesClips) {
    const std::filesystem::path a = writeClip("A.qvxc");
    const std::filesystem::path b = writeClip("B.qvxc");
    {
        std::unique_ptr<MainWindow> first = openWindow();
        importAndWait(*first, {qpath(a), qpath(b)});
        ASSERT_TRUE(waitLoaded(*first, 1));
        Probe::seek(*first, 9);
        first->close();
    }
    LogCapture log;
    std::unique_ptr<MainWindow> second = openWindow();
    ASSERT_TRUE(waitLoaded(*second, 1));
    EXPECT_TRUE(log.contains(
        "[ImportProgress] restore_start total=2 threshold=6 delayMs=300 savedIndex=1"));
    QListWidget* list = Access::form(*second).listWidget_import;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(listItemName(list->item(0)), QStringLiteral("A.qvxc"));
    EXPECT_EQ(Probe::currentFrame(*second), 9);

    std::filesystem::remove(b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Probe::videoStatusVisible(*second); }, 5000));
    EXPECT_EQ(listItemName(list->item(1)), QStringLiteral("[Missing] B.qvxc"));
    writeClip("B.qvxc");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*second); }, 8000));
    EXPECT_EQ(listItemName(list->item(1)), QStringLiteral("B.qvxc"));
    EXPECT_EQ(Probe::currentFrame(*second), 9);
}

}  // namespace
}  // namespace quorvex::app::ui
