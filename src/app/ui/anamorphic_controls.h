// The one enabling rule of the desqueeze controls, shared by the main window's settings and the
// presets drawer's detail page.
#pragma once

class QComboBox;
class QWidget;

namespace quorvex::app::ui {

// direction is enabled exactly when enabled is set; the ratio then only while a direction other
// than Off (item data 0) is chosen. Enabled controls get the pointing-hand cursor, disabled ones
// fall back to their parent's cursor. The ratio keeps its value either way.
void updateAnamorphicControls(QComboBox* direction, QWidget* ratio, bool enabled);

}  // namespace quorvex::app::ui
