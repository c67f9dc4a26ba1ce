/*
 * Sets up lists whose rows are drawn by widgets and supplies the style sheets, scroll snapshot and
 * size lookup that go with them. The functions keep no state of their own; what must last is
 * written to the list's properties and the item's data roles.
 */
#include "app/ui/widgets/list_row_support.h"

#include <QModelIndex>
#include <QScrollBar>
#include <QWidget>

#include "app/ui/widgets/list_row_role.h"

namespace quorvex::app::ui {

void setStyleSheetIfChanged(QWidget* widget, const QString& sheet) {
    if (widget != nullptr && widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

QString rowWidgetSheet(const QString& objectName) {
    return QStringLiteral(
               "#%1 { background: transparent; border-radius: 4px; }"
               "#%1 QCheckBox { background: transparent; }")
        .arg(objectName);
}

// The scroll values are those at the time of the call, so the snapshot has to be taken before
// anything scrolls the list. A missing scroll bar counts as 0.
void storeActivationSnapshot(QListWidget* list, QListWidgetItem* item) {
    const auto value = [](const QScrollBar* bar) { return bar != nullptr ? bar->value() : 0; };
    list->setProperty(kPreserveViewportProperty, true);
    item->setData(ListRowRole::ActivationSnapshot, true);
    item->setData(ListRowRole::ActivationScrollY, value(list->verticalScrollBar()));
    item->setData(ListRowRole::ActivationScrollX, value(list->horizontalScrollBar()));
}

void prepareWidgetRowList(QListWidget* list) {
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setFrameShadow(QFrame::Plain);
    list->setLineWidth(0);
    list->setMidLineWidth(0);
    list->setContentsMargins(0, 0, 0, 0);
    list->viewport()->setContentsMargins(0, 0, 0, 0);
    list->setTextElideMode(Qt::ElideRight);
    list->setWordWrap(false);
    // In this mode an item that selects itself deselects the others, so several rows can be
    // selected together only through the selection model.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSpacing(4);
    list->setLayoutMode(QListView::SinglePass);
    list->setUniformItemSizes(false);
    // Mouse tracking and the cursor are set per widget, and the viewport, not the list, receives
    // the mouse moves over the list's area.
    for (QWidget* widget : {static_cast<QWidget*>(list), list->viewport()}) {
        widget->setMouseTracking(true);
        widget->setCursor(Qt::ArrowCursor);
    }
}

QString listScrollBarSheet() {
    return QStringLiteral(
        "QScrollBar:vertical {width: 4px;margin: 2px 0px 2px 0px;background: transparent;}"
        "QScrollBar::handle:vertical {background: rgba(127, 127, 127, 0.45);min-height: 24px;"
        "border-radius: 2px;margin: 0px 0px 0px 0px;}"
        "QScrollBar::handle:vertical:hover {background: rgba(127, 127, 127, 0.72);}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical {height: 0px;"
        "background: transparent;border: none;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical {background: transparent;}");
}

QSize requestedRowSize(const QModelIndex& index) {
    const QVariant hint = index.data(Qt::SizeHintRole);
    // A row without a hint yields an invalid variant, which cannot convert, so the result is
    // QSize(-1, -1).
    return hint.canConvert<QSize>() ? hint.toSize() : QSize();
}

}  // namespace quorvex::app::ui
