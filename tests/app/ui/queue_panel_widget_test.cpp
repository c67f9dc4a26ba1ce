/*
 * Drives the queue panel through its model and its child widgets, with each test starting from an
 * empty queue. Jobs enter through the model, the panel turns them into rows, and requests to edit,
 * export or remove come back as signals that spies record. Children are found by object name, so
 * renaming one in the panel breaks these tests. The fixture's panel and model live side by side
 * and are renewed together; the footer font test builds its own pair, because the style sheet has
 * to be in place first.
 */
#include "app/ui/widgets/queue_panel_widget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/queue_item_widget.h"
#include "tests/app/ui/list_test_support.h"
#include "tests/app/ui/modal_test_support.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
namespace ui = quorvex::app::ui;
using quorvex::test::checkedRowsOf;
using quorvex::test::makeQueueJob;
using quorvex::test::rowLabels;
using quorvex::test::rowWidgets;
using quorvex::test::whenModalShown;
using ui::ListRowRole;
using ui::QueueItemWidget;
using ui::QueuePanelWidget;

namespace {

// U+2003, the wide space that starts the texts of the Remove and export buttons. An ordinary space
// in an expected text would not match.
const QString kEmSpace = QString(QChar(0x2003));

class QueuePanel : public ::testing::Test {
protected:
    void SetUp() override { freshPanel(); }
    // An empty queue in a new panel.
    void freshPanel() {
        // The old panel goes first, so it does not react to the clearing of the model it is still
        // attached to.
        panel.reset();
        model.Clear();
        panel = std::make_unique<QueuePanelWidget>();
        panel->setModel(&model);
        panel->setGeometry(200, 100, 420, 600);
        panel->show();
        // Clicks and layout checks need a window that is really on the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    void TearDown() override { panel.reset(); }

    // Ids and names carry on from the model's size: with two jobs present, addJobs(2) makes id-2
    // and id-3. The size holds still during the loop, as the jobs enter the model together at the
    // end. After a removal a number can come up again: id-0 and id-2 left over give size 2, so the
    // next id would be id-2.
    void addJobs(int count) {
        std::vector<ExportItem> jobs;
        for (int i = 0; i < count; ++i) {
            const int n = model.Size() + i;
            jobs.push_back(
                makeQueueJob("id-" + std::to_string(n), "C" + std::to_string(n) + ".qvxc"));
        }
        model.AddItems(jobs);
    }
    template <typename T = QPushButton>
    T* child(const char* name) {
        // A wrong name is reported with EXPECT, which lets the test run on, and the callers use
        // the pointer at once; the name and T must both fit the widget.
        T* found = panel->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QListWidget* list() { return child<QListWidget>("listWidget_export_queue_panel"); }
    // Tries a label first and takes the name for a push button otherwise, so one call serves the
    // titles and the footer.
    QString text(const char* name) {
        if (auto* label = panel->findChild<QLabel*>(QLatin1String(name))) return label->text();
        return child(name)->text();
    }
    // Clicks the centre of the row's first label, not its tool button, which would ask for an edit
    // instead of choosing the row.
    void clickRow(int row) {
        QWidget* title = rowLabels(rowWidgets<QueueItemWidget>(*list()).at(row))[0];
        QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, title->rect().center());
    }
    // Gives the id behind the current row, or an empty string without one. After a removal the row
    // number may stay the same while the job behind it changes, and this tells the two apart.
    QString currentId() {
        const int row = list()->currentRow();
        return row < 0 ? QString() : list()->item(row)->data(ListRowRole::ItemId).toString();
    }

    // Declared before the panel, which holds its address: members are destroyed in reverse order,
    // so the model outlives the panel.
    ExportQueueModel model;
    std::unique_ptr<QueuePanelWidget> panel;
};

TEST_F(QueuePanel, EmptyQueue) {
    EXPECT_EQ(text("label_export_queue_title"), QStringLiteral("Export  0"));
    EXPECT_EQ(text("label_current_task"), QStringLiteral("No Exports"));
    // With no job there is nothing to select, export or remove, so these five buttons are
    // disabled. Their texts are set nonetheless, as the checks below show.
    for (const char* name :
         {"pushButton_queue_select", "pushButton_queue_select_all", "pushButton_queue_export_all",
          "pushButton_queue_remove", "pushButton_queue_export_selected"})
        EXPECT_FALSE(child(name)->isEnabled()) << name;
    EXPECT_EQ(text("pushButton_queue_remove"), kEmSpace + QStringLiteral("Remove"));
    EXPECT_EQ(text("pushButton_queue_export_selected"),
              kEmSpace + QStringLiteral("Export Current"));
    EXPECT_EQ(panel->currentRow(), -1);
    EXPECT_TRUE(panel->actionRows().isEmpty());
}

TEST_F(QueuePanel, AddedJobsAreAppendedAndOnlyTheFirstFillActivatesARow) {
    QSignalSpy activated(panel.get(), &QueuePanelWidget::rowActivated);
    addJobs(2);
    // Filling an empty queue makes row 0 current and reports it once. The second addJobs below
    // must leave this count at one.
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 0);
    EXPECT_EQ(panel->currentRow(), 0);
    // The row widgets' addresses, compared after the next fill: equal pointers mean that the first
    // two rows were kept and new ones put behind them.
    const QList<QueueItemWidget*> before = rowWidgets<QueueItemWidget>(*list());

    addJobs(2);
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(panel->currentRow(), 0);
    EXPECT_EQ(rowWidgets<QueueItemWidget>(*list()).mid(0, 2), before);  // not rebuilt
    EXPECT_EQ(text("label_export_queue_title"), QStringLiteral("Export  4"));
    EXPECT_EQ(text("label_current_task"), QStringLiteral("Current Export"));
    EXPECT_TRUE(child("pushButton_queue_remove")->isEnabled());
    // The id can be read under this role as well as under ItemId, which currentId() uses.
    EXPECT_EQ(list()->item(3)->data(ListRowRole::ItemIdCopy).toString(), QStringLiteral("id-3"));
}

TEST_F(QueuePanel, RemovingTheCurrentJobKeepsThePositionQuietly) {
    addJobs(3);
    panel->setCurrentRowSilently(1);
    // Set up after the silent selection, so whatever it records comes from the removals.
    QSignalSpy activated(panel.get(), &QueuePanelWidget::rowActivated);
    model.RemoveItem(1);
    EXPECT_EQ(panel->currentRow(), 1);
    // Removing row 1 of id-0, id-1, id-2 moves id-2 up into row 1. Removing row 1 again leaves
    // just id-0, so the current row has to fall back to 0.
    EXPECT_EQ(currentId(), QStringLiteral("id-2"));
    model.RemoveItem(1);
    EXPECT_EQ(panel->currentRow(), 0);  // clamped to the new last row
    EXPECT_EQ(activated.size(), 0);

    panel->setCurrentRow(0);
    // One job is left, so row 5 does not exist. Asking for it clears the current row, whereas a
    // removal clamps it.
    panel->setCurrentRow(5);
    EXPECT_EQ(panel->currentRow(), -1);
}

TEST_F(QueuePanel, EditRequestsCarryTheModelsJob) {
    addJobs(2);
    // The job is read, renamed and written back after its row was made, so a request that still
    // carried the first version would show the old output name.
    ExportItem renamed;
    ASSERT_TRUE(model.GetItem(1, renamed));
    renamed.outputName = "Renamed";
    model.UpdateItem(1, renamed);
    QSignalSpy edits(panel.get(), &QueuePanelWidget::editRequested);
    // The search takes no name: it finds the first tool button in the row, the one that asks for
    // an edit.
    QTest::mouseClick(rowWidgets<QueueItemWidget>(*list()).at(1)->findChild<QToolButton*>(),
                      Qt::LeftButton);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits.at(0).at(0).toInt(), 1);
    EXPECT_EQ(edits.at(0).at(1).value<ExportItem>().outputName, "Renamed");
}

TEST_F(QueuePanel, CheckedRowsDriveTheFooter) {
    addJobs(3);
    // Measured before select mode, as the base for the comparison below.
    const int widthOutsideSelectMode = panel->requiredPanelWidth();
    QSignalSpy layoutChanged(panel.get(), &QueuePanelWidget::layoutRequirementsChanged);
    QTest::mouseClick(child("pushButton_queue_select"), Qt::LeftButton);
    EXPECT_TRUE(panel->isSelectMode());
    EXPECT_EQ(layoutChanged.size(), 1);
    EXPECT_GT(panel->requiredPanelWidth(), widthOutsideSelectMode);  // Select All and Done
    // isHidden() reads the button's own state and does not depend on whether its parents are
    // shown.
    EXPECT_TRUE(child("pushButton_queue_select")->isHidden());
    EXPECT_FALSE(child("pushButton_queue_done")->isHidden());
    EXPECT_EQ(text("pushButton_queue_remove"), kEmSpace + QStringLiteral("Remove"));
    EXPECT_EQ(text("pushButton_queue_export_selected"),
              kEmSpace + QStringLiteral("Export Current"));
    QSignalSpy exports(panel.get(), &QueuePanelWidget::exportSelectedRequested);
    // With nothing checked, the export falls back to the current row, which the first fill set to
    // 0.
    QTest::mouseClick(child("pushButton_queue_export_selected"), Qt::LeftButton);
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(exports.at(0).at(0).value<QList<int>>(), QList<int>{0});

    // Clicked in the order 2, 0 to show that selectedRows() answers in row order.
    clickRow(2);
    clickRow(0);
    EXPECT_EQ(panel->selectedRows(), (QList<int>{0, 2}));
    EXPECT_EQ(text("pushButton_queue_remove"), kEmSpace + QStringLiteral("Remove (2)"));
    EXPECT_EQ(text("pushButton_queue_export_selected"),
              kEmSpace + QStringLiteral("Export Selected (2)"));
    EXPECT_EQ(text("label_current_task"), QStringLiteral("Export Selected (2)"));

    // A rebuild keeps the checks of the jobs that survive.
    model.RemoveItem(1);
    // Checks belong to jobs, not to row numbers: id-0 and id-2 were checked, and id-2 has moved
    // from row 2 to row 1.
    EXPECT_EQ(checkedRowsOf(*list()), (QList<int>{0, 1}));

    // The button toggles. Both rows are checked already, so the first press clears them and the
    // second checks them again.
    QTest::mouseClick(child("pushButton_queue_select_all"), Qt::LeftButton);
    EXPECT_EQ(checkedRowsOf(*list()), QList<int>{});
    QTest::mouseClick(child("pushButton_queue_select_all"), Qt::LeftButton);
    EXPECT_EQ(checkedRowsOf(*list()), (QList<int>{0, 1}));

    // Leaving select mode drops the checks but not the current row, which must show as selected
    // again.
    const int current = panel->currentRow();
    QTest::mouseClick(child("pushButton_queue_done"), Qt::LeftButton);
    EXPECT_FALSE(panel->isSelectMode());
    EXPECT_EQ(checkedRowsOf(*list()), QList<int>{});
    EXPECT_EQ(panel->currentRow(), current);
    EXPECT_TRUE(list()->item(current)->isSelected());
}

// One run of the Remove button: what is checked, how the question is answered and what the panel
// then asks for.
struct RemoveCase {
    const char* name;
    QList<int> checked;  // clicked in select mode; none: the current row (1) is the target
    bool confirm;
    const char* message;
    // The rows removeRequested must carry; empty means that no signal may come.
    QList<int> removed;
};

const char* kOne = "Remove this queue item? Edited settings will not be saved.";
const char* kTwo = "Remove 2 queue items? Edited settings will not be saved.";

// The second case clicks 2 before 0 and still expects {0, 2}, so the request has to be sorted. The
// third asks the same question but cancels it.
const RemoveCase kRemovals[] = {{"current_confirmed", {}, true, kOne, {1}},
                                {"two_checked_confirmed_ascending", {2, 0}, true, kTwo, {0, 2}},
                                {"two_checked_cancelled", {2, 0}, false, kTwo, {}}};

TEST_F(QueuePanel, RemoveAsksFirst) {
    for (const RemoveCase& c : kRemovals) {
        SCOPED_TRACE(c.name);
        // Select mode and checks from the previous case would otherwise carry over.
        freshPanel();
        addJobs(3);
        // The first fill makes row 0 current; row 1 sets the expected target apart from that
        // default.
        panel->setCurrentRow(1);
        if (!c.checked.isEmpty()) {
            QTest::mouseClick(child("pushButton_queue_select"), Qt::LeftButton);
            for (int row : c.checked) clickRow(row);
        }
        QSignalSpy removals(panel.get(), &QueuePanelWidget::removeRequested);
        QString title;
        QString message;
        // Arranged before the click, because the question opens during it and has to be answered
        // before the checks below can run.
        whenModalShown([&](QDialog& dialog) {
            title = dialog.findChild<QLabel*>(QStringLiteral("label_title"))->text();
            message = dialog.findChild<QLabel*>(QStringLiteral("label_message"))->text();
            QTest::mouseClick(dialog.findChild<QPushButton*>(c.confirm ? "pushButton_confirm"
                                                                       : "pushButton_cancel"),
                              Qt::LeftButton);
        });
        QTest::mouseClick(child("pushButton_queue_remove"), Qt::LeftButton);
        EXPECT_EQ(title, QStringLiteral("Remove Queue Items?"));
        // The dialog's text may hold more than the sentence, so it is searched rather than
        // compared.
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
        if (c.removed.isEmpty()) {
            EXPECT_EQ(removals.size(), 0);
        } else {
            ASSERT_EQ(removals.size(), 1);
            EXPECT_EQ(removals.at(0).at(0).value<QList<int>>(), c.removed);
        }
        EXPECT_EQ(model.Size(), 3);  // the panel never removes anything itself
    }
}

TEST(QueuePanelFooter, TextsShrinkAndRegainTheirFirstFont) {
    // The program's sheet gives every widget a 13-px font and the buttons their padding.
    quorvex::test::CleanTheme clean;
    qApp->setStyleSheet(theme::composeThemeStyleSheet(false, QString()));
    // Resets the sheet even when an ASSERT leaves the test early. The guard is declared before the
    // panel, so it runs after the panel is gone.
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    ExportQueueModel model;
    QueuePanelWidget panel;
    panel.setModel(&model);
    for (int i = 0; i < 2; ++i) model.AddItem(makeQueueJob("id-" + std::to_string(i), "C.qvxc"));
    panel.setGeometry(200, 100, 900, 500);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("pushButton_queue_select_all")),
                      Qt::LeftButton);  // hidden: nothing happens
    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("pushButton_queue_select")),
                      Qt::LeftButton);
    // In select mode this checks both jobs, which gives the export button the longer text that
    // later has to fit.
    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("pushButton_queue_select_all")),
                      Qt::LeftButton);
    auto* exportButton =
        panel.findChild<QPushButton*>(QStringLiteral("pushButton_queue_export_selected"));
    ASSERT_EQ(exportButton->text(), kEmSpace + QStringLiteral("Export Selected (2)"));
    // Lets pending layout and font changes run before the font is read.
    QTest::qWait(20);
    EXPECT_EQ(exportButton->font().pixelSize(), 13);

    // A window may give the panel less than its header asks for.
    panel.setMinimumSize(1, 1);
    panel.resize(240, 500);
    QTest::qWait(30);
    // At 240 px the text must have shrunk below its 13 px, though not under 8.
    const int narrow = exportButton->font().pixelSize();
    EXPECT_LT(narrow, 13) << "button " << exportButton->width() << " px";
    EXPECT_GE(narrow, 8);

    // Back at the old width the font must return to exactly 13 px, so shrinking must not wear away
    // the size it started from.
    panel.resize(900, 500);
    QTest::qWait(30);
    EXPECT_EQ(exportButton->font().pixelSize(), 13);
}

}  // namespace
