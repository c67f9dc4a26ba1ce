// The Tab order of a window made to follow what it shows: regions in the order the eye reads
// them, and inside each region the stops in the order they are drawn. Widgets are created in
// whatever order their code needs, which is not an order a keyboard user can follow.
#pragma once

#include <QList>

class QWidget;

namespace quorvex::app::ui {

// The widgets inside `region` that Tab stops at, in their present Tab order. A widget whose
// focus goes to another (the editor inside a spin box) is not a stop of its own.
QList<QWidget*> TabStopsWithin(const QWidget* region);

// Puts `stops` one after the other into their window's Tab order. Null entries, widgets Tab does
// not stop at and repeats of an earlier entry are left out.
void ChainTabOrder(const QList<QWidget*>& stops);

}  // namespace quorvex::app::ui
