/*
 * Tests the row widget that stands in for a list item: its labels, height, badge, state colours
 * and behaviour once its item is gone. ImportRows fills a real list through the controller, and
 * tests then change item data, check state or selection. The controller's refresh brings the row
 * up to date, after which painted pixels and the name label's style are compared with the active
 * palette. Hover tests move the real mouse pointer, so they need a shown window and a wait.
 */
#include "app/ui/widgets/check_name_item_widget.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <functional>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/list_row_role.h"
#include "tests/app/ui/list_test_support.h"

namespace theme = quorvex::app::ui::theme;
namespace ui = quorvex::app::ui;
using quorvex::test::paintedColors;
using quorvex::test::rowLabels;
using theme::BrandThemePalette;
using theme::qssColor;
using ui::CheckNameItemWidget;
using ui::ListRowRole;

namespace {

// Import rows in a shown list, the way the main window builds them.
class ImportRows {
public:
    explicit ImportRows(const QStringList& names) : controller(&list, nullptr, nullptr, nullptr) {
        controller.initializeList(&list);
        // A list view that gains focus without a current item picks one itself, which would
        // disturb the cases that expect none.
        list.setFocusPolicy(Qt::NoFocus);
        // The position keeps the list clear of point (5, 5), where the pointer is parked for cases
        // without hover.
        list.setGeometry(200, 200, 360, 300);
        for (const QString& name : names)
            controller.configureImportItem(new QListWidgetItem(name, &list));
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
        // Starts from no current row, so a case becomes current only if it asks to.
        list.setCurrentRow(-1);
    }
    // Gives null when the item has no row widget of this type.
    CheckNameItemWidget* row(int i) {
        return qobject_cast<CheckNameItemWidget*>(list.itemWidget(list.item(i)));
    }

    // Must stay declared before the controller, whose constructor takes its address. Members are
    // built in this order and destroyed in reverse, so the list outlives the controller.
    QListWidget list;
    ui::ImportQueuePanelController controller;
};

TEST(CheckNameItemWidget, HeightFollowsTheSubtitle) {
    for (const auto& [subtitle, height] :
         {std::pair{QString("4096x2160, 24 fps"), 54}, std::pair{QString(), 42}}) {
        // Declared before the row so that the bound item is destroyed after the widget that refers
        // to it.
        QListWidgetItem item;
        item.setData(ListRowRole::Subtitle, subtitle);
        CheckNameItemWidget row;
        row.Bind(&item, QStringLiteral("A001.qvxc"));
        EXPECT_EQ(row.sizeHint().height(), height) << subtitle.toStdString();
        // The labels come back in a fixed order used throughout: 0 is the name, 1 the subtitle and
        // 2 the badge.
        EXPECT_EQ(rowLabels(&row)[1]->isHidden(), subtitle.isEmpty());
    }
}

TEST(CheckNameItemWidget, NamesShowAsPlainText) {
    ImportRows rows({QStringLiteral("<b>a</b>.qvxc")});
    QLabel* name = rowLabels(rows.row(0))[0];
    // With automatic format detection QLabel would read this file name as markup and show a bold
    // "a".
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("<b>a</b>.qvxc"));
    // The name moves to its own role and the item text is emptied, so the list has no text of its
    // own to draw beneath the row widget.
    EXPECT_EQ(rows.list.item(0)->text(), QString());
    EXPECT_EQ(rows.list.item(0)->data(ListRowRole::DisplayName).toString(),
              QStringLiteral("<b>a</b>.qvxc"));
}

TEST(CheckNameItemWidget, BadgeWidthFollowsItsText) {
    CheckNameItemWidget row;
    QLabel* badge = rowLabels(&row)[2];
    row.setBadge(QStringLiteral("x12"));
    EXPECT_FALSE(badge->isHidden());
    // The width is the measured text plus 8 pixels in total, so it follows the font and not a
    // fixed size.
    EXPECT_EQ(badge->width(), badge->fontMetrics().horizontalAdvance(QStringLiteral("x12")) + 8);
    row.setBadge(QString());
    EXPECT_TRUE(badge->isHidden());
}

// Colours are pointers to palette members, so a case names a role and the actual colour is looked
// up when the test runs. A null arrange leaves the row as built.
struct StateCase {
    const char* name;
    QString displayName;
    std::function<void(QListWidget&)> arrange;  // on row 0
    bool hovered;
    QColor BrandThemePalette::*background;
    QColor BrandThemePalette::*border;
    QColor BrandThemePalette::*nameColor;
    bool accent;
};

// The order matters: the item is arranged first, the refresh then carries that state to the row,
// and the pointer moves last, before anything is painted.
void expectStateColours(const StateCase& c) {
    SCOPED_TRACE(c.name);
    ImportRows rows({c.displayName, QStringLiteral("B.qvxc")});
    CheckNameItemWidget* row = rows.row(0);
    row->applyTheme(false);
    if (c.arrange) c.arrange(rows.list);
    rows.controller.refreshListItemWidget(rows.list.item(0));
    // Hover changes arrive as events after the pointer moves, so the colours are read only once
    // the row reports the expected state.
    QCursor::setPos(c.hovered ? row->mapToGlobal(row->rect().center()) : QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->isHovered() == c.hovered; }, 2000));

    const BrandThemePalette p = theme::activeBrandThemePalette(false);
    const auto painted = paintedColors(row);
    EXPECT_EQ(painted.background.rgb(), (p.*c.background).rgb());
    EXPECT_EQ(painted.border.rgb(), (p.*c.border).rgb());
    // Without an accent the strip must blend into the row's background, so it is compared with
    // that colour.
    EXPECT_EQ(painted.accent.rgb(), (c.accent ? p.ACTIVE_BORDER : p.*c.background).rgb());
    EXPECT_TRUE(rowLabels(row)[0]->styleSheet().contains(qssColor(p.*c.nameColor)))
        << rowLabels(row)[0]->styleSheet().toStdString();
}

void check(QListWidget& l) { l.item(0)->setCheckState(Qt::Checked); }
void unavailable(QListWidget& l) { l.item(0)->setData(ListRowRole::SourceAvailable, false); }
// Must be defined before kStates, which copies it while static objects are initialised in order of
// definition.
const QString kName = QStringLiteral("A001.qvxc");
using P = BrandThemePalette;

// The rows also record which state wins. Hover changes a checked row's background but not its
// active border. Unavailability overrides check and hover entirely, yet a current row keeps its
// active border and accent, and a selected one its active background. The "[Missing]" prefix
// changes only the name colour, to ERROR.
const StateCase kStates[] = {
    StateCase{"available", kName, nullptr, false, &P::SURFACE, &P::BORDER, &P::TEXT, false},
    StateCase{"checked", kName, check, false, &P::ACTIVE_SURFACE, &P::ACTIVE_BORDER, &P::TEXT,
              false},
    StateCase{"checked_hovered", kName, check, true, &P::SUBTLE_HOVER, &P::ACTIVE_BORDER, &P::TEXT,
              false},
    StateCase{"current", kName, [](QListWidget& l) { l.setCurrentRow(0); }, false,
              &P::ACTIVE_SURFACE, &P::ACTIVE_BORDER, &P::TEXT, true},
    StateCase{"hovered", kName, nullptr, true, &P::SUBTLE_HOVER, &P::HOVER_BORDER, &P::TEXT, false},
    StateCase{"unavailable_checked_hovered", kName,
              [](QListWidget& l) {
                  unavailable(l);
                  check(l);
              },
              true, &P::SURFACE, &P::DISABLED_BORDER, &P::DISABLED_FOREGROUND, false},
    StateCase{"unavailable_current", kName,
              [](QListWidget& l) {
                  unavailable(l);
                  // The Current flag moves the current item without selecting it, which separates
                  // this case from the selected one below.
                  l.setCurrentItem(l.item(0), QItemSelectionModel::Current);
              },
              false, &P::SURFACE, &P::ACTIVE_BORDER, &P::DISABLED_FOREGROUND, true},
    StateCase{"unavailable_selected", kName,
              [](QListWidget& l) {
                  unavailable(l);
                  // Selects without making the row current, so no accent is expected.
                  l.item(0)->setSelected(true);
              },
              false, &P::ACTIVE_SURFACE, &P::DISABLED_BORDER, &P::DISABLED_FOREGROUND, false},
    StateCase{"missing", QStringLiteral("[Missing] A001.qvxc"), unavailable, false, &P::SURFACE,
              &P::DISABLED_BORDER, &P::ERROR, false},
    StateCase{"missing_prefix_is_case_sensitive", QStringLiteral("[missing] A001.qvxc"), nullptr,
              false, &P::SURFACE, &P::BORDER, &P::TEXT, false}};

TEST(CheckNameItemWidget, PaintsTheStateColours) {
    for (const StateCase& c : kStates) expectStateColours(c);
}

TEST(CheckNameItemWidget, DeletedRowIgnoresClicks) {
    ImportRows rows({QStringLiteral("A.qvxc"), QStringLiteral("B.qvxc")});
    // Row 1 is current so that, after row 0 is taken out, it becomes row 0 and stays current. A
    // click that still acted on an index or on the old item would show up in the checks below.
    rows.list.setCurrentRow(1);
    const QPointer<CheckNameItemWidget> row = rows.row(0);
    delete rows.list.takeItem(0);  // the list deletes the row widget later
    // QPointer turns null when its widget is destroyed, so this proves the row is still alive and
    // that the click below reaches a widget without an item.
    ASSERT_FALSE(row.isNull());
    QTest::mouseClick(row, Qt::LeftButton);
    row->applyTheme(true);
    // repaint draws at once, where update would only queue the painting and it might not run
    // before the test ends.
    row->repaint();
    EXPECT_EQ(rows.list.currentRow(), 0);
    // Row 0 is now the second file, and the click on the orphaned row must neither tick it nor
    // record an activation on it.
    EXPECT_EQ(rows.list.item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(rows.list.item(0)->data(ListRowRole::ActivationSnapshot).toBool());
}

}  // namespace
