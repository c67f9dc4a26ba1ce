/*
 * Drives queue rows with synthesised mouse clicks and changed item data, then reads back what the
 * labels show and what the list holds. The list items are the shared state: tests write names,
 * availability and check marks into their roles, and the row widget bound to an item reads from
 * them and writes clicks back. Writing a name or availability is followed by a refresh or theme
 * call on the row before its labels are checked. Resizes and scroll restores take effect through
 * the event loop, so those tests wait before they compare.
 */
#include "app/ui/widgets/queue_item_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/list_row_role.h"
#include "tests/app/ui/list_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::app::ui::ListRowRole;
using quorvex::app::ui::QueueItemWidget;
using quorvex::test::checkedRowsOf;
using quorvex::test::makeQueueJob;
using quorvex::test::rowLabels;
using quorvex::test::selectedRowsOf;

namespace {

// Queue rows in a shown list, bound as the queue panel binds them.
class QueueRows {
public:
    // Roles, flags and check state are set before `Bind`, so the row meets a complete item. The
    // size hint is copied last, because the list sizes a row from its item and not from the widget
    // placed on it.
    explicit QueueRows(int count, int height = 400) {
        list.setFocusPolicy(Qt::NoFocus);
        list.setSpacing(4);
        list.setGeometry(200, 200, 420, height);
        for (int i = 0; i < count; ++i) {
            const ExportItem job =
                makeQueueJob("id-" + std::to_string(i), "A00" + std::to_string(i) + ".qvxc");
            // Passing the list as parent appends the item and gives the list ownership of it;
            // `setItemWidget` does the same for the row widget.
            auto* item = new QListWidgetItem(&list);
            item->setData(ListRowRole::ItemId, QString::fromStdString(job.id));
            item->setData(ListRowRole::DisplayName, QString::fromStdString(job.fileName));
            item->setData(ListRowRole::SourceAvailable, true);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            auto* row = new QueueItemWidget(&list);
            list.setItemWidget(item, row);
            row->Bind(item, job);
            item->setData(Qt::SizeHintRole, row->sizeHint());
        }
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
        // Leaves no row current, so a current row seen later comes from the test's own action.
        list.setCurrentRow(-1);
    }
    QueueItemWidget* row(int i) {
        return qobject_cast<QueueItemWidget*>(list.itemWidget(list.item(i)));
    }
    // Aims at the centre of the title label, clear of the check box and the edit button, which
    // have behaviour of their own.
    void click(int i, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* title = rowLabels(row(i))[0];
        QTest::mouseClick(title, Qt::LeftButton, modifiers, title->rect().center());
    }

    QListWidget list;
};

TEST(QueueItemWidget, ShowsTheJob) {
    QueueRows rows(1);
    QueueItemWidget* row = rows.row(0);
    // Wide enough for the whole description (a narrow row ends it in an ellipsis).
    rows.list.resize(900, 400);
    // The row gets its new width only when the list lays itself out again, so the test waits for
    // the row and not for the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->width() > 600; }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(row->objectName(), QStringLiteral("queueItemWidget"));
    EXPECT_EQ(row->sizeHint().height(), 54);
    EXPECT_EQ(row->findChild<QToolButton*>()->toolTip(), QStringLiteral("Edit render task"));
    EXPECT_EQ(rowLabels(row)[0]->text(), QStringLiteral("A000.qvxc"));
    // Both ends of the range count: frames 0 to 99 are 99 - 0 + 1 = 100 frames.
    EXPECT_EQ(rowLabels(row)[1]->text(),
              QStringLiteral("H.265 Main10, MOV, 25FPS, 4096x2160, Frames 0-99 (100 frames)"));
    EXPECT_EQ(rowLabels(row)[0]->textFormat(), Qt::PlainText);

    // The range ends before it starts (5 to 4), so the description is expected to drop its frames
    // part. The tags in the name show that a title is displayed literally and not as markup.
    ExportItem noRange = makeQueueJob("id-0", "<b>a</b>.qvxc");
    noRange.range = {5, 4};
    noRange.outputWidth = 1920;
    // With the stored display name empty, the title has to come from the job's own file name.
    rows.list.item(0)->setData(ListRowRole::DisplayName, QString());
    row->RefreshFromExportItem(noRange);
    EXPECT_EQ(rowLabels(row)[0]->text(), QStringLiteral("<b>a</b>.qvxc"));
    EXPECT_EQ(rowLabels(row)[1]->text(), QStringLiteral("H.265 Main10, MOV, 25FPS, 1920x2160"));

    QSignalSpy edits(row, &QueueItemWidget::EditClicked);
    QTest::mouseClick(row->findChild<QToolButton*>(), Qt::LeftButton);
    ASSERT_EQ(edits.size(), 1);
    // The signal's first argument is the job's id, which tells the receiver which job to edit.
    EXPECT_EQ(edits.at(0).at(0).toString(), QStringLiteral("id-0"));
    EXPECT_EQ(rows.list.currentRow(), -1);  // the edit button does not activate the row
}

// Sixty wide letters cannot fit the 420 pixel list, so the title must end in an ellipsis. The
// short name afterwards checks that a title that fits clears the old tooltip.
TEST(QueueItemWidget, LongTitleIsElidedWithTheFullTitleAsTooltip) {
    QueueRows rows(1);
    QueueItemWidget* row = rows.row(0);
    QLabel* title = rowLabels(row)[0];
    const QString longName = QString(60, QLatin1Char('W')) + QStringLiteral(".qvxc");
    rows.list.item(0)->setData(ListRowRole::DisplayName, longName);
    row->RefreshDisplayFromItem();
    EXPECT_NE(title->text(), longName);
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(title->toolTip(), longName);
    rows.list.item(0)->setData(ListRowRole::DisplayName, QStringLiteral("A.qvxc"));
    row->RefreshDisplayFromItem();
    EXPECT_EQ(title->text(), QStringLiteral("A.qvxc"));
    EXPECT_EQ(title->toolTip(), QString());
}

// In a narrow panel the job's description ends in an ellipsis, never cut off mid-word, and its
// tooltip holds the whole of it; widened again, it shows whole.
TEST(QueueItemWidget, LongDescriptionIsElidedWithTheWholeAsTooltip) {
    QueueRows rows(1);
    QueueItemWidget* row = rows.row(0);
    QLabel* description = rowLabels(row)[1];
    const QString whole = QStringLiteral("H.265 Main10, MOV, 25FPS, 4096x2160, Frames 0-99 (100 frames)");
    rows.list.resize(240, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->width() < 240; }, 2000));
    QTest::qWait(20);
    EXPECT_TRUE(description->text().endsWith(QChar(0x2026))) << description->text().toStdString();
    // The ellipsis alone does not prove a fit: the shortened text is also measured against the
    // label's width.
    EXPECT_LE(description->fontMetrics().horizontalAdvance(description->text()), description->width());
    EXPECT_EQ(description->toolTip(), whole);
    rows.list.resize(900, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->width() > 600; }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(description->text(), whole);
    EXPECT_EQ(description->toolTip(), QString());
}

// One combination of inputs and the colours it should give. `missing` only adds the "[Missing] "
// prefix to the display name, `available` sets the role, and `subtitleInTitleColour` says whether
// the description shares the title's colour or takes the secondary text colour.
struct TitleCase {
    const char* name;
    bool dark;
    bool missing;
    bool available;
    const char* title;
    bool subtitleInTitleColour;
};

// The missing and unavailable cases both have no source and differ only in the name's prefix, so
// it is the prefix that turns the grey into red.
const TitleCase kTitles[] = {{"missing_dark", true, true, false, "#FF7B72", true},
                             {"missing_light", false, true, false, "#C62828", true},
                             {"unavailable_dark", true, false, false, "#6F7782", true},
                             {"unavailable_light", false, false, false, "#9AA3AD", true},
                             {"available_dark", true, false, true, "#CCCCCC", false},
                             {"available_light", false, false, true, "#222222", false}};

TEST(QueueItemWidget, TitleColoursFollowAvailabilityAndAppearance) {
    QueueRows rows(1);
    QListWidgetItem* item = rows.list.item(0);
    for (const TitleCase& c : kTitles) {
        // All cases share one test, so the name is attached to each failure.
        SCOPED_TRACE(c.name);
        item->setData(ListRowRole::DisplayName, c.missing ? QStringLiteral("[Missing] A000.qvxc")
                                                          : QStringLiteral("A000.qvxc"));
        item->setData(ListRowRole::SourceAvailable, c.available);
        // Called after the roles are written: no other refresh runs in the loop, so the row has to
        // pick up name and availability here.
        rows.row(0)->applyTheme(c.dark);
        const QString expected = QStringLiteral("color: %1;").arg(QLatin1String(c.title));
        EXPECT_TRUE(rowLabels(rows.row(0))[0]->styleSheet().contains(expected));
        const QString secondary =
            theme::qssColor(theme::activeBrandThemePalette(c.dark).TEXT_SECONDARY);
        EXPECT_TRUE(rowLabels(rows.row(0))[1]->styleSheet().contains(
            c.subtitleInTitleColour ? expected : QStringLiteral("color: %1;").arg(secondary)));
    }
}

TEST(QueueItemWidget, SelectModeClicksToggleAndActivateOnce) {
    QueueRows rows(3);
    for (int i = 0; i < 3; ++i) rows.row(i)->setSelectMode(true);
    rows.click(1);
    EXPECT_EQ(checkedRowsOf(rows.list), QList<int>{1});
    EXPECT_EQ(rows.list.currentRow(), 1);
    EXPECT_TRUE(rows.list.item(1)->data(ListRowRole::ActivationSnapshot).toBool());
    // Reset by hand to see whether the second click sets it again. Row 1 is already current then,
    // and the flag is expected to stay false.
    rows.list.item(1)->setData(ListRowRole::ActivationSnapshot, false);
    rows.click(1);
    EXPECT_EQ(checkedRowsOf(rows.list), QList<int>{});
    EXPECT_FALSE(rows.list.item(1)->data(ListRowRole::ActivationSnapshot).toBool());
    // Shift extends from the row clicked last: row 1 was just unchecked, yet the range 1 to 2 ends
    // up checked.
    rows.click(2, Qt::ShiftModifier);
    EXPECT_EQ(checkedRowsOf(rows.list), (QList<int>{1, 2}));
}

// Check marks and selection are separate item states. The plain click must clear the marks on rows
// 0 and 2 and leave row 1 selected but not checked.
TEST(QueueItemWidget, PlainClickOutsideSelectModeLeavesOnlyThisRowSelected) {
    QueueRows rows(3);
    for (int i : {0, 2}) {
        rows.list.item(i)->setCheckState(Qt::Checked);
        rows.list.item(i)->setSelected(true);
    }
    rows.click(1);
    EXPECT_EQ(checkedRowsOf(rows.list), QList<int>{});
    EXPECT_EQ(selectedRowsOf(rows.list), QList<int>{1});
    EXPECT_EQ(rows.list.currentRow(), 1);

    rows.list.item(0)->setFlags(rows.list.item(0)->flags() & ~Qt::ItemIsEnabled);
    // Changing the item's flags does not touch the row widget by itself; the refresh passes the
    // disabled state on before the box is clicked.
    rows.row(0)->RefreshFromItem();
    QTest::mouseClick(rows.row(0)->findChild<QCheckBox*>(), Qt::LeftButton);
    EXPECT_EQ(rows.list.currentRow(), 1);  // the box of a disabled row does nothing
}

TEST(QueueItemWidget, ActivationKeepsTheScrollPosition) {
    QueueRows rows(20, 200);
    QScrollBar* bar = rows.list.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Half way down, so an unwanted scroll in either direction would change the value.
    bar->setValue(bar->maximum() / 2);
    const int before = bar->value();
    // A point 10 pixels above the list's lower edge finds a row that a list would normally scroll
    // into full view once it becomes current. The point could also fall into the spacing between
    // rows, hence the null check.
    const QListWidgetItem* visible = rows.list.itemAt(QPoint(10, 190));
    ASSERT_NE(visible, nullptr);
    const int row = rows.list.row(visible);  // partly cut off at the bottom
    rows.click(row);
    EXPECT_EQ(rows.list.currentRow(), row);
    QTest::qWait(60);  // past the deferred restores
    EXPECT_EQ(bar->value(), before);
    // The position is also kept on the clicked item, and it must be the one from before the click.
    EXPECT_EQ(rows.list.item(row)->data(ListRowRole::ActivationScrollY).toInt(), before);
    EXPECT_TRUE(rows.list.property("_quorvex_preserve_viewport").toBool());
}

TEST(QueueItemWidget, RemovedRowSwallowsClicks) {
    QueueRows rows(2);
    // Removing row 0 moves this current row from 1 to 0. The 0 expected at the end is that shift,
    // not the effect of a click.
    rows.list.setCurrentRow(1);
    const QPointer<QueueItemWidget> row = rows.row(0);
    // Ends in select mode, where a click on a bound row would toggle its check mark.
    for (const bool selectMode : {false, true}) row->setSelectMode(selectMode);
    // `takeItem` passes ownership to the caller, so the item is gone at once while its widget
    // lives on. The assertion below makes sure that this gap is really what gets tested.
    delete rows.list.takeItem(0);  // the list deletes the row widget later
    ASSERT_FALSE(row.isNull());
    QSignalSpy edits(row.data(), &QueueItemWidget::EditClicked);
    QTest::mouseClick(rowLabels(row)[0], Qt::LeftButton);
    QTest::mouseClick(row->findChild<QCheckBox*>(), Qt::LeftButton);
    // Paints at once, while the row has no item left to read from.
    row->repaint();
    EXPECT_EQ(rows.list.currentRow(), 0);
    EXPECT_EQ(checkedRowsOf(rows.list), QList<int>{});
    EXPECT_EQ(edits.size(), 0);
}

}  // namespace
