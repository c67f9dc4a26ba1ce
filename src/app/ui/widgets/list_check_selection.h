// Check selection of the import and queue lists. Checked rows are the user's multi-selection
// (what gets exported or removed); the current row is the clip in the preview. The list's own
// selection follows the checks by these rules. GUI thread only.
#pragma once

#include <QPoint>
#include <Qt>

class QListWidget;
class QListWidgetItem;
class QWidget;

namespace quorvex::app::ui {

// A left click on a row with its modifiers. Returns true when the click was fully handled (the
// caller consumes it): a row that is not actionable, a Shift range or a Ctrl/Meta toggle. Without
// Shift, Ctrl or Meta (Alt does not count) the row becomes the anchor and false is returned, so
// the caller goes on with its plain-click handling.
bool handleModifierSelectionClick(QListWidgetItem* item, Qt::KeyboardModifiers modifiers);

// Checked becomes Unchecked, anything else Checked.
void toggleCheckState(QListWidgetItem* item);

// The row that anchors later Shift ranges.
void setSelectionAnchor(QListWidget* list, int row);

// Every row of the item's list unchecked, and only this row selected.
void clearTransientMultiSelection(QListWidgetItem* item);

// Whether the global point lies over the visible part of a visible row: inside the row and, when it
// has a parent (a list viewport), inside the parent too.
bool rowIsHoveredAt(const QWidget* row, const QPoint& globalPos);

}  // namespace quorvex::app::ui
