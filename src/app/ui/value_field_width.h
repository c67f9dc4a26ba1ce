// The width at which a number field shows both ends of its range whole: the wider end's text in
// the field's own font, the room its text box keeps around a text, and what the field's style
// lays beside the text box (frame, padding, step buttons).
#pragma once

class QAbstractSpinBox;

namespace quorvex::app::ui {

// Polishes the field first, so that its style sheet's font and sizes count. A field that is no
// QSpinBox or QDoubleSpinBox keeps its current width.
int WidthShowingWholeRange(QAbstractSpinBox* field);

}  // namespace quorvex::app::ui
