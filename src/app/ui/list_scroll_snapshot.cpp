/*
 * Carries a list's scroll position across the activation of a row. The position goes from the
 * item's data roles, or from the live scroll bars, into a snapshot and from there back to the
 * bars, once at once and twice delayed. Taking the snapshot uses up the item's mark, so it has to
 * come before the stored values are cleared. An invalid snapshot makes the restore do nothing.
 */
#include "app/ui/list_scroll_snapshot.h"

#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include "app/ui/widgets/list_row_role.h"

namespace quorvex::app::ui {
namespace {

void restoreNow(QListWidget* list, const ListScrollSnapshot& snapshot, int row) {
    if (list == nullptr) return;
    QScrollBar* vertical = list->verticalScrollBar();
    if (vertical != nullptr) vertical->setValue(snapshot.vertical);
    if (QScrollBar* horizontal = list->horizontalScrollBar())
        horizontal->setValue(snapshot.horizontal);
    QListWidgetItem* item = row >= 0 && row < list->count() ? list->item(row) : nullptr;
    if (item == nullptr || vertical == nullptr) return;
    // Measured only after the bars are set, because the rect is relative to the scrolled viewport:
    // at value 100, a top of -12 gives 88.
    const QRect rect = list->visualItemRect(item);
    const QRect viewport = list->viewport()->rect();
    if (rect.top() < 0)
        vertical->setValue(vertical->value() + rect.top());
    else if (rect.bottom() > viewport.bottom())
        vertical->setValue(vertical->value() + rect.bottom() - viewport.bottom());
}

}  // namespace

ListScrollSnapshot captureItemStoredScroll(const QListWidgetItem* item, QListWidget* list) {
    ListScrollSnapshot snapshot;
    if (list == nullptr) return snapshot;
    QScrollBar* vertical = list->verticalScrollBar();
    QScrollBar* horizontal = list->horizontalScrollBar();
    snapshot.vertical = vertical != nullptr ? vertical->value() : 0;
    snapshot.horizontal = horizontal != nullptr ? horizontal->value() : 0;
    snapshot.valid = vertical != nullptr || horizontal != nullptr;
    if (item == nullptr) return snapshot;
    bool ok = false;
    // An unset role fails the conversion, so that axis keeps the live value; the two axes fall
    // back independently.
    if (const int value = item->data(ListRowRole::ActivationScrollY).toInt(&ok); ok) {
        snapshot.vertical = value;
        snapshot.valid = true;
    }
    if (const int value = item->data(ListRowRole::ActivationScrollX).toInt(&ok); ok) {
        snapshot.horizontal = value;
        snapshot.valid = true;
    }
    return snapshot;
}

ListScrollSnapshot takeActivationScrollSnapshot(QListWidgetItem* item, QListWidget* list) {
    if (item == nullptr || !item->data(ListRowRole::ActivationSnapshot).toBool()) return {};
    item->setData(ListRowRole::ActivationSnapshot, false);
    return captureItemStoredScroll(item, list);
}

void scheduleListScrollRestore(QListWidget* list, const ListScrollSnapshot& snapshot, int row) {
    if (list == nullptr || !snapshot.valid) return;
    restoreNow(list, snapshot, row);
    // The delayed passes hold copies, and each checks the row against the list again, since rows
    // may have gone by then.
    const QPointer<QListWidget> guarded(list);
    for (int delayMs : {0, 16})
        QTimer::singleShot(delayMs, list,
                           [guarded, snapshot, row] { restoreNow(guarded, snapshot, row); });
}

void clearItemStoredScroll(QListWidgetItem* item) {
    if (item == nullptr) return;
    if (QListWidget* list = item->listWidget()) list->setProperty(kPreserveViewportProperty, false);
    item->setData(ListRowRole::ActivationSnapshot, false);
    // An empty variant rather than 0: a stored 0 would convert and count as a recorded position.
    item->setData(ListRowRole::ActivationScrollY, QVariant());
    item->setData(ListRowRole::ActivationScrollX, QVariant());
}

}  // namespace quorvex::app::ui
