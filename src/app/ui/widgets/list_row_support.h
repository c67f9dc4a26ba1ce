// Small pieces shared by the lists whose rows are widgets (the import and queue lists, the
// export queue panel) and by their row widgets. GUI thread only.
#pragma once

#include <QListWidget>
#include <QSize>
#include <QString>

class QModelIndex;
class QWidget;

namespace quorvex::app::ui {

// Re-polishing is not free; sheets are set only when they change.
void setStyleSheetIfChanged(QWidget* widget, const QString& sheet);

// The sheet a row widget gives itself (transparent, rounded; it paints its own surface).
QString rowWidgetSheet(const QString& objectName);

// Records an activation at the list's scroll position, for the list's owner: the list's
// preserve-viewport flag and the item's snapshot roles.
void storeActivationSnapshot(QListWidget* list, QListWidgetItem* item);

// The list settings rows drawn by widgets need: no frame or margins, single selection, 4 px
// between rows, rows of their own heights, no horizontal scrolling, mouse tracking.
void prepareWidgetRowList(QListWidget* list);

// The part of such a list's sheet that every one shares: a thin scroll bar over a clear track.
QString listScrollBarSheet();

// The size a row asked for through its size-hint role; invalid when it asked for none (or for a
// negative one).
QSize requestedRowSize(const QModelIndex& index);

// Runs f for every row widget of type Row in the list.
template <typename Row, typename F>
void forEachRowWidget(QListWidget* list, F&& f) {
    if (list == nullptr) return;
    for (int i = 0; i < list->count(); ++i) {
        if (auto* row = qobject_cast<Row*>(list->itemWidget(list->item(i)))) f(row);
    }
}

// The row widget of type Row that shows item, or null.
template <typename Row>
Row* rowWidgetOf(QListWidgetItem* item) {
    QListWidget* list = item != nullptr ? item->listWidget() : nullptr;
    return list != nullptr ? qobject_cast<Row*>(list->itemWidget(item)) : nullptr;
}

}  // namespace quorvex::app::ui
