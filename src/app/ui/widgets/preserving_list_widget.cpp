/*
 * Reads a dynamic property on each scroll request; an unset property counts as false, so scrolling
 * then works as usual.
 */
#include "app/ui/widgets/preserving_list_widget.h"

#include <QVariant>

namespace quorvex::app::ui {

PreservingListWidget::PreservingListWidget(QWidget* parent) : QListWidget(parent) {}

void PreservingListWidget::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.isValid() && property("_quorvex_preserve_viewport").toBool()) return;
    QListWidget::scrollTo(index, hint);
}

}  // namespace quorvex::app::ui
