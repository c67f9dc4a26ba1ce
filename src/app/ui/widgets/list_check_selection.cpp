/*
 * Turns clicks on list rows into check states and keeps the list's selection in step with them. A
 * click with modifiers checks a range counted from an anchor row or flips one row, and the
 * selection is then written row by row to match. The anchor lives in a property of the list
 * widget, so it lasts from one click to the next. The hover test at the end is plain geometry and
 * touches neither checks nor selection.
 */
#include "app/ui/widgets/list_check_selection.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QWidget>
#include <algorithm>

#include "app/ui/widgets/list_row_role.h"

namespace quorvex::app::ui {
namespace {

// Row by row, not through the item: an item selects itself exclusively in a single-selection
// list, and a range or a set of checked rows needs them all selected.
void setRowSelected(QListWidget& list, int row, bool selected) {
    list.selectionModel()->select(list.model()->index(row, 0), selected
                                                                   ? QItemSelectionModel::Select
                                                                   : QItemSelectionModel::Deselect);
}

// The anchor when it names a row of the list, else the current row, else the clicked row.
int shiftRangeBase(const QListWidget& list, int clickedRow) {
    bool ok = false;
    // An unset property leaves ok false, and an anchor left beyond the end after rows were removed
    // fails the count test.
    const int anchor = list.property(kSelectionAnchorRowProperty).toInt(&ok);
    if (ok && anchor >= 0 && anchor < list.count()) return anchor;
    if (list.currentRow() >= 0) return list.currentRow();
    return clickedRow;
}

}  // namespace

bool handleModifierSelectionClick(QListWidgetItem* item, Qt::KeyboardModifiers modifiers) {
    QListWidget* list = item != nullptr ? item->listWidget() : nullptr;
    if (list == nullptr) return false;
    if (!isActionableItem(item)) return true;

    const int row = list->row(item);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool toggle =
        modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
    if (!shift && !toggle) {
        setSelectionAnchor(list, row);
        return false;
    }
    if (row < 0) return true;

    // Shift wins when Ctrl is held too. With the anchor at 5, a click on row 2 gives first 2 and
    // last 5: the actionable rows from 2 to 5 end up checked, every other row unchecked. The
    // anchor stays at 5, so a next Shift click on 7 covers 5 to 7.
    if (shift) {
        const int base = shiftRangeBase(*list, row);
        const int first = std::min(row, base);
        const int last = std::max(row, base);
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* each = list->item(i);
            const bool inRange =
                i >= first && i <= last && each->flags().testFlag(Qt::ItemIsEnabled);
            const bool take = inRange && each->flags().testFlag(Qt::ItemIsUserCheckable);
            setRowSelected(*list, i, take);
            each->setCheckState(take ? Qt::Checked : Qt::Unchecked);
        }
        // Current without a select or clear flag moves the current row and leaves the selection
        // just built alone.
        list->setCurrentItem(item, QItemSelectionModel::Current);
        return true;
    }

    toggleCheckState(item);
    // The selection is rebuilt from the checks, so a row that was selected without being checked
    // loses its selection here.
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* each = list->item(i);
        setRowSelected(*list, i, isActionableItem(each) && each->checkState() == Qt::Checked);
    }
    list->setCurrentItem(item, QItemSelectionModel::Current);
    setSelectionAnchor(list, row);
    return true;
}

void toggleCheckState(QListWidgetItem* item) {
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void setSelectionAnchor(QListWidget* list, int row) {
    if (list != nullptr) list->setProperty(kSelectionAnchorRowProperty, row);
}

void clearTransientMultiSelection(QListWidgetItem* item) {
    QListWidget* list = item != nullptr ? item->listWidget() : nullptr;
    if (list == nullptr) return;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* each = list->item(i);
        each->setCheckState(Qt::Unchecked);
        setRowSelected(*list, i, each == item);
    }
}

bool rowIsHoveredAt(const QWidget* row, const QPoint& globalPos) {
    if (row == nullptr || !row->isVisible()) return false;
    if (!row->rect().contains(row->mapFromGlobal(globalPos))) return false;
    const QWidget* parent = row->parentWidget();
    if (parent == nullptr) return true;
    // A row scrolled half out of the viewport keeps its full rect, so a pointer above the viewport
    // can still lie inside the row; the parent's rect rules that out.
    return parent->rect().contains(parent->mapFromGlobal(globalPos));
}

}  // namespace quorvex::app::ui
