// The image-setting inputs of the settings panel: sliders and value fields with live
// validation, the input hint under a field, commits on focus loss or Enter, the FPS choice and
// the speed field's checks.
#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include "app/ui/main_window.h"
#include "app/ui/widget_restyle.h"

namespace quorvex::app::ui {

void setSpinBoxHoverState(QAbstractSpinBox* box, bool hovered) {
    SetStyleProperty(box, "hovered", hovered);
}

void setSpinBoxText(QAbstractSpinBox* box, const QString& text) {
    if (box == nullptr) return;
    if (QLineEdit* edit = box->findChild<QLineEdit*>()) edit->setText(text);
}

// Will also style the six fields, turn keyboard tracking off and connect their checks; for now
// the fields get their ranges, steps and decimals.
void MainWindow::setupSettingsInputValidation() {
    if (QDoubleSpinBox* exposure = ui.lineEdit_Exposure) {
        exposure->setDecimals(2);
        exposure->setSingleStep(0.05);
        exposure->setRange(-5.0, 12.0);
    }
    if (QDoubleSpinBox* tint = ui.lineEdit_Tint) {
        tint->setDecimals(1);
        tint->setSingleStep(0.1);
        tint->setRange(-16.0, 16.0);
    }
    if (QSpinBox* wb = ui.lineEdit_WB) {
        wb->setSingleStep(100);
        wb->setRange(2000, 11000);
    }
    for (QSpinBox* box : {ui.lineEdit_Lightness, ui.lineEdit_Contrast, ui.lineEdit_Saturation})
        if (box != nullptr) box->setRange(-100, 100);
}

// Will prepare a frame-size field with its hint (keyboard tracking off, nearest valid value,
// hover and validation hooks).
void MainWindow::prepareFrameSizeSpinBox(QSpinBox* /*box*/, const QString& /*hint*/) {}

// Will check the typed text of a settings field live and show a warning or error hint.
void MainWindow::updateSettingsInputFeedback(QAbstractSpinBox* /*box*/) {}

// Will set the field's "inputState" ("", "warning" or "error") and re-polish it.
void MainWindow::setSettingsInputState(QAbstractSpinBox* /*box*/, const QString& /*state*/) {}

// Will hide the floating hint when it belongs to the widget.
void MainWindow::hideSettingsInputHint(QWidget* /*widget*/) {}

// Will commit a settings field on focus loss or Enter.
void MainWindow::commitSettingsSpinBox(QAbstractSpinBox* /*box*/) {}

// Will move the focus away from a field being edited when the pointer acts elsewhere.
void MainWindow::commitActiveSettingsEdit(QObject* /*target*/) {}

// Will apply a slider position to its field, the clip and the preview.
void MainWindow::applySettingsSliderValue(QSlider* /*slider*/, int /*value*/) {}

// Will check the speed field when its editing ends.
void MainWindow::onSpeedEditingFinished() {}

// Will show the speed field's hint for a rejected keystroke, at most once a second.
void MainWindow::onSpeedInputRejected() {}

// Will apply the six adjustments from their sliders (while dragged, on release) and fields.
void MainWindow::on_horizontalSlider_Exposure_sliderMoved(int /*value*/) {}
void MainWindow::on_horizontalSlider_Exposure_sliderReleased() {}
void MainWindow::on_lineEdit_Exposure_editingFinished() {}
void MainWindow::on_horizontalSlider_Lightness_sliderMoved(int /*value*/) {}
void MainWindow::on_horizontalSlider_Lightness_sliderReleased() {}
void MainWindow::on_lineEdit_Lightness_editingFinished() {}
void MainWindow::on_horizontalSlider_WB_sliderMoved(int /*value*/) {}
void MainWindow::on_horizontalSlider_WB_sliderReleased() {}
void MainWindow::on_lineEdit_WB_editingFinished() {}
void MainWindow::on_horizontalSlider_Tint_sliderMoved(int /*value*/) {}
void MainWindow::on_horizontalSlider_Tint_sliderReleased() {}
void MainWindow::on_lineEdit_Tint_editingFinished() {}
void MainWindow::on_horizontalSlider_Contrast_sliderMoved(int /*value*/) {}
void MainWindow::on_horizontalSlider_Contrast_sliderReleased() {}
void MainWindow::on_lineEdit_Contrast_editingFinished() {}
void MainWindow::on_horizontalSlider_Saturation_sliderMoved(int /*value*/) {}
void MainWindow::on_horizontalSlider_Saturation_sliderReleased() {}
void MainWindow::on_lineEdit_Saturation_editingFinished() {}

// Will apply the chosen preview rate to the engine, the time bar and the clip.
void MainWindow::on_comboBox_FPS_currentIndexChanged(int /*index*/) {}

}  // namespace quorvex::app::ui
