/*
 * Runs a real ImportQueuePanelController on two list widgets with their check-all boxes and
 * compares check marks, selection, anchor and signals with what is expected. Each test builds its
 * own Lists, so no state passes from one case to the next. Tests that click, press keys or resize
 * call show() first, while the others work on the unshown lists. The anchor row is kept as a
 * dynamic property on the list widget, and the tests set and read it there directly.
 */
#include "app/ui/widgets/import_queue_panel_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "app/ui/widgets/check_name_item_widget.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/queue_item_widget.h"
#include "tests/app/ui/list_test_support.h"

namespace ui = quorvex::app::ui;
using quorvex::test::checkedRowsOf;
using quorvex::test::makeQueueJob;
using quorvex::test::selectedRowsOf;
using ui::ImportQueuePanelController;
using ui::ListRowRole;

namespace {

// The main window's two lists with their check-all boxes, four import rows and two queue rows.
class Lists {
public:
    // Both lists are initialised before they get rows. The QListWidgetItem constructor inserts the
    // item into its list, so the controller is handed items that already have a row.
    Lists() {
        importList.setObjectName(QStringLiteral("listWidget_import"));
        queueList.setObjectName(QStringLiteral("listWidget_queue"));
        controller = std::make_unique<ImportQueuePanelController>(&importList, &queueList,
                                                                  &importHeader, &queueHeader);
        controller->initializeList(&importList);
        controller->initializeList(&queueList);
        for (int i = 0; i < 4; ++i)
            controller->configureImportItem(
                new QListWidgetItem(QStringLiteral("A%1.qvxc").arg(i), &importList));
        for (int i = 0; i < 2; ++i) {
            // The job lives for one pass of the loop only, so the pointer handed over is valid
            // just for the duration of the call.
            const ExportItem job = makeQueueJob("q" + std::to_string(i), "Q.qvxc");
            controller->configureQueueItem(
                new QListWidgetItem(QStringLiteral("Q.qvxc"), &queueList), &job, nullptr, nullptr);
        }
        importList.setGeometry(200, 200, 320, 400);
    }
    void show() {
        importList.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&importList));
    }
    // Writes every row, so a row that is not listed loses its check: {3} leaves row 3 as the only
    // checked one. Item flags limit the user and not the code, so this can check disabled rows as
    // well.
    void setChecks(const QList<int>& rows) {
        for (int i = 0; i < importList.count(); ++i)
            importList.item(i)->setCheckState(rows.contains(i) ? Qt::Checked : Qt::Unchecked);
    }
    // Clears the one flag and keeps the others, so the row stays checkable and is left out for
    // being disabled alone.
    void disable(int row) {
        importList.item(row)->setFlags(importList.item(row)->flags() & ~Qt::ItemIsEnabled);
    }

    QListWidget importList;
    QListWidget queueList;
    QCheckBox importHeader;
    QCheckBox queueHeader;
    // Declared last and so destroyed first, while the lists and boxes it holds pointers to still
    // exist.
    std::unique_ptr<ImportQueuePanelController> controller;
};

TEST(ImportQueuePanelController, ConfiguredRowsKeepTheirNameOutOfTheDisplayText) {
    Lists lists;
    QListWidgetItem* import = lists.importList.item(1);
    EXPECT_EQ(import->text(), QString());
    EXPECT_EQ(import->data(ListRowRole::DisplayName).toString(), QStringLiteral("A1.qvxc"));
    EXPECT_TRUE(import->data(ListRowRole::SourceAvailable).toBool());
    EXPECT_EQ(import->sizeHint(), QSize(0, 42));
    // The cast gives null both for a row without a widget and for a widget of another class, so
    // one check covers both.
    EXPECT_NE(qobject_cast<ui::CheckNameItemWidget*>(lists.importList.itemWidget(import)), nullptr);

    QListWidgetItem* queued = lists.queueList.item(0);
    EXPECT_EQ(queued->text(), QString());
    EXPECT_EQ(queued->toolTip(), QString());
    // makeQueueJob puts "/clips/" before the file name, so this path can only come from the job
    // and not from the item's text.
    EXPECT_EQ(queued->data(ListRowRole::SourcePath).toString(), QStringLiteral("/clips/Q.qvxc"));
    EXPECT_NE(qobject_cast<ui::QueueItemWidget*>(lists.queueList.itemWidget(queued)), nullptr);
    EXPECT_TRUE(lists.importList.property(ui::kWidgetDelegateProperty).toBool());
}

struct HeaderCase {
    const char* name;
    QList<int> checked;
    QList<int> disabled;
    Qt::CheckState shown;
    QList<int> afterClick;
};

// The box looks at enabled rows only: with row 1 disabled and 0, 2 and 3 checked it shows Checked,
// and a click clears them. From a partial state a click checks the remaining enabled rows, so {3}
// with 0 and 1 disabled becomes {2, 3}.
const HeaderCase kHeaders[] = {
    {"none_checked", {}, {}, Qt::Unchecked, {0, 1, 2, 3}},
    {"some_checked", {1}, {}, Qt::PartiallyChecked, {0, 1, 2, 3}},
    {"all_checked", {0, 1, 2, 3}, {}, Qt::Checked, {}},
    {"all_actionable_checked", {0, 2, 3}, {1}, Qt::Checked, {}},
    {"disabled_rows_stay_unchecked", {3}, {0, 1}, Qt::PartiallyChecked, {2, 3}},
    {"nothing_actionable", {}, {0, 1, 2, 3}, Qt::Unchecked, {}}};

TEST(ImportQueuePanelController, HeaderBoxShowsAndTogglesTheActionableRows) {
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(c.name);
        Lists lists;
        for (int row : c.disabled) lists.disable(row);
        lists.setChecks(c.checked);
        EXPECT_EQ(lists.importHeader.checkState(), c.shown);

        // Created after the rows are arranged, so only the click is counted. One signal is
        // expected however many rows change: four in "none_checked", none in "nothing_actionable".
        QSignalSpy changed(lists.controller.get(),
                           &ImportQueuePanelController::checkedSelectionChanged);
        lists.importHeader.click();
        EXPECT_EQ(checkedRowsOf(lists.importList), c.afterClick);
        EXPECT_EQ(changed.size(), 1);
    }
}

TEST(ImportQueuePanelController, SetAllCheckStateIsSilentAndDropsAnAnchorOnADisabledRow) {
    Lists lists;
    lists.disable(2);
    lists.importList.setCurrentRow(2);
    lists.importList.setProperty(ui::kSelectionAnchorRowProperty, 0);
    QSignalSpy changed(lists.controller.get(),
                       &ImportQueuePanelController::checkedSelectionChanged);
    // Watches the list itself beside the controller's own signal: three rows change their check
    // state below, and neither may report it.
    QSignalSpy itemChanged(&lists.importList, &QListWidget::itemChanged);
    lists.controller->setAllCheckState(&lists.importList, Qt::Checked);
    EXPECT_EQ(checkedRowsOf(lists.importList), (QList<int>{0, 1, 3}));
    EXPECT_EQ(ImportQueuePanelController::checkedRows(&lists.importList), (QList<int>{0, 1, 3}));
    EXPECT_EQ(ImportQueuePanelController::selectableCount(&lists.importList), 3);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(itemChanged.size(), 0);
    // A missing property would read as 0 through toInt(), the same as the anchor set above, so
    // only isValid() shows that it is gone.
    EXPECT_FALSE(lists.importList.property(ui::kSelectionAnchorRowProperty).isValid());

    lists.importList.setCurrentRow(1);
    lists.controller->setAllCheckState(&lists.importList, Qt::Unchecked);
    // With an enabled current row the same call sets the anchor to that row, here 1.
    EXPECT_EQ(lists.importList.property(ui::kSelectionAnchorRowProperty).toInt(), 1);
    EXPECT_EQ(ImportQueuePanelController::checkedCount(&lists.importList), 0);
}

TEST(ImportQueuePanelController, PressBelowTheLastRowIsSwallowed) {
    Lists lists;
    lists.show();
    lists.importList.setCurrentRow(1);
    QWidget* viewport = lists.importList.viewport();
    // Four rows with 42 px hints take about 168 px of a list 400 px high, so a point 5 px above
    // the viewport's lower edge lies well below the last row.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(40, viewport->height() - 5));
    EXPECT_EQ(lists.importList.currentRow(), 1);
    EXPECT_EQ(selectedRowsOf(lists.importList), QList<int>{1});
}

struct KeyCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    QList<int> checked;
    int anchor;
};

// Each case starts with row 1 current, row 3 checked and the anchor on 0, and Down leads to row 2.
// Shift replaces the checks with {2} and keeps the anchor, no modifier keeps the checks and moves
// the anchor to 2, and Ctrl leaves both as they were.
const KeyCase kKeys[] = {{"shift_checks_the_selection", Qt::ShiftModifier, {2}, 0},
                         {"plain_moves_the_anchor", Qt::NoModifier, {3}, 2},
                         {"ctrl_changes_nothing", Qt::ControlModifier, {3}, 0}};

TEST(ImportQueuePanelController, DownKeyMovesChecksOrAnchor) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        Lists lists;
        lists.show();
        lists.importList.setCurrentRow(1);
        lists.setChecks({3});
        lists.importList.setProperty(ui::kSelectionAnchorRowProperty, 0);
        QTest::keyClick(&lists.importList, Qt::Key_Down, c.modifiers);
        QTest::qWait(20);
        EXPECT_EQ(checkedRowsOf(lists.importList), c.checked);
        // Only Shift ties the checks to the selection; without it row 3 stays checked wherever the
        // key leads.
        if (c.modifiers.testFlag(Qt::ShiftModifier)) {
            EXPECT_EQ(checkedRowsOf(lists.importList), selectedRowsOf(lists.importList));
        }
        EXPECT_EQ(lists.importList.property(ui::kSelectionAnchorRowProperty).toInt(), c.anchor);
    }
}

TEST(ImportQueuePanelController, ShutdownTwiceIsHarmlessAndEndsResizeReports) {
    Lists lists;
    lists.show();
    QSignalSpy widths(lists.controller.get(),
                      &ImportQueuePanelController::listViewportWidthChanged);
    lists.importList.resize(360, 400);
    // wait() counts only signals that arrive while it runs, so a report has to come after resize()
    // has returned. The check is fatal because at(0) on an empty spy would read past its end.
    ASSERT_TRUE(widths.wait(1000));
    EXPECT_EQ(widths.at(0).at(0).value<QListWidget*>(), &lists.importList);

    lists.controller->shutdown();
    lists.controller->shutdown();
    // Drops the reports gathered so far, so the count below covers the resize to 300 alone.
    widths.clear();
    lists.importList.resize(300, 400);
    QTest::qWait(30);
    EXPECT_EQ(widths.size(), 0);
    lists.controller->refreshRowHover(&lists.importList);  // still safe to call
}

}  // namespace
