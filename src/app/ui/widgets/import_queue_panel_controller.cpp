/*
 * Runs two lists of checkable rows, each with a header box that reflects and sets the checks of
 * its rows. The items hold the state; the widgets placed on them are refreshed from it when an
 * item, the selection or the current row changes. Input passes through the event filter that
 * initializeList installs before the list itself handles it, so work that needs the list's new
 * state is put off with zero timers. Bulk changes block the list's signals and then refresh rows
 * and header by hand. After shutdown the pointers are null and the filter only passes events on.
 */
#include "app/ui/widgets/import_queue_panel_controller.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "app/export/export_item.h"
#include "app/ui/widgets/check_name_item_widget.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/list_row_support.h"
#include "app/ui/widgets/queue_item_widget.h"

namespace quorvex::app::ui {
namespace {

// The rows' widgets paint everything; the delegate only passes on the size each row asked for.
class WidgetOnlyItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Left empty on purpose: the default painting would put the item's own check box and
    // background under the row widget.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize requested = requestedRowSize(index);
        // A row that has not asked for a valid size falls back to the default hint.
        return requested.isValid() ? requested : QStyledItemDelegate::sizeHint(option, index);
    }
};

// Only the row widgets show: the list and every item state are transparent.
QString widgetRowListSheet() {
    QString sheet = QStringLiteral(
        "QListWidget { outline: none; selection-background-color: transparent; }"
        "QListWidget::indicator { width: 0px; height: 0px; }");
    sheet += listScrollBarSheet();
    sheet += QStringLiteral(
        "QListWidget::item { padding: 0px; margin: 0px; border: 0px; outline: none; "
        "background: transparent; }"
        "QListWidget::item:hover, QListWidget::item:selected { background: transparent; "
        "border: 0px; outline: none; }");
    // Rules that name the object outrank those that name only the class, so the transparent states
    // are repeated for both lists by name.
    for (const char* name : {"listWidget_import", "listWidget_queue"}) {
        sheet += QStringLiteral(
                     "QListWidget#%1::item:hover, QListWidget#%1::item:selected, "
                     "QListWidget#%1::item:selected:active, QListWidget#%1::item:selected:!active "
                     "{ background: transparent; }")
                     .arg(QLatin1String(name));
    }
    return sheet;
}

bool isNavigationKey(int key) {
    switch (key) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
    }
}

// The row's size as its widget asks for it, the width left to the list.
QVariant rowSizeHint(const QWidget* row) {
    const int height = row->sizeHint().height();
    // A widget without a size hint reports a negative height, and an empty value then leaves the
    // size to the delegate. A hint of 240 by 36 is stored as 0 by 36.
    return height < 0 ? QVariant() : QVariant(QSize(0, height));
}

}  // namespace

// Either list or either header may be null; only the connections of those present are made. The
// handlers hold references to members of this object, and having it as their context ends the
// connections when it goes.
ImportQueuePanelController::ImportQueuePanelController(QListWidget* importList,
                                                       QListWidget* queueList,
                                                       QCheckBox* importHeader,
                                                       QCheckBox* queueHeader, QObject* parent)
    : QObject(parent),
      importList(importList),
      queueList(queueList),
      importHeader(importHeader),
      queueHeader(queueHeader) {
    for (const bool import : {true, false}) {
        // The handlers read the guarded members, so a list or box that is gone is seen as null.
        QPointer<QListWidget>& list = import ? this->importList : this->queueList;
        // The parameters have the same names as the members, so this-> is needed to bind to the
        // members, which outlive the constructor.
        QPointer<QCheckBox>& header = import ? this->importHeader : this->queueHeader;
        QSet<int>& snapshot = import ? importSelectionSnapshot : queueSelectionSnapshot;
        if (header) {
            // Needed to show that only some rows are checked. A click also steps the box through
            // its three states by itself, but onHeaderClicked then sets the state again from the
            // rows.
            header->setTristate(true);
            header->setCursor(Qt::PointingHandCursor);
            // clicked comes only from the user, not from setCheckState, so updating the header
            // does not start another bulk change.
            connect(header, &QCheckBox::clicked, this,
                    [this, &list, &header] { onHeaderClicked(list, header); });
        }
        if (!list) continue;
        connect(
            list, &QListWidget::itemChanged, this,
            [this, &list, &header](QListWidgetItem* item) { onItemChanged(list, header, item); });
        connect(list, &QListWidget::itemSelectionChanged, this,
                [this, &list, &snapshot] { refreshSelectionSnapshot(list, snapshot); });
        connect(list, &QListWidget::currentItemChanged, this,
                [this](QListWidgetItem* current, QListWidgetItem* previous) {
                    // Both rows may look different now, the one that was current and the one that
                    // has become so; either may be null.
                    refreshListItemWidget(previous);
                    refreshListItemWidget(current);
                });
    }
}

// May be called again for the same list: the two properties keep the delegate and the scroll
// connection from being made twice, and installing the same event filter again does not add a
// second one.
void ImportQueuePanelController::initializeList(QListWidget* list) {
    if (list == nullptr) return;
    if (!list->property(kWidgetDelegateProperty).toBool()) {
        list->setItemDelegate(new WidgetOnlyItemDelegate(list));
        list->setProperty(kWidgetDelegateProperty, true);
    }
    // The viewports are remembered so that listOf can match events to their list and shutdown can
    // remove the filters.
    if (list == importList)
        importViewport = list->viewport();
    else if (list == queueList)
        queueViewport = list->viewport();

    prepareWidgetRowList(list);
    list->installEventFilter(this);
    // A scroll area receives mouse and wheel events on its viewport and key events on itself, so
    // both are watched.
    list->viewport()->installEventFilter(this);

    if (!list->property(kHoverScrollHookedProperty).toBool()) {
        list->setProperty(kHoverScrollHookedProperty, true);
        // Scrolling moves rows under a cursor that stands still, so the hover has to be worked out
        // again.
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this, list] { scheduleRowHoverRefresh(list); });
    }
    setStyleSheetIfChanged(list, widgetRowListSheet());
}

// The flag is set first, which makes timers already queued do nothing when they run. The filters
// are removed before the pointers are cleared, since the pointers are what finds the watched
// objects.
void ImportQueuePanelController::shutdown() {
    shutDown = true;
    for (QObject* watched :
         {static_cast<QObject*>(importViewport.data()), static_cast<QObject*>(importList.data()),
          static_cast<QObject*>(queueViewport.data()), static_cast<QObject*>(queueList.data())}) {
        if (watched != nullptr) watched->removeEventFilter(this);
    }
    importList.clear();
    queueList.clear();
    importViewport.clear();
    queueViewport.clear();
    importHeader.clear();
    queueHeader.clear();
}

// Rows come in ascending order. A row that is checked but not actionable is left out, so the count
// can be compared with selectableCount.
QList<int> ImportQueuePanelController::checkedRows(QListWidget* list) {
    QList<int> rows;
    if (list == nullptr) return rows;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (isActionableItem(item) && item->checkState() == Qt::Checked) rows.append(i);
    }
    return rows;
}

int ImportQueuePanelController::checkedCount(QListWidget* list) {
    return static_cast<int>(checkedRows(list).size());
}

int ImportQueuePanelController::selectableCount(QListWidget* list) {
    if (list == nullptr) return 0;
    int count = 0;
    for (int i = 0; i < list->count(); ++i) count += isActionableItem(list->item(i)) ? 1 : 0;
    return count;
}

// Sets the actionable rows to the state and unchecks all others. With the list's signals blocked,
// onItemChanged does not run for each row, so the caller must update the header and announce the
// change.
void ImportQueuePanelController::setAllCheckState(QListWidget* list, Qt::CheckState state) {
    if (list == nullptr) return;
    bulkUpdating = true;
    const bool wasBlocked = list->blockSignals(true);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setCheckState(isActionableItem(item) ? state : Qt::Unchecked);
    }
    bulkUpdating = false;
    // Later Shift ranges start from the current row if it is actionable; otherwise the old anchor
    // is dropped.
    const int current = list->currentRow();
    if (current >= 0 && isActionableItem(list->item(current)))
        list->setProperty(kSelectionAnchorRowProperty, current);
    else
        list->setProperty(kSelectionAnchorRowProperty, QVariant());
    // Done while signals are still blocked, so a change that a refresh makes to an item does not
    // come back as an item change.
    refreshListItemWidgets(list);
    list->blockSignals(wasBlocked);
}

// With 4 actionable rows, 4 checked gives a full check, 2 a partial one and 0 none. A list without
// actionable rows shows unchecked, which is why the first test asks for more than zero.
void ImportQueuePanelController::updateHeaderCheckState(QListWidget* list, QCheckBox* header) {
    if (list == nullptr || header == nullptr) return;
    const int actionable = selectableCount(list);
    const int checked = checkedCount(list);
    const QSignalBlocker blocker(header);
    if (actionable > 0 && checked == actionable)
        header->setCheckState(Qt::Checked);
    else if (checked > 0)
        header->setCheckState(Qt::PartiallyChecked);
    else
        header->setCheckState(Qt::Unchecked);
}

// The widget's type decides how it is refreshed; an item without a list or a known row widget is
// left alone.
void ImportQueuePanelController::refreshListItemWidget(QListWidgetItem* item) {
    if (item == nullptr || item->listWidget() == nullptr) return;
    QWidget* widget = item->listWidget()->itemWidget(item);
    if (auto* row = qobject_cast<CheckNameItemWidget*>(widget)) {
        // The name comes from the DisplayName role because the item's own text is emptied when the
        // row is set up.
        row->Bind(item, item->data(ListRowRole::DisplayName).toString());
        row->RefreshFromItem();
    } else if (auto* row = qobject_cast<QueueItemWidget*>(widget)) {
        row->RefreshDisplayFromItem();
        row->RefreshFromItem();
    }
}

void ImportQueuePanelController::refreshListItemWidgets(QListWidget* list) {
    if (list == nullptr) return;
    for (int i = 0; i < list->count(); ++i) refreshListItemWidget(list->item(i));
}

// The item must already be in importList, as a widget can only be set on an item of that list. Its
// text is moved into DisplayName before being cleared, so the name is kept.
void ImportQueuePanelController::configureImportItem(QListWidgetItem* item) {
    if (item == nullptr || !importList) return;
    item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsEnabled);
    // This can raise itemChanged at once; the row widget does not exist yet, so the refresh finds
    // nothing to do.
    item->setCheckState(Qt::Unchecked);
    const QString name = item->text();
    item->setData(ListRowRole::DisplayName, name);
    item->setData(ListRowRole::SourceAvailable, true);
    item->setData(ListRowRole::StatusText, QString());
    item->setData(ListRowRole::UnavailableReason, QVariant());
    item->setText(QString());

    auto* row = new CheckNameItemWidget(importList);
    row->Bind(item, name);
    importList->setItemWidget(item, row);
    item->setData(Qt::SizeHintRole, rowSizeHint(row));
}

// As with import rows, the item must already be in queueList. Without a job the row is made but
// stays unbound, and no source path is stored. Either callback may be empty.
void ImportQueuePanelController::configureQueueItem(
    QListWidgetItem* item, const ExportItem* job,
    std::function<void(const QString& id, const QString& name)> onRename,
    std::function<void(QListWidgetItem*)> onExpand) {
    if (item == nullptr || !queueList) return;
    item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
    item->setData(ListRowRole::DisplayName, item->text());
    if (job != nullptr)
        item->setData(ListRowRole::SourcePath, QString::fromStdString(job->filePath));
    item->setData(ListRowRole::SourceAvailable, true);
    item->setData(ListRowRole::StatusText, QString());
    item->setData(ListRowRole::UnavailableReason, QVariant());
    item->setToolTip(QString());
    item->setText(QString());

    auto* row = new QueueItemWidget(queueList);
    if (job != nullptr) row->Bind(item, *job);
    // The row is the context of both connections, so they end when it is destroyed.
    connect(row, &QueueItemWidget::ExpandedChanged, row, [onExpand, item](bool) {
        if (onExpand) onExpand(item);
    });
    connect(row, &QueueItemWidget::OutputNameOverrideChanged, row,
            [onRename](const QString& id, const QString& name) {
                if (onRename) onRename(id, name);
            });
    queueList->setItemWidget(item, row);
    item->setData(Qt::SizeHintRole, rowSizeHint(row));

    // Once the row has laid out its texts its hint may differ. The item is reached through a
    // persistent index: the list may have deleted it before the timer runs.
    QListWidget* list = queueList;
    // The index follows its item as others come and go: if the item is in row 3 and row 0 is
    // removed, it reads row 2.
    const QPersistentModelIndex index(list->model()->index(list->row(item), 0));
    // With the row as context the timer is dropped if the row goes first. The row is a child of
    // the list, so the plain list pointer is not used after the list is gone.
    QTimer::singleShot(0, row, [list, index, row] {
        if (index.isValid() && index.model() == list->model())
            list->item(index.row())->setData(Qt::SizeHintRole, rowSizeHint(row));
    });
}

void ImportQueuePanelController::scheduleRowHoverRefresh(QListWidget* list) {
    if (list == nullptr || shutDown) return;
    const QPointer<QListWidget> guarded(list);
    // Waits until the list has finished the scroll in hand. The conditions are tested again
    // because the list may go or shutdown may run in between.
    QTimer::singleShot(0, this, [this, guarded] {
        if (guarded && !shutDown && !QCoreApplication::closingDown()) refreshRowHover(guarded);
    });
}

void ImportQueuePanelController::clearRowHover(QListWidget* list) {
    forEachRowWidget<ListRowWidget>(list, [](ListRowWidget* row) {
        if (row->isHovered()) row->clearHover();
    });
}

void ImportQueuePanelController::refreshRowHover(QListWidget* list) {
    if (list == nullptr) return;
    // Rows that believe they are hovered check first, so one that has scrolled away from the
    // cursor lets go; then the row now under the cursor is brought up to date.
    forEachRowWidget<ListRowWidget>(list, [](ListRowWidget* row) {
        if (row->isHovered()) row->refreshHoverFromCursor();
    });
    const QPoint atCursor = list->viewport()->mapFromGlobal(QCursor::pos());
    if (auto* row = rowWidgetOf<ListRowWidget>(list->itemAt(atCursor)))
        row->refreshHoverFromCursor();
}

void ImportQueuePanelController::onHeaderClicked(QListWidget* list, QCheckBox* header) {
    if (bulkUpdating) return;
    const int actionable = selectableCount(list);
    // The choice rests on the rows, not on the box, whose state the click has already changed.
    // With 4 actionable rows, 2 checked leads to all checked and 4 checked to none.
    const bool allChecked = actionable > 0 && checkedCount(list) == actionable;
    setAllCheckState(list, allChecked ? Qt::Unchecked : Qt::Checked);
    // Needed even when no row changed: if nothing is actionable, this takes back the mark the
    // click left on the box.
    updateHeaderCheckState(list, header);
    emit checkedSelectionChanged();
}

void ImportQueuePanelController::onItemChanged(QListWidget* list, QCheckBox* header,
                                               QListWidgetItem* item) {
    // itemChanged is raised for other item data too, not only for checks, so a refresh may run
    // with the check unchanged.
    if (item == nullptr || bulkUpdating) return;
    refreshListItemWidget(item);
    updateHeaderCheckState(list, header);
    emit checkedSelectionChanged();
}

void ImportQueuePanelController::refreshSelectionSnapshot(QListWidget* list, QSet<int>& snapshot) {
    if (list == nullptr) {
        snapshot.clear();
        return;
    }
    QSet<int> selected;
    for (QListWidgetItem* item : list->selectedItems()) {
        const int row = list->row(item);
        if (row >= 0) selected.insert(row);
    }
    // Rows that lost the selection need repainting as much as those that gained it: from {1, 2} to
    // {2, 3}, rows 1, 2 and 3 are refreshed.
    for (const int row : snapshot + selected) {
        // The snapshot holds plain row numbers, which may lie past the end once rows have been
        // removed.
        if (row < list->count()) refreshListItemWidget(list->item(row));
    }
    snapshot = selected;
}

QListWidget* ImportQueuePanelController::listOf(QObject* watched) const {
    if (importList && (watched == importList || watched == importViewport)) return importList;
    if (queueList && (watched == queueList || watched == queueViewport)) return queueList;
    return nullptr;
}

bool ImportQueuePanelController::eventFilter(QObject* watched, QEvent* event) {
    if (shutDown || QCoreApplication::closingDown()) return QObject::eventFilter(watched, event);
    QListWidget* list = listOf(watched);
    if (list == nullptr) return QObject::eventFilter(watched, event);

    // The list and its viewport are both watched; hover and width are handled for the viewport
    // alone.
    if (watched == list->viewport()) {
        switch (event->type()) {
            case QEvent::Resize: {
                const QPointer<QListWidget> guarded(list);
                // Announced after the resize has been processed, since the filter runs before the
                // viewport handles the event.
                QTimer::singleShot(0, this, [this, guarded] {
                    if (guarded && !shutDown) emit listViewportWidthChanged(guarded);
                });
                break;
            }
            case QEvent::Leave:
                clearRowHover(list);
                break;
            case QEvent::Wheel:
                // The list has not scrolled yet at this point, so the rows under the cursor are
                // looked up later.
                scheduleRowHoverRefresh(list);
                break;
            default:
                break;
        }
    }
    // A true result from filterListEvent swallows the event, and the list never sees it.
    return filterListEvent(list, watched, event) || QObject::eventFilter(watched, event);
}

bool ImportQueuePanelController::filterListEvent(QListWidget* list, QObject* watched,
                                                 QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        QPoint position = mouse->position().toPoint();
        // itemAt expects viewport coordinates, and a press on the list itself is measured from the
        // list's corner.
        if (watched == list) position = list->viewport()->mapFrom(list, position);
        QListWidgetItem* item = list->itemAt(position);
        // Empty space below or between the rows changes neither the current row nor the
        // selection.
        if (item == nullptr) return true;
        const Qt::KeyboardModifiers modifiers = mouse->modifiers();
        // The filter runs before the list changes its selection, so the state before a plain click
        // can still be stored. A click with Shift, Ctrl or Meta leaves the stored one alone.
        if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier)))
            storeActivationSnapshot(list, item);
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!isNavigationKey(key->key())) return false;
        const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
        // With Ctrl or Meta and no Shift, the move changes neither the checks nor the anchor.
        const bool toggle = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        // After the list has moved its current row: a Shift move makes the checks follow the
        // selection, a plain move anchors later Shift ranges at the new row.
        QTimer::singleShot(0, list, [list, shift, toggle] {
            // Rows outside the selection are unchecked as well, so earlier checks do not survive a
            // Shift move. Signals are not blocked here, so onItemChanged keeps the header in step.
            if (shift) {
                for (int i = 0; i < list->count(); ++i) {
                    QListWidgetItem* item = list->item(i);
                    item->setCheckState(
                        isActionableItem(item) && item->isSelected() ? Qt::Checked : Qt::Unchecked);
                }
            } else if (!toggle) {
                list->setProperty(kSelectionAnchorRowProperty, list->currentRow());
            }
        });
    }
    // The key must still reach the list, since the timer above relies on the list having moved its
    // current row.
    return false;
}

}  // namespace quorvex::app::ui
