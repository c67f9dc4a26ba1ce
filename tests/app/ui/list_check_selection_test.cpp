// Check selection on a real six-row import list: clicks with and without modifiers on the rows'
// widgets, as the user makes them.
#include "app/ui/widgets/list_check_selection.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "app/ui/widgets/check_name_item_widget.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/list_row_role.h"
#include "tests/app/ui/list_test_support.h"

namespace ui = quorvex::app::ui;
using quorvex::test::checkedRowsOf;
using quorvex::test::selectedRowsOf;
using ui::CheckNameItemWidget;
using ui::ListRowRole;

namespace {

constexpr int kRows = 6;
// Differs from -1, which a case uses to demand that no anchor is set.
constexpr int kAny = -2;  // an anchor the case does not look at

class SixRowList {
public:
    // The controller gets the import list alone, with null for the queue list and both header
    // boxes. The list is declared before it and therefore outlives it.
    SixRowList() : controller(&list, nullptr, nullptr, nullptr) {
        controller.initializeList(&list);
        // Focus would make the first row current on its own; the cases set the current row.
        list.setFocusPolicy(Qt::NoFocus);
        list.resize(320, 420);
        for (int i = 0; i < kRows; ++i) {
            auto* item = new QListWidgetItem(QStringLiteral("A00%1.qvxc").arg(i), &list);
            controller.configureImportItem(item);
        }
        // The clicks aim at the centre of a row's widget, so the rows need their final geometry
        // before a case starts.
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
        // Leaves no current row, so a Shift click in a case without preparation finds neither an
        // anchor nor a current row to start from.
        list.setCurrentRow(-1);
    }

    QListWidgetItem* item(int row) { return list.item(row); }
    CheckNameItemWidget* row(int row) {
        return qobject_cast<CheckNameItemWidget*>(list.itemWidget(list.item(row)));
    }
    // The flags belong to the item but the click lands on its widget, so the widget is refreshed
    // after each change.
    void setFlag(int row, Qt::ItemFlag flag, bool on) {
        item(row)->setFlags(item(row)->flags().setFlag(flag, on));
        controller.refreshListItemWidget(item(row));
    }
    // Checks and selects the rows together and leaves the others alone, so a case starts with the
    // two in step.
    void check(std::initializer_list<int> rows) {
        for (int r : rows) {
            item(r)->setCheckState(Qt::Checked);
            item(r)->setSelected(true);
        }
    }

    QListWidget list;
    ui::ImportQueuePanelController controller;
};

enum class Target { Row, CheckBox };

struct ClickCase {
    const char* name;
    std::function<void(SixRowList&)> arrange;
    int row;
    Target target;
    Qt::KeyboardModifiers modifiers;
    // Checked and selected rows are compared separately because a plain click parts them: with row
    // 1 checked, a click on row 3 leaves {1, 3} checked but only {3} selected.
    QList<int> checked;
    QList<int> selected;
    int current;
    bool activated;  // the click recorded an activation on the clicked row
    int anchor;
};

// Builds a new list for each case, prepares it, makes one click and then compares the whole
// outcome, so the order of the table does not matter.
void clickAndCheck(const ClickCase& c) {
    SCOPED_TRACE(c.name);
    SixRowList rows;
    // A case with nullptr has an empty function, and calling that would throw.
    if (c.arrange) c.arrange(rows);
    // The cast gives both branches the common type QWidget*; a row widget pointer and a check box
    // pointer do not convert to each other.
    QWidget* target = c.target == Target::Row ? static_cast<QWidget*>(rows.row(c.row))
                                              : rows.row(c.row)->findChild<QCheckBox*>();
    QTest::mouseClick(target, Qt::LeftButton, c.modifiers, target->rect().center());

    EXPECT_EQ(checkedRowsOf(rows.list), c.checked);
    EXPECT_EQ(selectedRowsOf(rows.list), c.selected);
    EXPECT_EQ(rows.list.currentRow(), c.current);
    EXPECT_EQ(rows.item(c.row)->data(ListRowRole::ActivationSnapshot).toBool(), c.activated);
    if (c.anchor != kAny) {
        // Without ok, a missing anchor would read as 0 and pass for an anchor on the first row; it
        // is compared as -1 instead.
        bool ok = false;
        const int anchor = rows.list.property(ui::kSelectionAnchorRowProperty).toInt(&ok);
        EXPECT_EQ(ok ? anchor : -1, c.anchor);
    }
}

const auto kShift = Qt::KeyboardModifiers(Qt::ShiftModifier);
const auto kControl = Qt::KeyboardModifiers(Qt::ControlModifier);
const auto kNone = Qt::KeyboardModifiers(Qt::NoModifier);

// In these cases a Shift range replaces checks and selection and leaves a set anchor in place,
// while Ctrl and Meta toggle one row and move the anchor to it. A plain click toggles the check,
// selects just its row and records an activation only if that row was not current already.
const ClickCase kClicks[] = {
    ClickCase{"shift_without_anchor_or_current_takes_the_row",
              nullptr,
              3,
              Target::Row,
              kShift,
              {3},
              {3},
              3,
              false,
              -1},
    ClickCase{"shift_ranges_from_the_anchor",
              [](SixRowList& r) { ui::setSelectionAnchor(&r.list, 1); },
              4,
              Target::Row,
              kShift,
              {1, 2, 3, 4},
              {1, 2, 3, 4},
              4,
              false,
              1},
    ClickCase{"anchor_at_the_count_gives_way_to_the_current_row",
              [](SixRowList& r) {
                  r.list.setCurrentRow(2);
                  // Rows run from 0 to 5, so 6 is one past the end and cannot start a range. The
                  // current row 2 takes over and a click on 4 gives {2, 3, 4}, while the stored
                  // anchor stays 6. It is set after the current row so that nothing following that
                  // change can replace it.
                  ui::setSelectionAnchor(&r.list, kRows);
              },
              4,
              Target::Row,
              kShift,
              {2, 3, 4},
              {2, 3, 4},
              4,
              false,
              kRows},
    ClickCase{"shift_range_drops_disabled_and_uncheckable_rows",
              [](SixRowList& r) {
                  // The range from anchor 0 to row 4 covers 0 to 4. Row 2 is disabled and row 3
                  // cannot be checked, so both lose the checks given here, and row 5 loses its
                  // check for lying outside the range, which leaves {0, 1, 4}.
                  r.check({2, 3, 5});
                  r.setFlag(2, Qt::ItemIsEnabled, false);
                  r.setFlag(3, Qt::ItemIsUserCheckable, false);
                  ui::setSelectionAnchor(&r.list, 0);
              },
              4,
              Target::Row,
              kShift,
              {0, 1, 4},
              {0, 1, 4},
              4,
              false,
              0},
    ClickCase{"ctrl_on_the_only_checked_row_selects_none",
              [](SixRowList& r) { r.check({2}); },
              2,
              Target::Row,
              kControl,
              {},
              {},
              2,
              false,
              2},
    ClickCase{"meta_adds_a_row_and_moves_the_anchor",
              [](SixRowList& r) { r.check({1}); },
              4,
              Target::Row,
              Qt::KeyboardModifiers(Qt::MetaModifier),
              {1, 4},
              {1, 4},
              4,
              false,
              4},
    ClickCase{"plain_click_toggles_and_activates",
              [](SixRowList& r) { r.check({1}); },
              3,
              Target::Row,
              kNone,
              {1, 3},
              {3},
              3,
              true,
              3},
    ClickCase{"plain_click_on_the_current_row_only_toggles",
              [](SixRowList& r) { r.list.setCurrentRow(3); },
              3,
              Target::Row,
              kNone,
              {3},
              {3},
              3,
              false,
              3},
    ClickCase{"alt_counts_as_a_plain_click",
              nullptr,
              2,
              Target::Row,
              Qt::KeyboardModifiers(Qt::AltModifier),
              {2},
              {2},
              2,
              true,
              2},
    ClickCase{"box_of_a_disabled_row_does_nothing",
              [](SixRowList& r) { r.setFlag(1, Qt::ItemIsEnabled, false); },
              1,
              Target::CheckBox,
              kNone,
              {},
              {},
              -1,
              false,
              -1},
    ClickCase{"disabled_row_elsewhere_still_shows_the_clip",
              [](SixRowList& r) { r.setFlag(1, Qt::ItemIsEnabled, false); },
              1,
              Target::Row,
              kShift,
              {},
              {},
              1,
              true,
              1},
    ClickCase{"hidden_box_clears_the_checks_and_activates",
              [](SixRowList& r) {
                  r.check({0, 4});
                  // Visibility is set on each row's widget, so all six are changed. The click on
                  // row 2 then drops the checks on 0 and 4 and adds none of its own.
                  for (int i = 0; i < kRows; ++i) r.row(i)->setCheckboxVisible(false);
              },
              2,
              Target::Row,
              kNone,
              {},
              {2},
              2,
              true,
              2}};

TEST(CheckSelection, ClicksOnASixRowList) {
    // The checks inside are not fatal, so a failing case does not keep the later ones from
    // running, and the trace names it.
    for (const ClickCase& c : kClicks) clickAndCheck(c);
}

TEST(CheckSelection, RowHoverCountsOnlyTheVisiblePart) {
    QWidget viewport;
    viewport.setGeometry(100, 100, 200, 100);
    // Owned by the viewport, which deletes it at the end of the test.
    auto* row = new QWidget(&viewport);
    row->setGeometry(0, 60, 200, 54);  // the lower 14 px lie outside the viewport
    viewport.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewport));
    const QPoint inside = row->mapToGlobal(QPoint(10, 10));
    // The row starts at y 60 in a viewport 100 px high, so only its first 40 px show. Its y 50 is
    // 110 in the viewport: within the row's own 54 px, yet cut off.
    const QPoint clipped = row->mapToGlobal(QPoint(10, 50));
    EXPECT_TRUE(ui::rowIsHoveredAt(row, inside));
    EXPECT_FALSE(ui::rowIsHoveredAt(row, clipped));
    EXPECT_FALSE(ui::rowIsHoveredAt(row, row->mapToGlobal(QPoint(-5, 10))));
    EXPECT_FALSE(ui::rowIsHoveredAt(nullptr, inside));
    // The point is the one that counted as hovered before, so only the row's visibility can change
    // the answer.
    row->hide();
    EXPECT_FALSE(ui::rowIsHoveredAt(row, inside));
}

}  // namespace
