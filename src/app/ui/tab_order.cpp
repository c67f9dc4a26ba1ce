/*
 * Reads a window's focus chain to list the Tab stops of one region, and links such lists back into
 * a chosen order; both directions share one test of what counts as a stop.
 */
#include "app/ui/tab_order.h"

#include <QSet>
#include <QWidget>

namespace quorvex::app::ui {
namespace {

// All bits of TabFocus must be set, so StrongFocus passes and ClickFocus does not.
bool isTabStop(const QWidget* widget) {
    return widget != nullptr && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           widget->focusProxy() == nullptr;
}

}  // namespace

QList<QWidget*> TabStopsWithin(const QWidget* region) {
    QList<QWidget*> stops;
    if (region == nullptr) return stops;
    QWidget* window = region->window();
    // The focus chain is a ring, so coming back to the window ends the walk.
    for (QWidget* widget = window->nextInFocusChain(); widget != nullptr && widget != window;
         widget = widget->nextInFocusChain())
        if (region->isAncestorOf(widget) && isTabStop(widget)) stops.append(widget);
    return stops;
}

void ChainTabOrder(const QList<QWidget*>& stops) {
    QSet<QWidget*> placed;
    QWidget* previous = nullptr;
    for (QWidget* stop : stops) {
        if (!isTabStop(stop) || placed.contains(stop)) continue;
        placed.insert(stop);
        if (previous != nullptr) QWidget::setTabOrder(previous, stop);
        // Moves on only past accepted entries: A, null, B, A makes the single link A to B.
        previous = stop;
    }
}

}  // namespace quorvex::app::ui
