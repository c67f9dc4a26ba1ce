/*
 * Checks the export dialog without starting a worker: a test loads ready-made items, emits the
 * signals of the dialog's own manager by hand, and reads back labels, buttons, row states and
 * message boxes. Items are loaded before the first report, and a report for a clip goes to the row
 * last named as target, so the order is target, progress, error if there is one, completed, and
 * finished for the run. Handlers put some steps off to the event loop, so settle() comes before
 * checks of what they lead to. A ModalBoxWatcher has to exist before the step that opens a box.
 * Further tests cover layout, keyboard focus, the overlay and the queue model.
 */
#include "app/ui/dialogs/export_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/export/export_queue_model.h"
#include "app/export/exporter_run_contract.h"
#include "app/ui/dialogs/export_dialog_text.h"
#include "app/ui/widgets/popup_action_card.h"
#include "tests/app/ui/export_dialog_test_support.h"
#include "tests/app/ui/isolated_settings.h"
#include "tests/app/ui/modal_box_watcher.h"
#include "tests/app/ui/primitives_gallery.h"
#include "tests/app/ui/theme_test_support.h"
#include "tests/app/ui/ui_artifact.h"
#include "tests/support/temp_dir.h"

using quorvex::test::exportItem;
using quorvex::test::exportItems;
using quorvex::test::kEmSpace;
using quorvex::test::labelText;
using quorvex::test::managerOf;
using quorvex::test::ModalBoxWatcher;
using quorvex::test::named;
using quorvex::test::primaryButton;
using quorvex::test::rowChip;
using quorvex::test::rowName;
using quorvex::test::rowState;
using quorvex::test::rowWidget;
using quorvex::test::secondaryButton;
using quorvex::test::shownText;
using quorvex::test::taskList;
using ViewState = ExportDialog::ViewState;

namespace {

// Gives the text a reader of a message box sees: tags are dropped, entities are decoded and line
// breaks come back as '\n', so a check can compare it with the plain text that went in. Checks of
// the escaping itself look at the raw message instead.
QString plainTextOf(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

// The manager's reports, delivered as the worker's queued signals would be.
struct Reports {
    // Only a reference to the manager is kept, so a Reports must not be used after its dialog is
    // gone.
    explicit Reports(ExportDialog& dialog) : manager(*managerOf(dialog)) {}
    // Makes the index the current row. The path is where its output goes, which matters to the
    // test of a finished row's context menu.
    void target(int index, const QString& path = QStringLiteral("/tmp/out")) {
        emit manager.SendExportTarget(index, path);
    }
    // Carries no index, so it applies to the row of the last target(). Times are in seconds; a
    // remaining time of -1 means unknown, and kRemainingFinalizing marks the finalizing step.
    void file(int percent, int elapsed = 0, int remaining = 10) {
        emit manager.SendSaveSig(percent, QStringLiteral("1/10"), elapsed, remaining);
    }
    void overall(int percent, int index, int elapsed = 0, int remaining = 10) {
        emit manager.SendSaveAllSig(percent, index, elapsed, remaining);
    }
    // The manager reports success and failure through the same signal. For a failure, the tests
    // send error() first, so the reason is known when the row ends.
    void completed(int index, bool ok) { emit manager.SendFileCompleted(index, ok); }
    // An index of -1 is an error that belongs to no item and fails the whole batch.
    void error(int index, const QString& text) { emit manager.SendExportError(index, text); }
    void finished() { emit manager.SendExportFinished(); }
    ExportManager& manager;
};

// Lets the zero-delay steps the handlers queue run.
void settle() { QTest::qWait(30); }

// A take name longer than any row, shown elided.
constexpr const char* kLongTakeName =
    "B002_C011_0313QF_with_a_rather_long_take_name_from_the_second_unit_and_its_pickups.qvxc";

// A run part of the way through: row 0 done, row 1 failed for the reason, row 2 finalizing.
void reportDoneFailedFinalizing(ExportDialog& dialog, const QString& reason) {
    // The dialog must already hold at least three items, loaded as a batch. No finished() is sent,
    // so the run stays open and no summary box gets in the way of the layout checks.
    Reports reports(dialog);
    reports.target(0);
    reports.completed(0, true);
    reports.target(1);
    reports.error(1, reason);
    reports.completed(1, false);
    reports.target(2);
    // The remaining time of -2 is what puts row 2 into finalizing; the 99 percent alone would
    // leave it exporting.
    reports.file(99, 40, -2);
}

// The dialog has no parent and no items, so the sizes and texts are those it is built with.
TEST(ExportDialog, FormSizeAndWindowKind) {
    ExportDialog dialog(nullptr, nullptr, false);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("DialogExport"));
    EXPECT_EQ(dialog.size(), QSize(840, 600));
    EXPECT_EQ(dialog.minimumSize(), QSize(760, 502));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    // The raw text begins with an em space. Checks that use shownText() compare without it.
    EXPECT_EQ(primaryButton(dialog)->text(), kEmSpace + QStringLiteral("Start Export"));
    EXPECT_EQ(secondaryButton(dialog)->text(), kEmSpace + QStringLiteral("Cancel"));
    // In a QDialog, a default or auto-default button is pressed by Return even when it does not
    // have the focus. Both flags must stay off for Return to press the focused button alone.
    for (QPushButton* button : {primaryButton(dialog), secondaryButton(dialog)}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
        // Tab reaches them; a click leaves the focus where it is.
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    }
    EXPECT_TRUE(primaryButton(dialog)->property("primaryAction").toBool());
    // The dialog is not shown here, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the control would show together with the dialog.
    EXPECT_FALSE(named<QCheckBox>(dialog, "checkBox_removeAfterExport")->isVisibleTo(&dialog));
    EXPECT_NE(managerOf(dialog), nullptr);
}

// One dialog goes through the whole table, so each case also proves that the case before it left
// nothing behind. After Cancelling has disabled both buttons, for example, Finished has to enable
// them again and replace "Cancelling...".
TEST(ExportDialog, SixViewStatesSetTheButtonsAndTheStateProperty) {
    struct Case {
        ViewState state;
        const char* name;
        const char* primary;
        bool primaryEnabled;
        const char* secondary;
        bool secondaryEnabled;
        const char* title;
    };
    // The last entry is a value outside the enumeration and must give the ready view. The entry
    // before it brings the dialog back to ready from Failed, a change that the first entries do
    // not cover.
    const Case cases[] = {
        {ViewState::Running, "running", "Pause", true, "Cancel", true, "Exporting"},
        {ViewState::Paused, "paused", "Resume", true, "Cancel", true, "Export Paused"},
        {ViewState::Cancelling, "cancelling", "Pause", false, "Cancelling...", false, "Cancelling Export"},
        {ViewState::Finished, "finished", "Done", true, "Close", true, "Export Complete"},
        {ViewState::Failed, "failed", "Failed", true, "Close", true, "Export Failed"},
        {ViewState::Ready, "ready", "Start Export", true, "Cancel", true, "Ready to Export"},
        {static_cast<ViewState>(9), "ready", "Start Export", true, "Cancel", true, "Ready to Export"},
    };
    ExportDialog dialog(nullptr, nullptr, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.updateExportViewState(c.state);
        EXPECT_EQ(dialog.property("exportState").toString(), QString::fromLatin1(c.name));
        EXPECT_EQ(labelText(dialog, "label_title").toStdString(), c.title);
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.title);
        EXPECT_EQ(primaryButton(dialog)->text(), kEmSpace + QString::fromLatin1(c.primary));
        EXPECT_EQ(primaryButton(dialog)->isEnabled(), c.primaryEnabled);
        // The hand cursor goes with an enabled button, so it has to change in the same step as the
        // enabled flag.
        EXPECT_EQ(primaryButton(dialog)->cursor().shape(),
                  c.primaryEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        EXPECT_EQ(secondaryButton(dialog)->text(), kEmSpace + QString::fromLatin1(c.secondary));
        EXPECT_EQ(secondaryButton(dialog)->isEnabled(), c.secondaryEnabled);
    }
}

// Finalizing is not a view state of its own: it shows in the button, the chip and the labels while
// the exportState property stays "running". Code that styles or tests by that property does not
// see it.
TEST(ExportDialog, FinalizingReportShowsFinalizingEverywhere) {
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems(exportItems(2), QString(), true, -1);
    Reports reports(dialog);
    reports.target(0);
    // The special remaining time is the trigger, not the high percentage. 12 is the elapsed time,
    // shown as 00:12.
    reports.file(99, 12, quorvex::app::kRemainingFinalizing);
    EXPECT_EQ(dialog.property("exportState").toString(), QStringLiteral("running"));
    EXPECT_EQ(primaryButton(dialog)->text(), kEmSpace + QStringLiteral("Finalizing..."));
    EXPECT_FALSE(primaryButton(dialog)->isEnabled());
    EXPECT_EQ(rowChip(dialog, 0)->text(), QStringLiteral("Finalizing"));
    EXPECT_EQ(labelText(dialog, "label_current"), QStringLiteral("Finalizing... \u00B7 99%"));
    EXPECT_EQ(labelText(dialog, "label_timec"), QStringLiteral("00:12 (Finalizing...)"));
    // The last item's overall report while it is finalised.
    reports.overall(99, 1, 75, quorvex::app::kRemainingFinalizing);
    // The overall time label follows the overall report, apart from the clip's own label: 75
    // seconds become 01:15.
    EXPECT_EQ(labelText(dialog, "label_timea"), QStringLiteral("01:15 (Finalizing...)"));
    // An ordinary report ends finalizing, so the button offers Pause again and does not stay
    // locked.
    reports.file(40, 13, 5);
    EXPECT_EQ(primaryButton(dialog)->text(), kEmSpace + QStringLiteral("Pause"));
}

// The list is 38 px high for each row, with at least one row's height and at most five: 1 item
// gives 38, 5 give 190, and 7 still give 190 and scroll.
TEST(ExportDialog, TaskListHeightFollowsTheRowCount) {
    struct Case {
        int items;
        int height;
        QString runCount;
    };
    // With no items the list keeps the height of one row but is hidden. The count uses the
    // singular for one file and the plural for none.
    const Case cases[] = {{0, 38, QStringLiteral("0 of 0 files completed")},
                          {1, 38, QStringLiteral("0 of 1 file completed")},
                          {5, 190, QStringLiteral("0 of 5 files completed")},
                          {7, 190, QStringLiteral("0 of 7 files completed")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        ExportDialog dialog(nullptr, nullptr, false);
        dialog.StartExportWithItems(exportItems(c.items), QString(), false, -1);
        QListWidget* list = taskList(dialog);
        EXPECT_EQ(list->count(), c.items);
        EXPECT_EQ(list->height(), c.height);
        // Minimum and maximum are both set to the height, so the surrounding layout can neither
        // stretch nor squeeze the list.
        EXPECT_EQ(list->minimumHeight(), c.height);
        EXPECT_EQ(list->maximumHeight(), c.height);
        EXPECT_EQ(list->isVisibleTo(&dialog), c.items > 0);
        EXPECT_EQ(labelText(dialog, "label_run_count"), c.runCount);
        if (c.items > 0) {
            // The hint fixes the height only. A row asks for no width of its own, so it cannot
            // hold the list wider than the dialog allows.
            EXPECT_EQ(list->item(0)->sizeHint(), QSize(0, 38));
            EXPECT_EQ(rowChip(dialog, 0)->text(), QStringLiteral("WAITING"));
            EXPECT_EQ(rowChip(dialog, 0)->toolTip(), QStringLiteral("Waiting to export"));
            EXPECT_EQ(rowState(dialog, 0), QStringLiteral("waiting"));
            // With nothing running or clicked yet, the first row is the selected one.
            EXPECT_TRUE(rowWidget(dialog, 0)->property("selectedTask").toBool());
        }
    }
}

// Shrunk to its minimum width after its rows exist, every row still shows its name and its
// whole chip inside the list, and the selected row its whole border: the rows kept the width of
// the list they were laid out in, so the chips stood past its right edge.
TEST(ExportDialog, ShrunkToItsMinimumWidthEveryRowShowsItsNameAndChip) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        quorvex::test::ThemedLook look(dark);
        QWidget window;
        window.resize(1300, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ExportDialog dialog(&window, nullptr, dark);
        // Six rows of 38 px need 228 px in a list that is 190 high, so the last one lies beyond
        // the lower edge and is checked as well.
        std::vector<ExportItem> items = exportItems(6);
        // This name is cut at both widths, so it shows whether the cut was worked out again for
        // the narrower row.
        items[3].fileName = kLongTakeName;
        dialog.StartExportWithItems(items, QString(), true, -1);
        // Every chip text a row can carry before the end of a run.
        reportDoneFailedFinalizing(dialog, QStringLiteral("Source clip could not be read."));
        ASSERT_EQ(rowChip(dialog, 2)->text(), QStringLiteral("Finalizing"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Makes sure the dialog really starts wide; shrinking to 760 would prove nothing if it
        // opened that narrow.
        ASSERT_EQ(dialog.width(), 840);

        dialog.resize(dialog.minimumWidth(), dialog.height());
        QListWidget* list = taskList(dialog);
        const QWidget* viewport = list->viewport();
        std::string problem;
        // The description is written before the row is judged, so when a check fails, problem
        // still describes the row that failed. The lambda is polled, because the rows may get
        // their new width some passes of the event loop after the resize.
        const auto rowsWhole = [&] {
            if (dialog.width() != 760) return (problem = "the dialog is not 760 wide"), false;
            for (int row = 0; row < list->count(); ++row) {
                const QWidget* widget = rowWidget(dialog, row);
                // Row, chip and name are all mapped to the list's viewport, so their edges can be
                // compared directly although they have different parents.
                const QRect rowRect(widget->mapTo(viewport, QPoint()), widget->size());
                const QToolButton* chip = rowChip(dialog, row);
                const QRect chipRect(chip->mapTo(viewport, QPoint()), chip->size());
                const QLabel* name = rowName(dialog, row);
                const QRect nameRect(name->mapTo(viewport, QPoint()), name->size());
                std::ostringstream out;
                out << "row " << row << " spans x " << rowRect.left() << ".." << rowRect.right()
                    << ", chip \"" << chip->text().toStdString() << "\" " << chipRect.left() << ".."
                    << chipRect.right() << " (" << chip->width() << " of the "
                    << chip->sizeHint().width() << " px it needs), name " << nameRect.left() << ".."
                    << nameRect.right() << " showing \"" << name->text().toStdString()
                    << "\", in a viewport 0.." << viewport->width() - 1;
                problem = out.str();
                // QRect::right() is the last pixel inside the rectangle, so it must stay below the
                // width: in a viewport 700 wide, 699 still fits and 700 does not.
                if (rowRect.left() < 0 || rowRect.right() >= viewport->width()) return false;
                // A chip can lie inside the list and still be squeezed, so it also needs the full
                // width of its size hint, or its word would be cut.
                if (chipRect.right() >= viewport->width() ||
                    chip->width() < chip->sizeHint().width())
                    return false;
                // A name squeezed to nothing would pass a plain overlap check, so its width is
                // tested first.
                if (nameRect.width() <= 0 || nameRect.right() >= chipRect.left()) return false;
                // The property keeps the whole name while the label shows a shortened one. The
                // expected text is worked out afresh for the label's present width, so a name
                // still cut for the old width fails.
                const QString fullName = name->property("fullText").toString();
                if (name->text() !=
                    QFontMetrics(name->font())
                        .elidedText(fullName, Qt::ElideMiddle, name->contentsRect().width()))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(QTest::qWaitFor(rowsWhole, 3000)) << problem;

        EXPECT_TRUE(quorvex::test::captureWidget(&dialog).save(quorvex::test::uiArtifact(
            QStringLiteral("export_dialog_minimum_width_%1.png").arg(dark ? "dark" : "light"))));
        dialog.done(0);
    }
}

// Made smaller than its fitted size, down to its minimum, with five queue items, a long name and
// a failed row, the body shows its scroll bar, every control lies in its visible part or can be
// scrolled to, and the rows stay whole beside the bar; back at the fitted size the bar goes. The
// bar was set off when the dialog was fitted, and the removal switch lay out of reach below.
TEST(ExportDialog, MadeSmallerTheBodyScrollsToEveryControl) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The removal switch reads and writes a stored setting, so the test works on settings of
        // its own.
        quorvex::test::IsolatedSettings settings;
        quorvex::test::ThemedLook look(dark);
        QWidget window;
        window.resize(1300, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ExportDialog dialog(&window, nullptr, dark);
        std::vector<ExportItem> items;
        // The queue ids are what make the removal switch appear below the list, and that switch is
        // the control this test has to reach.
        for (int i = 0; i < 5; ++i)
            items.push_back(exportItem("A001_C" + std::to_string(100 + i) + "_0312XY.qvxc", 1,
                                       "/tmp/quorvex-export-test", "queue-" + std::to_string(i)));
        items[1].fileName = kLongTakeName;
        dialog.StartExportWithItems(items, QString(), true, -1);
        // The long reason makes the card of the failed clip taller, which leaves less room for
        // what lies below it.
        reportDoneFailedFinalizing(dialog, QStringLiteral("Source clip could not be read: frame 1210 of 2400 is "
                                                          "truncated, and the clip's index names no later frame."));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The failed row's card, its long name and its reason; the click opens its error box.
        {
            // A click on a failed row opens a modal box, so the watcher has to be in place before
            // the click.
            ModalBoxWatcher watcher;
            QTest::mouseClick(rowName(dialog, 1), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.boxes().size() == 1; }, 3000));
        }
        settle();

        auto* scroll = named<QScrollArea>(dialog, "scrollArea");
        QScrollBar* bar = scroll->verticalScrollBar();
        QWidget* viewport = scroll->viewport();
        auto* removal = named<QCheckBox>(dialog, "checkBox_removeAfterExport");
        ASSERT_TRUE(removal->isVisibleTo(&dialog));
        // The size the dialog chose for its content, taken after the failed row's card is open. It
        // is the size to return to at the end.
        const QSize fitted = dialog.size();
        // Without this the steps below would not make the dialog any lower and the scroll bar
        // would have no reason to appear.
        ASSERT_GT(fitted.height(), dialog.minimumHeight());
        // True only if the whole control lies in the visible part of the body, not just one edge
        // of it.
        const auto inView = [&](const QWidget* control) {
            return viewport->rect().contains(
                QRect(control->mapTo(viewport, QPoint()), control->size()));
        };
        std::string problem;
        // Every control of the body between its top and the end the bar scrolls to, the
        // switch in view at that end, and every row whole inside the list.
        const auto reachable = [&](const QSize& size) {
            // Collects what is wrong in one text instead of stopping at the first fault, so a
            // failure message gives the whole state of the layout.
            std::ostringstream out;
            // The resize may not have taken effect yet, or may have been limited by the minimum
            // size; either way the other checks would then measure the wrong layout.
            if (dialog.size() != size)
                out << "not " << size.width() << "x" << size.height() << "; ";
            if (!bar->isVisibleTo(&dialog) || bar->maximum() <= 0)
                out << "no scroll bar (range " << bar->maximum()
                    << ") with the removal switch at y " << removal->y() << ".."
                    << removal->geometry().bottom() << " of the body, in a viewport "
                    << viewport->height() << " high; ";
            // Scrolled to the end before the switch is checked, because that is the position at
            // which the lowest control has to be in view.
            bar->setValue(bar->maximum());
            const QWidget* body = scroll->widget();
            for (const char* name : {"overallProgressSection", "currentExportSection",
                                     "filesSection", "checkBox_removeAfterExport"}) {
                const auto* control = body->findChild<QWidget*>(QString::fromLatin1(name));
                // Positions in the body do not change with scrolling. The last row of pixels that
                // can be reached is viewport height plus bar maximum, minus one: with 300 and 120
                // a control may end at 419 but not at 420.
                if (control->y() < 0 ||
                    control->geometry().bottom() >= viewport->height() + bar->maximum())
                    out << name << " at y " << control->y() << ".." << control->geometry().bottom()
                        << " cannot be scrolled to in a viewport " << viewport->height()
                        << " high; ";
            }
            if (!inView(removal))
                out << "the removal switch at y " << removal->mapTo(viewport, QPoint()).y()
                    << " lies outside the viewport 0.." << viewport->height() - 1
                    << " scrolled to the end; ";
            QListWidget* list = taskList(dialog);
            for (int row = 0; row < list->count(); ++row) {
                const QWidget* widget = rowWidget(dialog, row);
                const QToolButton* chip = rowChip(dialog, row);
                // This is one past the last pixel, unlike QRect::right(), so a row that exactly
                // fills the list is equal to the viewport's width and passes.
                const int rowRight =
                    widget->mapTo(list->viewport(), QPoint()).x() + widget->width();
                const int chipRight = chip->mapTo(list->viewport(), QPoint()).x() + chip->width();
                if (std::max(rowRight, chipRight) > list->viewport()->width())
                    out << "row " << row << " ends at " << rowRight << ", its chip at " << chipRight
                        << ", past the list's " << list->viewport()->width() << "; ";
            }
            problem = out.str();
            // The size is put in front because the same lambda serves both smaller sizes.
            if (!problem.empty())
                problem = std::to_string(dialog.width()) + "x" + std::to_string(dialog.height()) +
                          ": " + problem;
            return problem.empty();
        };

        // At the fitted size everything shows without a bar.
        EXPECT_FALSE(bar->isVisibleTo(&dialog));
        // The starting point for the rest: before the dialog is made smaller, the switch is in
        // view without scrolling.
        EXPECT_TRUE(inView(removal));

        // Lower, as by the bottom edge, and then the smallest the dialog allows.
        for (const QSize size :
             {QSize(fitted.width(), dialog.minimumHeight()), QSize(dialog.minimumSize())}) {
            // First only the height shrinks, then the width too. The second size also narrows the
            // rows while the bar takes some of the body's width.
            dialog.resize(size);
            EXPECT_TRUE(QTest::qWaitFor([&] { return reachable(size); }, 3000)) << problem;
        }
        ASSERT_EQ(dialog.size(), QSize(760, 502));
        settle();
        EXPECT_TRUE(quorvex::test::captureWidget(&dialog).save(quorvex::test::uiArtifact(
            QStringLiteral("export_dialog_minimum_size_end_%1.png").arg(dark ? "dark" : "light"))));
        // The first picture shows the end of the body and this one its start, since the minimum
        // size cannot show both at once.
        bar->setValue(0);
        settle();
        EXPECT_TRUE(quorvex::test::captureWidget(&dialog).save(quorvex::test::uiArtifact(
            QStringLiteral("export_dialog_minimum_size_top_%1.png").arg(dark ? "dark" : "light"))));

        // Back at the fitted size: no bar, the switch in view.
        dialog.resize(fitted);
        // The bar and the layout follow the resize through the event loop, so all three conditions
        // are waited for together.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return dialog.size() == fitted && !bar->isVisibleTo(&dialog) && inView(removal);
            },
            3000))
            << "bar shown " << bar->isVisibleTo(&dialog) << ", switch at y "
            << removal->mapTo(viewport, QPoint()).y() << " in a viewport " << viewport->height()
            << " high";
        dialog.done(0);
    }
}

// Each item asks for reverse playback with the value 1. Formats 1 and 12 keep it; 0 and 6, and the
// indices -1 and 13, are set back to 0 while loading. The dialog's own copy is read, so the check
// covers what an export would be given.
TEST(ExportDialog, ReversePlaybackIsKeptForVideoRowsOnly) {
    struct Case {
        int formatIndex;
        int expectedOrder;
    };
    const Case cases[] = {{-1, 0}, {13, 0}, {0, 0}, {6, 0}, {1, 1}, {12, 1}};
    std::vector<ExportItem> items;
    for (const Case& c : cases) {
        ExportItem item = exportItem("clip.qvxc", c.formatIndex);
        item.uiParams.playbackOrder = 1;
        items.push_back(item);
    }
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems(items, QString(), false, -1);
    // Fatal, because the loop below indexes the loaded items by the table's positions.
    ASSERT_EQ(dialog.loadedItems().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(dialog.loadedItems()[i].uiParams.playbackOrder, cases[i].expectedOrder)
            << cases[i].formatIndex;
}

TEST(ExportDialog, RemovalSwitchShowsForQueueItemsAndWritesItsSetting) {
    quorvex::test::IsolatedSettings settings;
    // Starts from a stored "off", so that the unchecked box proves the value was read and is not
    // just the default.
    QSettings().setValue("export/removeAfterExport", false);
    {
        ExportDialog dialog(nullptr, nullptr, false);
        auto* box = named<QCheckBox>(dialog, "checkBox_removeAfterExport");
        dialog.StartExportWithItems(exportItems(2), QString(), false, -1);
        // Items without a queue id have nothing to remove from a queue, so the switch stays
        // hidden.
        EXPECT_FALSE(box->isVisibleTo(&dialog));
        // One item with an id among others without one is enough to show the switch.
        dialog.StartExportWithItems({exportItem("a.qvxc"), exportItem("b.qvxc", 1, "/tmp", "id-b")},
                                    QString(), true, -1);
        EXPECT_TRUE(box->isVisibleTo(&dialog));
        EXPECT_FALSE(box->isChecked());
        box->click();
        // The setting is written with the click itself; no export and no closing of the dialog is
        // needed.
        EXPECT_TRUE(QSettings().value("export/removeAfterExport").toBool());
        box->click();
        EXPECT_FALSE(QSettings().value("export/removeAfterExport").toBool());
    }
    // With the key gone, a new dialog shows the default, which is on.
    QSettings().remove("export/removeAfterExport");
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems({exportItem("b.qvxc", 1, "/tmp", "id-b")}, QString(), false, -1);
    EXPECT_TRUE(named<QCheckBox>(dialog, "checkBox_removeAfterExport")->isChecked());
}

// Folders made of spaces count as missing, both in the item and in the common folder passed to the
// dialog. An empty item list leads to the same request, not to a run of nothing.
TEST(ExportDialog, StartWithoutAFolderAsksForOneAndStartsNothing) {
    for (const bool emptyList : {false, true}) {
        SCOPED_TRACE(emptyList ? "no items" : "item without folder");
        ExportDialog dialog(nullptr, nullptr, false);
        dialog.StartExportWithItems(emptyList
                                        ? std::vector<ExportItem>{}
                                        : std::vector<ExportItem>{exportItem("a.qvxc", 1, "  ")},
                                    QStringLiteral("  "), false, -1);
        // The box is modal, so click() comes back only after it has closed. That is why the count
        // can be checked at once, without settle().
        ModalBoxWatcher watcher;
        primaryButton(dialog)->click();
        ASSERT_EQ(watcher.boxes().size(), 1u);
        const quorvex::test::SeenBox& box = watcher.boxes()[0];
        EXPECT_EQ(box.title, QStringLiteral("Export Folder Required"));
        EXPECT_EQ(plainTextOf(box.message),
                  QStringLiteral("Please choose an export folder before exporting."));
        EXPECT_FALSE(box.cancelVisible);
        EXPECT_EQ(box.confirmText, QStringLiteral("OK"));
        // The single OK button has a fixed width of 120, so it does not change size with its text.
        EXPECT_EQ(box.confirmWidth, 120);
        EXPECT_TRUE(box.confirmFixedWidth);
        // The refused start leaves the dialog ready, so the user can choose a folder and press
        // again.
        EXPECT_EQ(dialog.currentViewState(), ViewState::Ready);
        EXPECT_FALSE(managerOf(dialog)->isRunning());
    }
}

// A row goes from waiting to running and then to done, failed or cancelled, and these last three
// are final. The test walks the three rows to the three ends and sends late reports to the first
// two.
TEST(ExportDialog, RowChipsFollowTheRunAndFinalRowsNeverRunAgain) {
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems(exportItems(3), QString(), true, -1);
    Reports reports(dialog);
    reports.target(0);
    reports.file(30);
    EXPECT_EQ(rowChip(dialog, 0)->text(), QStringLiteral("Exporting"));
    // Chip and name carry the state as a property besides the row itself, so all of them have to
    // change together.
    EXPECT_EQ(rowChip(dialog, 0)->property("taskState").toString(), QStringLiteral("running"));
    EXPECT_EQ(rowName(dialog, 0)->property("taskState").toString(), QStringLiteral("running"));
    reports.completed(0, true);
    EXPECT_EQ(rowChip(dialog, 0)->text(), QStringLiteral("DONE"));
    // A finished row has nothing more to tell, so its chip cannot be pressed; only a failed row's
    // chip opens something.
    EXPECT_FALSE(rowChip(dialog, 0)->isEnabled());
    EXPECT_EQ(rowChip(dialog, 0)->toolTip(), QStringLiteral("Export completed successfully"));
    EXPECT_EQ(labelText(dialog, "label_run_count"), QStringLiteral("1 of 3 files completed"));

    // A late report for the finished row changes nothing.
    reports.target(0);
    // Reports can be queued when a row ends. If this one were applied, the finished row would turn
    // back to "Exporting".
    reports.file(50);
    EXPECT_EQ(rowState(dialog, 0), QStringLiteral("done"));
    EXPECT_EQ(rowChip(dialog, 0)->text(), QStringLiteral("DONE"));

    reports.target(1);
    reports.error(1, QStringLiteral("Disk went away"));
    reports.completed(1, false);
    EXPECT_EQ(rowChip(dialog, 1)->text(), QStringLiteral("ERROR"));
    EXPECT_TRUE(rowChip(dialog, 1)->isEnabled());
    // The tooltip carries the reason, so it can be read without opening the box.
    EXPECT_EQ(rowChip(dialog, 1)->toolTip(),
              QStringLiteral("Click to view error details:\nDisk went away"));
    {
        ModalBoxWatcher watcher;
        // This box comes from a direct click and not from the end of the run, so it has opened and
        // closed by the time click() returns.
        rowChip(dialog, 1)->click();
        ASSERT_EQ(watcher.boxes().size(), 1u);
        EXPECT_EQ(watcher.boxes()[0].title, QStringLiteral("Export Error"));
        EXPECT_EQ(plainTextOf(watcher.boxes()[0].message), QStringLiteral("Disk went away"));
        EXPECT_EQ(watcher.boxes()[0].confirmText, QStringLiteral("OK"));
        EXPECT_FALSE(watcher.boxes()[0].cancelVisible);
    }
    reports.target(1);
    // A failed row is as final as a finished one: a new target for it must not hide the failure.
    EXPECT_EQ(rowState(dialog, 1), QStringLiteral("failed"));

    // The run stops before the last row: it is cancelled.
    ModalBoxWatcher summary;
    // Row 2 never became the target, so ending the run cancels it. The view becomes Failed and not
    // Finished because row 1 failed, and the batch shows one summary.
    reports.finished();
    settle();
    EXPECT_EQ(rowChip(dialog, 2)->text(), QStringLiteral("Cancelled"));
    EXPECT_EQ(rowState(dialog, 2), QStringLiteral("cancelled"));
    EXPECT_EQ(dialog.currentViewState(), ViewState::Failed);
    EXPECT_EQ(summary.boxes().size(), 1u);
}

// The header counts finished and failed files apart; a failed file is never "completed".
TEST(ExportDialog, RunCountKeepsFailedFilesApartFromCompletedOnes) {
    struct Case {
        const char* name;
        int items;
        bool batch;
        // Drives the reports below: the entry at i decides whether item i gets an error and what
        // completed() says about it. Its length has to match items.
        std::vector<bool> outcomes;  // one per item, in run order
        const char* count;
    };
    const Case cases[] = {
        {"single failure", 1, false, {false}, "0 of 1 file completed, 1 failed"},
        {"single success", 1, false, {true}, "1 of 1 file completed"},
        {"batch with one failure", 3, true, {true, false, true},
         "2 of 3 files completed, 1 failed"},
        {"batch failing last", 2, true, {true, false}, "1 of 2 files completed, 1 failed"},
        {"batch all failed", 2, true, {false, false}, "0 of 2 files completed, 2 failed"},
        {"batch all done", 2, true, {true, true}, "2 of 2 files completed"},
    };
    // Each case gets a new dialog, since the rows of a run that has ended do not start again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportDialog dialog(nullptr, nullptr, false);
        dialog.StartExportWithItems(exportItems(c.items), QString(), c.batch, -1);
        Reports reports(dialog);
        // Cases with a failure open a box, the single run its error and the batch its summary, so
        // the watcher has to be there although the boxes are not checked.
        ModalBoxWatcher boxes;
        for (int i = 0; i < c.items; ++i) {
            reports.target(i);
            // Only failing items send an error, before their completed(), so a failure reaches the
            // dialog through two reports and still has to count once.
            if (!c.outcomes[static_cast<size_t>(i)]) reports.error(i, QStringLiteral("Disk full"));
            reports.completed(i, c.outcomes[static_cast<size_t>(i)]);
        }
        // Ending the run must not change the count: a batch whose last item failed still reads "1
        // of 2 files completed, 1 failed".
        reports.finished();
        settle();
        EXPECT_EQ(labelText(dialog, "label_run_count").toStdString(), c.count);
    }
}

// Keeps apart the active row, which the reports go to, and the selected row, whose details the
// card shows. They are the same until a click inspects another row.
TEST(ExportDialog, RowClickInspectsTheRowAndASecondClickReturnsToTheActiveTask) {
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.resize(840, 600);
    dialog.StartExportWithItems(exportItems(3), QString(), true, -1);
    // The clicks need a laid-out dialog, so it is shown and exposed before any mouse event is
    // sent.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Reports reports(dialog);
    reports.target(0);
    reports.file(25);
    EXPECT_EQ(labelText(dialog, "label_2"), QStringLiteral("CURRENT CLIP"));

    QLabel* second = rowName(dialog, 2);
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(labelText(dialog, "label_2"), QStringLiteral("SELECTED TASK"));
    // The clicked row is both selected and inspected. Row 0 loses the selection but stays active,
    // because the run goes on there.
    EXPECT_TRUE(rowWidget(dialog, 2)->property("selectedTask").toBool());
    EXPECT_TRUE(rowWidget(dialog, 2)->property("inspectedTask").toBool());
    EXPECT_FALSE(rowWidget(dialog, 0)->property("selectedTask").toBool());
    EXPECT_TRUE(rowWidget(dialog, 0)->property("activeTask").toBool());
    // The card shows the inspected row's own progress, which is still 0, and not the 25 percent of
    // the active one.
    EXPECT_EQ(labelText(dialog, "label_current"), QStringLiteral("Waiting \u00B7 0%"));
    // The label may show a shortened name, so the whole one is read from its property.
    EXPECT_EQ(named<QLabel>(dialog, "label_filename")->property("fullText").toString(),
              QStringLiteral("A001_C102.qvxc"));

    // The second click lands near the row's corner and not on its name, so it also shows that the
    // row itself takes clicks.
    QTest::mouseClick(rowWidget(dialog, 2), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(labelText(dialog, "label_2"), QStringLiteral("CURRENT CLIP"));
    EXPECT_TRUE(rowWidget(dialog, 0)->property("selectedTask").toBool());
    EXPECT_FALSE(rowWidget(dialog, 2)->property("selectedTask").toBool());
    // The active row's 25 percent was kept while another row was on show.
    EXPECT_EQ(labelText(dialog, "label_current"), QStringLiteral("Exporting \u00B7 25%"));
    dialog.done(0);
}

// Two items in a batch, because a single run that reaches 100 percent would finish the dialog and
// end the checks early.
TEST(ExportDialog, PercentsAreClampedAndACompletedTaskIsNeverLowered) {
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems(exportItems(2), QString(), true, -1);
    Reports reports(dialog);
    reports.target(0);
    struct Case {
        int reported;
        QString shown;
    };
    for (const Case& c : {Case{150, QStringLiteral("100")}, Case{-5, QStringLiteral("0")}}) {
        // The label and the bar must agree after clamping: 150 gives "100%" and 100, -5 gives "0%"
        // and 0.
        reports.overall(c.reported, 0);
        EXPECT_EQ(labelText(dialog, "label_overall_percent"), c.shown + QStringLiteral("%"));
        EXPECT_EQ(named<QProgressBar>(dialog, "progressBar_all")->value(), c.shown.toInt());
    }
    reports.file(-5);
    EXPECT_EQ(labelText(dialog, "label_current"), QStringLiteral("Exporting \u00B7 0%"));
    reports.file(150);
    EXPECT_EQ(labelText(dialog, "label_current"), QStringLiteral("Exporting \u00B7 100%"));
    // Once the task has shown 100 percent, a lower report is ignored, so neither the label nor the
    // bar falls back to 40.
    reports.file(40);
    EXPECT_EQ(labelText(dialog, "label_current"), QStringLiteral("Exporting \u00B7 100%"));
    EXPECT_EQ(named<QProgressBar>(dialog, "progressBar_current")->value(), 100);
}

TEST(ExportDialog, DurationsAndTimeLabels) {
    struct Case {
        int seconds;
        const char* text;
    };
    // Hours appear from 3600 seconds on and are not wrapped into days: 90061 is 25 times 3600 plus
    // 61, so it reads 25:01:01. A negative value gives dashes.
    for (const Case& c : {Case{-1, "--:--"}, Case{0, "00:00"}, Case{61, "01:01"},
                          Case{3599, "59:59"}, Case{3600, "01:00:00"}, Case{90061, "25:01:01"}})
        EXPECT_EQ(FormatRemainingDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;

    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems(exportItems(2), QString(), true, -1);
    // Before any report the elapsed time is zero and the remaining time is unknown.
    EXPECT_EQ(labelText(dialog, "label_timea"), QStringLiteral("00:00 (--:--)"));
    Reports reports(dialog);
    reports.target(0);
    reports.file(10, 5, -1);
    EXPECT_EQ(labelText(dialog, "label_timec"), QStringLiteral("00:05 (--:--)"));
    // Elapsed and remaining are formatted separately, so one can have hours and the other not. A
    // known remaining time gets a minus sign in front.
    reports.file(20, 3599, 3600);
    EXPECT_EQ(labelText(dialog, "label_timec"), QStringLiteral("59:59 (-01:00:00)"));
    reports.overall(10, 0, 10, -1);
    EXPECT_EQ(labelText(dialog, "label_timea"), QStringLiteral("00:10 (--:--)"));
    reports.overall(20, 0, 3600, 3599);
    EXPECT_EQ(labelText(dialog, "label_timea"), QStringLiteral("01:00:00 (-59:59)"));
}

// A single run has no need of finished(): the view ends with the report of 100 percent, and the
// request to remove the item comes with completed().
TEST(ExportDialog, SingleRunReachingAHundredFinishesAndRequestsItsRemoval) {
    // Nothing is stored under the key in this test, so the removal switch is on by default and the
    // requests are sent.
    quorvex::test::IsolatedSettings settings;
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems({exportItem("a.qvxc", 1, "/tmp", "queue-a")}, QString(), false, -1);
    // Connected before the reports, since a spy records only what is emitted after it exists.
    QSignalSpy single(&dialog, &ExportDialog::RemoveQueueItemRequested);
    Reports reports(dialog);
    reports.target(0);
    reports.file(50, 1, 1);
    reports.file(100, 2, 0);
    EXPECT_EQ(dialog.currentViewState(), ViewState::Finished);
    EXPECT_EQ(shownText(primaryButton(dialog)), QStringLiteral("Done"));
    EXPECT_EQ(shownText(secondaryButton(dialog)), QStringLiteral("Close"));
    // What follows the 100 percent still arrives in a real run, so it must not disturb the
    // finished view.
    reports.overall(100, 0, 2, 0);
    reports.completed(0, true);
    // The second report for the same item is deliberate: it must neither raise the count nor ask
    // for a second removal.
    reports.completed(0, true);
    EXPECT_EQ(labelText(dialog, "label_run_count"), QStringLiteral("1 of 1 file completed"));
    ASSERT_EQ(single.count(), 1);
    EXPECT_EQ(single[0][0].toString(), QStringLiteral("queue-a"));

    // A clip without queue id is matched by its path.
    ExportDialog byPath(nullptr, nullptr, false);
    byPath.StartExportWithItems({exportItem("b.qvxc")}, QString(), false, -1);
    QSignalSpy batchSpy(&byPath, &ExportDialog::RemoveQueueItemsRequested);
    // The temporary lasts until the end of the statement, which is long enough because the signal
    // is handled within the call.
    Reports(byPath).completed(0, true);
    ASSERT_EQ(batchSpy.count(), 1);
    // Ids and paths are two lists read side by side. An item without an id puts the placeholder in
    // the first and is identified by the path at the same place in the second.
    EXPECT_EQ(batchSpy[0][0].value<QList<QString>>(), QList<QString>{"__PATH_FALLBACK__"});
    EXPECT_EQ(batchSpy[0][1].value<QList<QString>>(), QList<QString>{"/clips/b.qvxc"});
}

TEST(ExportDialog, BatchRemovalsAreRequestedOnceEachAndNotWithTheSwitchOff) {
    quorvex::test::IsolatedSettings settings;
    for (const bool removeAfter : {true, false}) {
        SCOPED_TRACE(removeAfter ? "switch on" : "switch off");
        // Stored before the dialog is built, because the dialog takes the switch's state from the
        // setting.
        QSettings().setValue("export/removeAfterExport", removeAfter);
        ExportItem noId = exportItem("b.qvxc");
        ExportItem neither = exportItem("c.qvxc");
        neither.filePath.clear();
        // Only two of the four can be asked for. The first goes by its id and the second by its
        // path; the third has neither and is left out, and the fourth repeats "id-a" and would be
        // removed twice.
        const std::vector<ExportItem> items = {exportItem("a.qvxc", 1, "/tmp", "id-a"), noId,
                                               neither, exportItem("d.qvxc", 1, "/tmp", "id-a")};
        ExportDialog dialog(nullptr, nullptr, false);
        dialog.StartExportWithItems(items, QString(), true, -1);
        QSignalSpy spy(&dialog, &ExportDialog::RemoveQueueItemsRequested);
        Reports reports(dialog);
        for (int i = 0; i < 4; ++i) {
            reports.target(i);
            reports.completed(i, true);
        }
        reports.finished();
        settle();
        // Closing is a further point at which removals could be sent. The count of one below shows
        // that finishing and closing together make a single request.
        dialog.close();
        if (!removeAfter) {
            EXPECT_EQ(spy.count(), 0);
            continue;
        }
        ASSERT_EQ(spy.count(), 1);
        // The lists stay in step: "id-a" goes with the path of a.qvxc, the placeholder with that
        // of b.qvxc.
        EXPECT_EQ(spy[0][0].value<QList<QString>>(), (QList<QString>{"id-a", "__PATH_FALLBACK__"}));
        EXPECT_EQ(spy[0][1].value<QList<QString>>(),
                  (QList<QString>{"/clips/a.qvxc", "/clips/b.qvxc"}));
    }
    QSettings().remove("export/removeAfterExport");
}

// The failures are numbered 0 to 24, so a list of twenty ends with "Failure 19" and leaves 5 for
// the closing line. Without the limit a long batch could make the box taller than the screen.
TEST(ExportDialog, BatchSummaryListsTwentyErrorsOnceAndCountsTheRest) {
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems(exportItems(25), QString(), true, -1);
    Reports reports(dialog);
    ModalBoxWatcher watcher;
    for (int i = 0; i < 25; ++i) {
        reports.target(i);
        reports.error(i, QStringLiteral("Failure %1").arg(i));
        reports.completed(i, false);
    }
    // The run's end is reported twice over, by 100 percent overall and by finished(). Together
    // they still have to open one box.
    reports.overall(100, 24);
    reports.finished();
    settle();
    // A later Failed press does not show it again.
    primaryButton(dialog)->click();
    settle();
    ASSERT_EQ(watcher.boxes().size(), 1u);
    const quorvex::test::SeenBox& box = watcher.boxes()[0];
    EXPECT_EQ(box.title, QStringLiteral("Export Summary"));
    EXPECT_FALSE(box.cancelVisible);
    const QString text = plainTextOf(box.message);
    EXPECT_TRUE(text.startsWith(QStringLiteral("25 of 25 failed:"))) << text.toStdString();
    // The space keeps the pattern to the numbered headings, so the count is that of the listed
    // items.
    EXPECT_EQ(text.count(QStringLiteral("Item ")), 20);
    // Item numbers start at 1 while the reports count from 0. The heading also gives the format
    // and the picture size of the item.
    EXPECT_TRUE(
        text.contains(QStringLiteral("Item 1 of 25: A001_C100.qvxc[H.264 (MP4), 4096x2160]")));
    EXPECT_TRUE(text.contains(QStringLiteral("Failure 19")));
    EXPECT_FALSE(text.contains(QStringLiteral("Failure 20")));
    EXPECT_EQ(text.count(QStringLiteral("... and 5 more issues")), 1);
}

// The first item has already failed, so a summary would be due when the run ends. Cancelling must
// suppress it, because the user has chosen to leave.
TEST(ExportDialog, SummaryNeverFollowsACancel) {
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems(exportItems(3), QString(), true, -1);
    Reports reports(dialog);
    ModalBoxWatcher watcher;
    reports.target(0);
    reports.error(0, QStringLiteral("First failed"));
    reports.completed(0, false);
    reports.target(1);
    reports.file(20);
    ASSERT_EQ(dialog.currentViewState(), ViewState::Running);
    // The button reads Cancel while the run goes on, so this asks for the run to end; the same
    // button only closes the dialog once the view is Finished or Failed.
    secondaryButton(dialog)->click();
    // The cancelled worker ends its last item and the run, both already queued.
    reports.completed(2, false);
    // After a cancel this report closes the dialog and must not lead to the summary.
    reports.finished();
    settle();
    EXPECT_TRUE(watcher.boxes().empty());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ExportDialog, GlobalErrorFailsTheBatchAndLeadsTheSummary) {
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems(exportItems(2), QString(), true, -1);
    Reports reports(dialog);
    ModalBoxWatcher watcher;
    reports.target(0);
    // The error names row 1 while row 0 is the current one, so the reason has to be stored by
    // index and not for the active row.
    reports.error(1, QStringLiteral("Second failed"));
    reports.error(-1, QStringLiteral("Worker stopped"));
    // The error without an item fails the view at once, without waiting for finished().
    EXPECT_EQ(dialog.currentViewState(), ViewState::Failed);
    EXPECT_EQ(secondaryButton(dialog)->text(), kEmSpace + QStringLiteral("Close"));
    // Settled both before and after finished(), so a summary opened by the error and another
    // opened by the end of the run would be counted as two.
    settle();
    reports.finished();
    settle();
    ASSERT_EQ(watcher.boxes().size(), 1u);
    const QString text = plainTextOf(watcher.boxes()[0].message);
    // Row 0 never had an error of its own, but it counts as failed because the global error
    // stopped the batch: 2 of 2, not 1 of 2.
    EXPECT_TRUE(text.startsWith(QStringLiteral("2 of 2 failed:"))) << text.toStdString();
    // The error tied to no item comes first.
    const qsizetype global = text.indexOf(QStringLiteral("Global export error\nWorker stopped"));
    // indexOf gives -1 for a missing text, which would pass the order check below, so its presence
    // is checked first.
    EXPECT_GE(global, 0);
    EXPECT_LT(global, text.indexOf(QStringLiteral("Item 2 of 2: A001_C101.qvxc")));
}

TEST(ExportDialog, NamesAndErrorTextsAreShownAsWrittenNeverAsMarkup) {
    // Both strings hold a complete link tag, so any place that treats them as rich text would show
    // a link and lose the tag's text.
    const QString hostile = QStringLiteral("<a href=\"x\">y</a>.qvxc");
    const QString error = QStringLiteral("cannot open <a href=\"file:///etc\">here</a>\nline 2");
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems({exportItem(hostile.toStdString())}, QString(), false, -1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A label left on automatic format could take this name for rich text, so the plain format has
    // to be set and not just the text.
    EXPECT_EQ(rowName(dialog, 0)->textFormat(), Qt::PlainText);
    EXPECT_EQ(rowName(dialog, 0)->text(), hostile);
    auto* fileName = named<QLabel>(dialog, "label_filename");
    EXPECT_EQ(fileName->textFormat(), Qt::PlainText);
    EXPECT_EQ(fileName->text(), hostile);

    {
        ModalBoxWatcher watcher;
        Reports reports(dialog);
        reports.target(0);
        reports.error(0, error);
        // Lets the error box of the failed run open and close first, so the click on the chip
        // opens the second box and the order of the two is fixed.
        settle();
        rowChip(dialog, 0)->click();
        settle();
        ASSERT_EQ(watcher.boxes().size(), 2u);
        EXPECT_EQ(watcher.boxes()[0].title, QStringLiteral("Export Failed"));
        // The two boxes differ: the first puts a sentence before the reason, the one opened from
        // the chip holds the reason alone.
        EXPECT_EQ(plainTextOf(watcher.boxes()[0].message),
                  QStringLiteral("An error occurred during export:\n") + error);
        EXPECT_EQ(watcher.boxes()[1].title, QStringLiteral("Export Error"));
        EXPECT_EQ(plainTextOf(watcher.boxes()[1].message), error);
        for (const auto& box : watcher.boxes()) {
            // The message is rich text, so the raw string must hold the tag escaped, while the
            // newline has to become a real <br/>. Comparing the plain text alone would not show
            // how it was built.
            EXPECT_FALSE(box.message.contains(QStringLiteral("<a "))) << box.message.toStdString();
            EXPECT_TRUE(box.message.contains(QStringLiteral("<br/>")));
        }
    }

    // The batch summary escapes names and errors alike.
    ExportDialog batch(nullptr, nullptr, false);
    // One item loaded as a batch, which brings the failure into a summary instead of an error box.
    batch.StartExportWithItems({exportItem(hostile.toStdString())}, QString(), true, -1);
    ModalBoxWatcher summary;
    Reports batchReports(batch);
    batchReports.target(0);
    batchReports.error(0, error);
    // The last item's completion is enough to end the batch and open the summary; finished() is
    // not sent here.
    batchReports.completed(0, false);
    settle();
    ASSERT_EQ(summary.boxes().size(), 1u);
    const QString message = summary.boxes()[0].message;
    EXPECT_FALSE(message.contains(QStringLiteral("<a "))) << message.toStdString();
    EXPECT_TRUE(plainTextOf(message).contains(QStringLiteral("Item 1 of 1: ") + hostile));
    dialog.done(0);
}

// After the error box of a failed single run is dismissed, the dialog still says why the file
// failed, and the row's chip still opens the details.
TEST(ExportDialog, AFailedRunKeepsItsReasonInView) {
    const QString reason = QStringLiteral("Not enough disk space on /media/card.");
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems({exportItem("a.qvxc")}, QString(), false, -1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ModalBoxWatcher watcher;
    Reports reports(dialog);
    reports.target(0);
    reports.file(40, 3, 5);
    reports.error(0, reason);
    reports.completed(0, false);
    // The error box opens from a queued step and the watcher records it, so what is looked at next
    // is the dialog as it stands after the box.
    settle();
    ASSERT_EQ(watcher.boxes().size(), 1u);
    EXPECT_EQ(dialog.currentViewState(), ViewState::Failed);
    QStringList shown;
    // The test does not name the label that holds the reason; it gathers the text of every label
    // in view, so the dialog is free to show it elsewhere.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible()) shown << label->text();
    // Exactly one label may hold the reason: none would leave the user without an explanation, two
    // would repeat it. On failure the texts in view are printed.
    EXPECT_TRUE(shown.filter(reason).size() == 1) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(rowChip(dialog, 0)->isEnabled());
    // The failed task's chip is a Tab stop (a waiting or finished one is none).
    EXPECT_EQ(rowChip(dialog, 0)->focusPolicy(), Qt::TabFocus);
    rowChip(dialog, 0)->click();
    settle();
    // The first box is the one from the failure itself, the second the one opened by the chip.
    ASSERT_EQ(watcher.boxes().size(), 2u);
    EXPECT_EQ(plainTextOf(watcher.boxes()[1].message), reason);
    dialog.done(0);
}

TEST(ExportDialog, SpaceNeverPressesAButtonAndReturnPressesTheFocusedOne) {
    QWidget window;
    window.resize(1200, 900);
    window.show();
    ExportDialog dialog(&window, nullptr, false);
    dialog.StartExportWithItems(exportItems(2), QString(), true, -1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    // Keyboard focus can be relied on only in an active window, so the test stops here if the
    // dialog does not get it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The spies count real clicks, so a key that presses a button is noticed even if the dialog's
    // state does not change.
    QSignalSpy primary(primaryButton(dialog), &QPushButton::clicked);
    QSignalSpy secondary(secondaryButton(dialog), &QPushButton::clicked);
    // Space on the buttons, and Return, Enter or Space on the dialog itself, press nothing.
    for (QPushButton* button : {primaryButton(dialog), secondaryButton(dialog)}) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        // These go to the dialog and not to the button, although the button has the focus. A
        // default button would react to Return here.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(&dialog, key);
    }
    EXPECT_EQ(primary.count(), 0);
    EXPECT_EQ(secondary.count(), 0);
    EXPECT_TRUE(dialog.isVisible());

    // Tab goes from Cancel to the primary button and back (no other stop on the way), and a
    // ring marks the one that has the focus.
    secondaryButton(dialog)->setFocus(Qt::TabFocusReason);
    // Starting from the secondary button, the first Tab reaches the primary one, the second
    // returns, and the third leaves the focus on the primary button for the ring check.
    QTest::keyClick(secondaryButton(dialog), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(primaryButton(dialog)));
    QTest::keyClick(primaryButton(dialog), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(secondaryButton(dialog)));
    QTest::keyClick(secondaryButton(dialog), Qt::Key_Tab);
    // Gives the ring time to follow the focus before its place is measured.
    QTest::qWait(20);
    auto* ring = dialog.findChild<QWidget*>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    // The ring's geometry is relative to the dialog, so the button's rectangle is mapped there
    // too. The ring has to enclose it completely.
    EXPECT_TRUE(ring->geometry().contains(
        QRect(primaryButton(dialog)->mapTo(&dialog, QPoint(0, 0)), primaryButton(dialog)->size())));

    // Return presses the focused button: Done on a finished run closes the dialog.
    dialog.updateExportViewState(ViewState::Finished);
    QTest::keyClick(primaryButton(dialog), Qt::Key_Return);
    // A key press clicks the button a little later, so the closing is waited for and not checked
    // at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000));
    EXPECT_EQ(primary.count(), 1);
    EXPECT_EQ(secondary.count(), 0);

    dialog.done(0);

    // Outside a run Escape rejects.
    ExportDialog ready(&window, nullptr, false);
    ready.StartExportWithItems(exportItems(1), QString(), false, -1);
    ready.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ready));
    // The same key leaves a running export alone; only because this dialog is still ready does it
    // close.
    QTest::keyClick(&ready, Qt::Key_Escape);
    EXPECT_FALSE(ready.isVisible());
    EXPECT_EQ(ready.result(), QDialog::Rejected);
}

// The dialog opens with the focus on its primary button. While a task is finalised the button is
// disabled: the dialog holds its focus, where Return presses nothing, and hands it back when the
// button is enabled again, unless the user has put the focus elsewhere meanwhile.
TEST(ExportDialog, TheFocusStartsOnThePrimaryButtonAndWaitsForItWhileItIsDisabled) {
    quorvex::test::IsolatedSettings settings;
    QWidget window;
    window.resize(1200, 900);
    window.show();
    ExportDialog dialog(&window, nullptr, false);
    dialog.StartExportWithItems(exportItems(2), QString(), true, -1);
    auto* removal = named<QCheckBox>(dialog, "checkBox_removeAfterExport");
    // These items have no queue ids, so the switch would be hidden. Shown by hand, it is one more
    // control the focus could slip to when the primary button is disabled.
    removal->show();
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The dialog's own focus, which its window has whenever it is active (other test programs
    // on the same display may take the activation away meanwhile).
    auto focusName = [&dialog] {
        const QWidget* focus = dialog.focusWidget();
        return focus != nullptr ? focus->objectName().toStdString() : std::string("(none)");
    };
    EXPECT_EQ(focusName(), "pushButton_startpause");

    QSignalSpy secondary(secondaryButton(dialog), &QPushButton::clicked);
    // Kept to show later that the Return key did not toggle the switch.
    const bool removalBefore = removal->isChecked();
    Reports reports(dialog);
    dialog.updateExportViewState(ViewState::Running);
    reports.target(0);
    // Finalizing disables the button that has the focus. Qt would otherwise move the focus on to
    // another control, where Return could cancel the export.
    reports.file(99, 3, quorvex::app::kRemainingFinalizing);
    ASSERT_FALSE(primaryButton(dialog)->isEnabled());
    // The dialog itself now has the focus, recognised by its object name.
    EXPECT_EQ(focusName(), "DialogExport");
    // Sent to whatever has the focus, as a real key press would be, so it would reach a wrongly
    // focused button.
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    // A pressed button clicks a moment later.
    QTest::qWait(200);
    EXPECT_EQ(secondary.count(), 0);
    EXPECT_EQ(removal->isChecked(), removalBefore);
    // An ordinary report enables the button again, and with that the focus returns to it.
    reports.file(10, 1, 9);
    EXPECT_EQ(focusName(), "pushButton_startpause");

    // The user tabs on while the button is disabled: the focus stays where they put it.
    reports.file(99, 3, quorvex::app::kRemainingFinalizing);
    // Tab leaves the dialog's own focus for one of its controls, which counts as the user's
    // choice.
    QTest::keyClick(&dialog, Qt::Key_Tab);
    QWidget* chosen = dialog.focusWidget();
    // If Tab had moved nothing, the check below would compare the dialog with itself and not with
    // a chosen control.
    ASSERT_NE(chosen, static_cast<QWidget*>(&dialog));
    reports.file(20, 1, 8);
    EXPECT_TRUE(primaryButton(dialog)->isEnabled());
    // The button is enabled again, but taking the focus back now would pull it away from the
    // control the user is on.
    EXPECT_EQ(dialog.focusWidget(), chosen);
    dialog.done(0);
}

TEST(ExportDialog, OverlayDimsTheParentOnceWhileShownAndHeaderDragsStayInside) {
    QWidget window;
    window.setGeometry(100, 80, 1300, 900);
    auto* layout = new QVBoxLayout(&window);
    auto* gl = new QWidget(&window);
    // The overlay looks for the widget by this object name, so the test builds one in its own
    // window.
    gl->setObjectName(QStringLiteral("glContainer"));
    layout->addWidget(gl);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ExportDialog dialog(&window, nullptr, false);
    dialog.StartExportWithItems(exportItems(2), QString(), false, -1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Showing a dialog that is already shown must not lay a second overlay over the first, which
    // would dim the window twice.
    dialog.show();
    QList<QWidget*> overlays = window.findChildren<QWidget*>(QStringLiteral("DialogExportOverlay"));
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_EQ(overlays[0]->geometry(), window.rect());
    // The overlay covers the window's whole rectangle, but its mask leaves out the container, so
    // that area stays undimmed.
    EXPECT_FALSE(overlays[0]->mask().contains(gl->geometry().center()));
    // The overlay is sized by hand and not by a layout, so it has to follow the window when it is
    // resized.
    window.resize(1250, 880);
    QTest::qWait(20);
    EXPECT_EQ(overlays[0]->geometry(), window.rect());

    // Header drags keep the dialog 8 px inside the window's frame.
    QWidget* header = named<QWidget>(dialog, "headerWidget");
    const QPoint grip = header->mapToGlobal(QPoint(30, 10));
    // The distance from the dialog's corner to the point held by the mouse. It lets each drag
    // start at the same spot of the header, wherever the dialog is by then.
    const QPoint offset = grip - dialog.frameGeometry().topLeft();
    // The events are sent straight to the header with global positions worked out here, so the
    // drag does not depend on the real mouse pointer.
    const auto drag = [&](QPoint to) {
        const QPoint from = dialog.frameGeometry().topLeft() + offset;
        QMouseEvent press(QEvent::MouseButtonPress, header->mapFromGlobal(from), from,
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &press);
        // In a move event no button has changed, so the first button argument is none, while the
        // second says that the left one is still held.
        QMouseEvent move(QEvent::MouseMove, header->mapFromGlobal(to), to, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, header->mapFromGlobal(to), to,
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header, &release);
    };
    const QRect frame = window.frameGeometry();
    // Aims far beyond the corner, so the position is decided by the limit alone.
    drag(frame.topLeft() - QPoint(500, 500));
    EXPECT_EQ(dialog.pos(), frame.topLeft() + QPoint(8, 8));
    drag(frame.bottomRight() + QPoint(500, 500));
    // QRect::right() is the last pixel inside. For a frame from 0 to 1249 and a dialog 840 wide,
    // the largest x is 1249 - 840 - 8 = 401; the height works the same way.
    EXPECT_EQ(dialog.pos(),
              QPoint(frame.right() - dialog.width() - 8, frame.bottom() - dialog.height() - 8));

    dialog.close();
    // Checked without running the event loop, so closing has to take the overlay out of the window
    // at once and not merely schedule its deletion.
    EXPECT_TRUE(window.findChildren<QWidget*>(QStringLiteral("DialogExportOverlay")).isEmpty());
    // The dialog can be shown again after closing, and then needs an overlay once more, again
    // exactly one.
    dialog.show();
    ASSERT_EQ(window.findChildren<QWidget*>(QStringLiteral("DialogExportOverlay")).size(), 1);
    dialog.done(0);
    EXPECT_TRUE(window.findChildren<QWidget*>(QStringLiteral("DialogExportOverlay")).isEmpty());
    {
        // This dialog is destroyed while still shown, without close() or done(). Its destructor
        // has to remove the overlay, or the window would stay dimmed.
        ExportDialog shown(&window, nullptr, true);
        shown.show();
        ASSERT_EQ(window.findChildren<QWidget*>(QStringLiteral("DialogExportOverlay")).size(), 1);
    }
    EXPECT_TRUE(window.findChildren<QWidget*>(QStringLiteral("DialogExportOverlay")).isEmpty());
}

TEST(ExportDialog, RightClickOnAFinishedRowOffersItsOutput) {
    quorvex::test::TempDir dir;
    // A real file is written, so the path reported as output exists when the menu is asked for.
    const QString output = QString::fromStdString(dir.writeFile("A001_C100.mp4", "video").string());
    ExportDialog dialog(nullptr, nullptr, false);
    dialog.StartExportWithItems(exportItems(2), QString(), true, -1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Reports reports(dialog);
    reports.target(0, output);
    reports.completed(0, true);
    // The running row gets the same existing output, so the only difference between the two rows
    // is that one has finished.
    reports.target(1, output);

    // The card is a popup with a window of its own and not a child found inside the dialog, so it
    // is looked for among the application's top-level widgets. Hidden cards are passed over.
    const auto openCards = [] {
        QList<quorvex::app::ui::PopupActionCard*> cards;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* card = qobject_cast<quorvex::app::ui::PopupActionCard*>(top);
                card != nullptr && card->isVisible())
                cards.append(card);
        return cards;
    };
    // A running row offers nothing.
    QTest::mouseClick(rowName(dialog, 1), Qt::RightButton);
    EXPECT_TRUE(openCards().isEmpty());

    // The card does not block the click, so it is still open when the list is taken.
    QTest::mouseClick(rowName(dialog, 0), Qt::RightButton);
    const QList<quorvex::app::ui::PopupActionCard*> cards = openCards();
    ASSERT_EQ(cards.size(), 1);
    QStringList labels;
    for (const QPushButton* button : cards[0]->findChildren<QPushButton*>())
        labels.append(button->text());
    EXPECT_EQ(labels, (QStringList{"Open Export", "Show in Folder"}));
    // Closed by the test, since neither action is chosen and the popup would otherwise stay open
    // beyond the dialog.
    cards[0]->close();
    dialog.done(0);
}

TEST(ExportDialog, LinkedQueueModelFeedsTheItemsAndTheRemovalSwitch) {
    // Declared before the dialog, so the model outlives the dialog that is attached to it.
    ExportQueueModel model;
    model.AddItems({exportItem("a.qvxc", 1), exportItem("b.qvxc", 0)});
    ExportDialog dialog(nullptr, nullptr, false);
    auto* box = named<QCheckBox>(dialog, "checkBox_removeAfterExport");
    dialog.AttachQueueModel(&model);
    // The link to a queue shows the switch by itself: these items have no queue ids and would
    // leave it hidden if they were loaded directly.
    EXPECT_TRUE(box->isVisibleTo(&dialog));
    ExportItem reversed = exportItem("c.qvxc", 0);
    // Items that arrive through the model pass the same rule as loaded ones: format 0 does not
    // keep reverse playback, so the 1 is back at 0 in the dialog.
    reversed.uiParams.playbackOrder = 1;
    model.ReplaceAll({reversed});
    ASSERT_EQ(dialog.loadedItems().size(), 1u);
    EXPECT_EQ(dialog.loadedItems()[0].fileName, "c.qvxc");
    EXPECT_EQ(dialog.loadedItems()[0].uiParams.playbackOrder, 0);
    // The list is c, then c and d, then d alone. A dialog that followed only one of the two
    // changes would end with a different item or count.
    model.AddItem(exportItem("d.qvxc"));
    model.RemoveItem(0);
    ASSERT_EQ(dialog.loadedItems().size(), 1u);
    EXPECT_EQ(dialog.loadedItems()[0].fileName, "d.qvxc");
    dialog.DetachQueueModel();
    EXPECT_FALSE(box->isVisibleTo(&dialog));
    // After detaching, the dialog keeps its own copy, so emptying the queue no longer reaches it.
    model.Clear();
    EXPECT_EQ(dialog.loadedItems().size(), 1u);
}

TEST(ExportDialog, FolderStartsAtTheNearestExistingFolder) {
    quorvex::test::TempDir dir;
    const QString existing = QString::fromStdString(dir.path().string());
    EXPECT_EQ(quorvex::app::ui::ExistingDirectoryOrParent(QString()), QDir::homePath());
    EXPECT_EQ(quorvex::app::ui::ExistingDirectoryOrParent(existing), existing);
    // Three missing levels are climbed, the file name, "deeper" and "gone", before an existing
    // folder is found.
    EXPECT_EQ(quorvex::app::ui::ExistingDirectoryOrParent(existing + "/gone/deeper/file.mp4"),
              existing);
    const ExportItem item = exportItem("a.qvxc", 1, "  /srv/clips  ");
    // A common folder of spaces counts as not set, so the item's own folder is used. When one is
    // set it wins over the item's. Either is returned with its outer spaces removed.
    EXPECT_EQ(ExportRootForItem(item, QStringLiteral("  ")), QStringLiteral("/srv/clips"));
    EXPECT_EQ(ExportRootForItem(item, QStringLiteral(" /x ")), QStringLiteral("/x"));
}

}  // namespace
