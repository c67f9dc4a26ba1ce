// Screenshots of the export dialog for a look, light and dark: ready, running with an inspected
// row, finished, failed under the batch summary, and one failed clip after its error box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/theme/application_theme.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "tests/app/ui/export_dialog_test_support.h"
#include "tests/app/ui/modal_box_watcher.h"
#include "tests/app/ui/primitives_gallery.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;

namespace {

// The folder is created first because QImage::save does not create missing directories. The checks
// are EXPECT, so one image that cannot be written is recorded and the later ones are still tried.
// Name and appearance both go into the file name, for example export_dialog_ready_dark.png, so the
// light and dark instances of a test do not overwrite each other.
void save(const QImage& image, const QString& name, bool dark) {
    const QString dir = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(QDir(dir).filePath(
        QStringLiteral("export_dialog_%1_%2.png").arg(name, dark ? "dark" : "light"))));
}

// The name and format arrays are read with the same index, so both need an entry for each of the
// four passes of the loop. The third name is long on purpose, to show how the row and the card
// cope with it.
std::vector<ExportItem> sampleItems() {
    std::vector<ExportItem> items;
    const char* names[] = {"A001_C004_0312XY.qvxc", "A001_C005_0312XY.qvxc",
                           "B002_C011_0313QF_with_a_rather_long_take_name.qvxc",
                           "B002_C012_0313QF.qvxc"};
    const int formats[] = {1, 0, 3, 6};
    for (int i = 0; i < 4; ++i) {
        ExportItem item = quorvex::test::exportItem(names[i], formats[i], "/Volumes/Media/Exports",
                                                    "queue-" + std::to_string(i));
        // Counting both ends, 120 to 2519 is 2400 frames, the total that the hand-made reports
        // below carry in texts such as "2400/2400". Change the range and those texts no longer fit
        // the items.
        item.range = {120, 2519};
        item.rangeInitialized = true;
        item.frameCount = 4800;
        items.push_back(item);
    }
    return items;
}

// A composed image of the dialog with another window's image centred over it.
QImage over(const QImage& below, const QImage& above) {
    // Painting on the copy detaches it, so the caller's image stays as it was.
    QImage result = below;
    QPainter painter(&result);
    // The painter works in logical coordinates, so the centring uses device-independent sizes.
    // With raw pixels on a display of ratio 2 the offset would come out twice as large and the
    // upper image would sit off centre.
    const QSize size = above.deviceIndependentSize().toSize();
    const QSize base = below.deviceIndependentSize().toSize();
    painter.drawImage(
        QPoint((base.width() - size.width()) / 2, (base.height() - size.height()) / 2), above);
    return result;
}

// A batch of the sample items loaded and shown over a window.
struct ShownDialog {
    explicit ShownDialog(bool dark) : dialog(&window, nullptr, dark) {
        window.resize(1300, 900);
        window.show();
        // The third argument loads the items as a batch, so a failing item waits for the batch
        // summary instead of raising an error box of its own.
        dialog.StartExportWithItems(sampleItems(), QString(), true, -1);
        dialog.show();
        // This is an EXPECT because the fatal ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    ~ShownDialog() { dialog.done(0); }
    // The scenes emit this manager's signals directly, so the dialog shows progress although no
    // export runs.
    ExportManager& manager() { return *quorvex::test::managerOf(dialog); }

    // Declared before the dialog, the window exists when the dialog takes it as parent and is
    // destroyed after it. In the other order the window would try to delete a member as its child.
    QWidget window;
    ExportDialog dialog;
};

// The parameter is true for the dark appearance and false for the light one.
class ExportDialogLook : public ::testing::TestWithParam<bool> {};

// Three scenes run one after the other, each in its own scope, so the dialog of one is gone before
// the next is built and before the application's palette is put back.
TEST_P(ExportDialogLook, SavesTheScreenshots) {
    const bool dark = GetParam();
    quorvex::test::CleanTheme clean;
    const QPalette original = QApplication::palette();
    // Palette and style sheet belong to the whole application. They are set before a dialog is
    // built, and the same flag goes to the dialog so that its own colours match them.
    QApplication::setPalette(theme::applicationPalette(original, dark));
    qApp->setStyleSheet(theme::composeThemeStyleSheet(dark, QString()));
    {
        ShownDialog shown(dark);
        ExportDialog& dialog = shown.dialog;
        QTest::qWait(30);
        save(quorvex::test::captureWidget(&dialog), QStringLiteral("ready"), dark);

        ExportManager& manager = shown.manager();
        emit manager.SendExportTarget(0, QStringLiteral("/Volumes/Media/Exports/A001_C004.mp4"));
        emit manager.SendSaveSig(100, QStringLiteral("2400/2400"), 48, 0);
        emit manager.SendFileCompleted(0, true);
        emit manager.SendExportTarget(1, QStringLiteral("/Volumes/Media/Exports/A001_C005_DNG"));
        emit manager.SendSaveSig(42, QStringLiteral("1008/2400"), 31, 43);
        // The numbers agree with the reports before: one clip done and 42 percent of the second
        // (1008 of 2400) make 1.42 of 4, or 35 percent, and 79 seconds are the 48 and 31 of the
        // two clips.
        emit manager.SendSaveAllSig(35, 1, 79, 147);
        // Start was never pressed in this scene, so the running view is set by hand.
        dialog.updateExportViewState(ExportDialog::ViewState::Running);
        // Inspecting the finished first row while the second is active shows both kinds of
        // highlight in one picture. The same click after the capture ends the inspection.
        QTest::mouseClick(quorvex::test::rowName(dialog, 0), Qt::LeftButton);
        QTest::qWait(30);
        save(quorvex::test::captureWidget(&dialog), QStringLiteral("running_inspected"), dark);
        QTest::mouseClick(quorvex::test::rowName(dialog, 0), Qt::LeftButton);

        emit manager.SendFileCompleted(1, true);
        for (int i = 2; i < 4; ++i) {
            emit manager.SendExportTarget(i, QStringLiteral("/Volumes/Media/Exports/out"));
            emit manager.SendSaveSig(100, QStringLiteral("2400/2400"), 40, 0);
            // For i = 2 this reports 75 percent after 150 seconds with 60 left, for i = 3 it
            // reports 100 percent after 210 seconds with none left.
            emit manager.SendSaveAllSig(i == 3 ? 100 : 75, i, 150 + 60 * (i - 2), i == 3 ? 0 : 60);
            emit manager.SendFileCompleted(i, true);
        }
        emit manager.SendExportFinished();
        QTest::qWait(30);
        EXPECT_EQ(dialog.currentViewState(), ExportDialog::ViewState::Finished);
        save(quorvex::test::captureWidget(&dialog), QStringLiteral("finished"), dark);
    }
    {
        ShownDialog shown(dark);
        ExportDialog& dialog = shown.dialog;
        QImage summary;
        // The box is captured from the callback, while it is open. The image stays null until
        // then, which is what the wait below looks at.
        quorvex::test::ModalBoxWatcher watcher([&](quorvex::app::ui::ConfirmDialog& box) {
            QTest::qWait(20);
            summary = quorvex::test::captureWidget(&box);
        });
        ExportManager& manager = shown.manager();
        emit manager.SendExportTarget(0, QStringLiteral("/Volumes/Media/Exports/A001_C004.mp4"));
        emit manager.SendSaveSig(100, QStringLiteral("2400/2400"), 48, 0);
        emit manager.SendFileCompleted(0, true);
        for (int i = 1; i < 4; ++i) {
            emit manager.SendExportTarget(i, QStringLiteral("/Volumes/Media/Exports/out"));
            emit manager.SendSaveSig(37, QStringLiteral("880/2400"), 12, 20);
            // Failed clips count as progress too: the overall bar goes to 50, 75 and 100 percent
            // for i = 1, 2 and 3.
            emit manager.SendSaveAllSig(25 * (i + 1), i, 60 + 12 * i, i == 3 ? 0 : 90);
            emit manager.SendExportError(
                i, i == 2
                       ? QStringLiteral("Not enough disk space on /Volumes/Media.")
                       : QStringLiteral("Source clip could not be read: frame 1210 is truncated."));
            emit manager.SendFileCompleted(i, false);
        }
        // The summary opens from a step queued by the handlers, so the event loop has to run
        // before there is anything to save.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !summary.isNull(); }, 5000));
        EXPECT_EQ(dialog.currentViewState(), ExportDialog::ViewState::Failed);
        save(over(quorvex::test::captureWidget(&dialog), summary), QStringLiteral("failed_summary"),
             dark);
    }
    {
        // One clip that failed, its error box dismissed: the card still says why.
        QWidget window;
        window.resize(1300, 900);
        window.show();
        ExportDialog dialog(&window, nullptr, dark);
        // Loaded as a single run, not a batch, so the failure raises its own error box and no
        // summary.
        dialog.StartExportWithItems({sampleItems().front()}, QString(), false, -1);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        quorvex::test::ModalBoxWatcher watcher;
        ExportManager& manager = *quorvex::test::managerOf(dialog);
        emit manager.SendExportTarget(0, QStringLiteral("/Volumes/Media/Exports/A001_C004.mp4"));
        emit manager.SendSaveSig(37, QStringLiteral("880/2400"), 12, 20);
        emit manager.SendExportError(0, QStringLiteral("Not enough disk space on /Volumes/Media."));
        emit manager.SendFileCompleted(0, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.boxes().size() == 1; }, 5000));
        QTest::qWait(30);
        save(quorvex::test::captureWidget(&dialog), QStringLiteral("failed_single"), dark);
        dialog.done(0);
    }
    qApp->setStyleSheet(QString());
    QApplication::setPalette(original);
    // Objects given to deleteLater are normally deleted once control returns to an event loop.
    // They are deleted here so that none is left over for the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Translates the chip's "ERROR" as a translation would, so the text callers pass differs from
// the source text.
class ErrorWordTranslator : public QTranslator {
public:
    QString translate(const char*, const char* sourceText, const char*, int) const override {
        // A null string makes Qt fall back to the source text, so every other word stays English.
        // The context is ignored: "ERROR" is replaced wherever it is translated.
        return QLatin1String(sourceText) == QLatin1String("ERROR") ? QStringLiteral("FEHLER") : QString();
    }
};

// The current clip's status grows from "Waiting · 0%" to "Exporting · 0%" without being cut, and
// a failed row's chip opens its error details whatever the chip's word is in the language shown.
TEST_P(ExportDialogLook, StatusReadsWholeAndAFailedRowOffersItsError) {
    const bool dark = GetParam();
    quorvex::test::CleanTheme clean;
    const QPalette original = QApplication::palette();
    QApplication::setPalette(theme::applicationPalette(original, dark));
    qApp->setStyleSheet(theme::composeThemeStyleSheet(dark, QString()));
    ErrorWordTranslator translator;
    // Installed before the dialog is built, so the texts it sets from the start go through the
    // translator. The translator is declared outside the inner scope and so outlives the dialog.
    QCoreApplication::installTranslator(&translator);
    {
        ShownDialog shown(dark);
        ExportDialog& dialog = shown.dialog;
        QTest::qWait(30);
        ExportManager& manager = shown.manager();
        dialog.updateExportViewState(ExportDialog::ViewState::Running);
        emit manager.SendExportTarget(0, QStringLiteral("/Volumes/Media/Exports/A001_C004.mp4"));
        // A report of 0 percent is enough to turn the status from waiting to exporting. The
        // remaining time of -1 stands for not known yet.
        emit manager.SendSaveSig(0, QStringLiteral("0/2400"), 0, -1);
        QTest::qWait(30);
        auto* status = quorvex::test::named<QLabel>(dialog, "label_current");
        // The width check below proves something only if the longer text is the one on show, so
        // this one is fatal.
        ASSERT_TRUE(status->text().startsWith(QStringLiteral("Exporting"))) << status->text().toStdString();
        // A label still laid out for the shorter "Waiting" text would be narrower than the text it
        // now holds.
        EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text()))
            << status->text().toStdString() << " in " << status->width() << " px";

        emit manager.SendExportError(0, QStringLiteral("Source clip could not be read."));
        emit manager.SendFileCompleted(0, false);
        QTest::qWait(30);
        QToolButton* chip = quorvex::test::rowChip(dialog, 0);
        EXPECT_EQ(chip->text().toStdString(), "FEHLER");
        // The chip has to be enabled because the row failed. A check of its text against "ERROR"
        // would miss the translated word and leave the details out of reach.
        EXPECT_TRUE(chip->isEnabled());
        EXPECT_TRUE(chip->toolTip().contains(QStringLiteral("Source clip could not be read.")))
            << chip->toolTip().toStdString();
    }
    QCoreApplication::removeTranslator(&translator);
    qApp->setStyleSheet(QString());
    QApplication::setPalette(original);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each TEST_P of the fixture runs twice, and the lambda ends the test names in "light" or "dark"
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Appearances, ExportDialogLook, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
