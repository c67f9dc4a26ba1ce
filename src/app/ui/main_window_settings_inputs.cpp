// The image-setting inputs of the settings panel: the six adjustment sliders and their value
// fields with live checks, commits on focus loss or Enter with corrections, the custom frame
// size fields and the speed field's checks.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <array>
#include <optional>

#include "app/ui/main_window.h"
#include "app/ui/settings_adjustment_rules.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"

namespace quorvex::app::ui {
namespace {

// Keeps each adjustment's number field and slider on one value and hands the result to the current
// file's state, the image parameters and the view. Typing alone only updates the field's state and
// hint, because keyboard tracking is off; a step, Enter or focus loss changes the value and runs
// the handlers. A slider move writes the field, whose value handler then runs as well. While
// commitSettingsSpinBox works, settingsCommitInProgress silences that handler and the commit does
// its own syncing. Value changes and commits are ignored while the queue tab is current.
constexpr int kRejectedHintMs = 1400;
// Shorter than the hint's own 1400 ms: when rejected keys keep coming, the next allowed hint
// restarts the timer before the old one runs out, so the label stays up without a gap.
constexpr int kRejectedHintThrottleMs = 1000;
constexpr int kCorrectionHintMs = 1800;
constexpr int kOddSizeHintMs = 1600;

// Borrowed pointers to one adjustment's widgets; nothing here deletes them, and either is tested
// for null before use. The field is held by its base class because exposure and tint use
// QDoubleSpinBox and the other four QSpinBox.
struct AdjustmentControls {
    ImageAdjustment adjustment;
    QAbstractSpinBox* field;
    QSlider* slider;
};

std::array<AdjustmentControls, 6> adjustmentControls(const Ui_MainWindowUI& ui) {
    return {AdjustmentControls{ImageAdjustment::Exposure, ui.lineEdit_Exposure, ui.horizontalSlider_Exposure},
            AdjustmentControls{ImageAdjustment::Lightness, ui.lineEdit_Lightness, ui.horizontalSlider_Lightness},
            AdjustmentControls{ImageAdjustment::WhiteBalance, ui.lineEdit_WB, ui.horizontalSlider_WB},
            AdjustmentControls{ImageAdjustment::Tint, ui.lineEdit_Tint, ui.horizontalSlider_Tint},
            AdjustmentControls{ImageAdjustment::Contrast, ui.lineEdit_Contrast, ui.horizontalSlider_Contrast},
            AdjustmentControls{ImageAdjustment::Saturation, ui.lineEdit_Saturation, ui.horizontalSlider_Saturation}};
}

// Finds the adjustment by the identity of its field. Testing the argument for null matters because
// a missing field is null in the table too and would otherwise match.
std::optional<AdjustmentControls> adjustmentOfField(const Ui_MainWindowUI& ui, const QObject* field) {
    for (const AdjustmentControls& controls : adjustmentControls(ui))
        if (field != nullptr && controls.field == field) return controls;
    return std::nullopt;
}

std::optional<AdjustmentControls> adjustmentOfSlider(const Ui_MainWindowUI& ui, const QSlider* slider) {
    for (const AdjustmentControls& controls : adjustmentControls(ui))
        if (slider != nullptr && controls.slider == slider) return controls;
    return std::nullopt;
}

std::optional<AdjustmentControls> adjustment(const Ui_MainWindowUI& ui, ImageAdjustment which) {
    for (const AdjustmentControls& controls : adjustmentControls(ui))
        if (controls.adjustment == which && controls.field != nullptr) return controls;
    return std::nullopt;
}

void setFieldValue(QAbstractSpinBox* field, double value) {
    if (auto* real = qobject_cast<QDoubleSpinBox*>(field)) real->setValue(value);
    else if (auto* whole = qobject_cast<QSpinBox*>(field)) whole->setValue(static_cast<int>(value));
}

QLineEdit* innerLineEdit(QAbstractSpinBox* box) { return box != nullptr ? box->findChild<QLineEdit*>() : nullptr; }

bool hasKeyboardFocus(QAbstractSpinBox* box) {
    QWidget* focused = QApplication::focusWidget();
    return focused != nullptr && (focused == box || box->isAncestorOf(focused));
}

// At most one rejected-keystroke hint a second per field; true when this one may show.
bool takeRejectedHintTurn(QAbstractSpinBox* box) {
    // The time is kept on the field itself, so fields do not hold each other back; a missing
    // property reads as 0 and lets the first hint through. Only a shown hint stores its time: with
    // rejections at 0, 400 and 1000 ms, the first and third show.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - box->property("lastInputRejectedHintMs").toLongLong() < kRejectedHintThrottleMs) return false;
    box->setProperty("lastInputRejectedHintMs", now);
    return true;
}

}  // namespace

void setSpinBoxText(QAbstractSpinBox* box, const QString& text) {
    if (QLineEdit* edit = innerLineEdit(box)) edit->setText(text);
}

bool MainWindow::isQueueTabCurrent() const { return ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == 1; }

// Null is refused first, since a form field or speed box that is itself missing would compare
// equal to it.
bool MainWindow::isSettingsSpinBox(const QWidget* widget) const {
    if (widget == nullptr) return false;
    if (adjustmentOfField(ui, widget)) return true;
    return widget == ui.spinBox_frame_width || widget == ui.spinBox_frame_height || widget == speedSpinBox;
}

// Call once per window: the connections are lambdas, which Qt cannot tell apart, so a second call
// would make an edit run its handlers twice. Ranges are set before the value signals are
// connected, so a value clamped during setup does not reach onAdjustmentValueChanged.
void MainWindow::setupSettingsInputValidation() {
    for (const AdjustmentControls& controls : adjustmentControls(ui)) {
        QAbstractSpinBox* field = controls.field;
        if (field == nullptr) continue;
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            // setStyle does not take ownership; as the field's child the style is deleted with it.
            fusion->setParent(field);
            field->setStyle(fusion);
        }
        field->setButtonSymbols(QAbstractSpinBox::PlusMinus);
        field->setAccelerated(true);
        // Without this, typing 50 would first apply 5 and update the picture for it.
        field->setKeyboardTracking(false);
        field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        field->setAlignment(Qt::AlignCenter);
        field->setWrapping(false);
        field->setFrame(false);
        field->setAttribute(Qt::WA_Hover, true);
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        field->installEventFilter(this);
        if (QLineEdit* edit = innerLineEdit(field)) {
            edit->setFrame(false);
            edit->setAlignment(Qt::AlignCenter);
            edit->setTextMargins(0, 0, 0, 0);
            edit->setAttribute(Qt::WA_Hover, false);
            edit->setAttribute(Qt::WA_MacShowFocusRect, false);
            edit->installEventFilter(this);
            connect(edit, &QLineEdit::textEdited, this, [this, field] { updateSettingsInputFeedback(field); });
            connect(edit, &QLineEdit::inputRejected, this, [this, field] { onAdjustmentInputRejected(field); });
        }
    }
    if (QDoubleSpinBox* exposure = ui.lineEdit_Exposure) {
        // The C locale keeps a decimal point on every system, so the text reads 1.25 and not 1,25
        // whatever the user's locale.
        exposure->setLocale(QLocale::c());
        exposure->setDecimals(2);
        exposure->setSingleStep(0.05);
        exposure->setRange(-5.0, 12.0);
    }
    if (QSpinBox* wb = ui.lineEdit_WB) {
        wb->setSingleStep(100);
        wb->setRange(2000, 11000);
    }
    if (QDoubleSpinBox* tint = ui.lineEdit_Tint) {
        tint->setLocale(QLocale::c());
        tint->setDecimals(1);
        tint->setSingleStep(0.1);
        tint->setRange(-16.0, 16.0);
    }
    for (QSpinBox* box : {ui.lineEdit_Lightness, ui.lineEdit_Contrast, ui.lineEdit_Saturation})
        if (box != nullptr) {
            box->setSingleStep(1);
            box->setRange(-100, 100);
        }
    for (QDoubleSpinBox* box : {ui.lineEdit_Exposure, ui.lineEdit_Tint})
        if (box != nullptr)
            connect(box, &QDoubleSpinBox::valueChanged, this, [this, box] { onAdjustmentValueChanged(box); });
    for (QSpinBox* box : {ui.lineEdit_Lightness, ui.lineEdit_WB, ui.lineEdit_Contrast, ui.lineEdit_Saturation})
        if (box != nullptr)
            connect(box, &QSpinBox::valueChanged, this, [this, box] { onAdjustmentValueChanged(box); });
    if (QComboBox* direction = ui.comboBox_AnamorphicDirection)
        connect(direction, &QComboBox::currentIndexChanged, this, &MainWindow::onAnamorphicDirectionChanged);
    if (QComboBox* ratio = ui.comboBox_AnamorphicFactor)
        connect(ratio, &QComboBox::currentIndexChanged, this, &MainWindow::onAnamorphicFactorChanged);
}

// Built from the slider's position, not the field's text, so it still has a value to give after
// the text was erased. Fields without a slider, such as frame size and speed, give an empty
// string.
QString MainWindow::currentSettingsDisplayText(QAbstractSpinBox* box) const {
    const std::optional<AdjustmentControls> controls = adjustmentOfField(ui, box);
    if (!controls || controls->slider == nullptr) return {};
    return AdjustmentDisplayText(controls->adjustment, controls->slider->value());
}

QString MainWindow::settingsInputGuidance(QWidget* widget) const {
    if (widget == nullptr) return {};
    if (const std::optional<AdjustmentControls> controls = adjustmentOfField(ui, widget))
        return AdjustmentGuidanceText(controls->adjustment);
    // These limits are fixed text, while updateSettingsInputFeedback tests against the box's own
    // minimum and maximum; a new range has to be entered in both places.
    if (widget == ui.spinBox_frame_width) return tr("Width: even integer from 1280 to 4608 pixels");
    if (widget == ui.spinBox_frame_height) return tr("Height: even integer from 720 to 3072 pixels");
    if (widget == speedSpinBox) return tr("Speed: number from 1.0x to 16.0x, up to 1 decimal");
    return {};
}

// Checks from the general to the specific: empty text is only a warning, text the spin box does
// not accept is an error, and only then do the rules for speed, frame size or adjustment apply.
// Text that passes leaves state and hint empty, which clears an earlier mark and hides the hint.
void MainWindow::updateSettingsInputFeedback(QAbstractSpinBox* box) {
    if (!isSettingsSpinBox(box)) return;
    const QString text = box->text().trimmed();
    QString state;
    QString hint;
    bool isError = false;
    const auto fail = [&](const QString& message) {
        state = QStringLiteral("error");
        hint = message;
        isError = true;
    };
    if (text.isEmpty()) {
        state = QStringLiteral("warning");
        hint = settingsInputGuidance(box);
    } else if (!box->hasAcceptableInput()) {
        // Half-typed numbers land here: 56 in white balance lies below the minimum of 2000, so the
        // field is marked as an error until the rest is typed.
        fail(settingsInputGuidance(box));
    } else if (box == speedSpinBox) {
        if (!IsValidSpeedText(text)) fail(settingsInputGuidance(box));
    } else if (auto* size = qobject_cast<QSpinBox*>(box);
               size != nullptr && (box == ui.spinBox_frame_width || box == ui.spinBox_frame_height)) {
        if (!IsValidFrameSizeText(text, size->minimum(), size->maximum())) fail(settingsInputGuidance(box));
    } else if (const std::optional<AdjustmentControls> controls = adjustmentOfField(ui, box)) {
        const AdjustmentFeedback feedback = CheckAdjustmentText(controls->adjustment, text);
        state = feedback.state;
        hint = feedback.hint;
        isError = feedback.isError;
    }
    // The speed field explains itself with the hint only.
    if (box == speedSpinBox) state.clear();
    setSettingsInputState(box, state);
    // Duration 0 keeps the hint up while the field is being edited. A field without focus gets its
    // state but no hint, so a check made while the user is elsewhere does not pop up a label.
    if (!hint.isEmpty() && hasKeyboardFocus(box))
        showSettingsWidgetHint(box, hint, isError, 0);
    else
        hideSettingsInputHint(box);
}

void MainWindow::onAdjustmentInputRejected(QAbstractSpinBox* box) {
    const std::optional<AdjustmentControls> controls = adjustmentOfField(ui, box);
    if (!controls || !takeRejectedHintTurn(box)) return;
    showSettingsWidgetHint(box, AdjustmentRejectedText(controls->adjustment), true, kRejectedHintMs);
}

// Carries a changed field value to the slider, the file's state and the view. It does nothing
// during commitSettingsSpinBox, whose commit syncs at its end with the corrected value.
void MainWindow::onAdjustmentValueChanged(QAbstractSpinBox* box) {
    if (settingsCommitInProgress || isQueueTabCurrent()) return;
    const std::optional<AdjustmentControls> controls = adjustmentOfField(ui, box);
    if (!controls) return;
    if (QSlider* slider = controls->slider) {
        double value = 0.0;
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box)) value = real->value();
        else if (auto* whole = qobject_cast<QSpinBox*>(box)) value = whole->value();
        // Silenced so that listeners to the slider do not answer a change that came from the
        // field; the former state is put back in case it was already blocked. During a drag this
        // writes to the slider being held, so the two conversions must agree or the handle would
        // shift.
        const bool blocked = slider->blockSignals(true);
        slider->setValue(AdjustmentSliderFromValue(controls->adjustment, value));
        slider->blockSignals(blocked);
    }
    syncCurrentFileState();
    updateVideoAspectMat();
    syncISPParams();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
}

// Brings a slider position into the field and syncs. The sync is not left to the field's handler,
// because a field that already holds the value emits nothing.
void MainWindow::applySettingsSliderValue(QSlider* slider, int value) {
    if (slider == nullptr || isQueueTabCurrent()) return;
    const std::optional<AdjustmentControls> controls = adjustmentOfSlider(ui, slider);
    if (!controls || controls->field == nullptr) return;
    // Not blocked: the field's own value handler follows too.
    setFieldValue(controls->field, AdjustmentValueFromSlider(controls->adjustment, value));
    syncCurrentFileState();
    syncISPParams();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
}

// Settles a finished edit: parse the text, correct it, then bring field, slider and file to the
// corrected value. The text is read rather than the field's value, which may lag behind it until
// the field has finished its own edit.
void MainWindow::commitAdjustmentField(ImageAdjustment which) {
    if (isQueueTabCurrent()) return;
    const std::optional<AdjustmentControls> controls = adjustment(ui, which);
    if (!controls) return;
    QAbstractSpinBox* field = controls->field;
    double typed = 0.0;
    const bool parsed = ParseAdjustmentText(which, field->text().trimmed(), &typed);
    // Text that cannot be parsed falls back to the value at which the slider stands.
    if (!parsed && controls->slider != nullptr) typed = AdjustmentValueFromSlider(which, controls->slider->value());
    const double corrected = CorrectAdjustmentValue(which, typed);
    if (!parsed || AdjustmentValueWasCorrected(which, typed, corrected)) {
        setFieldValue(field, corrected);
        showSettingsWidgetHint(field, AdjustmentCorrectedText(which, corrected), false, kCorrectionHintMs);
    } else if (!(settingsHintTarget == field && settingsHintTimer != nullptr && settingsHintTimer->isActive())) {
        // The field's own editing-finished signal follows a commit made on focus loss; a notice
        // that is still timed (a correction just made) stays for its time.
        hideSettingsInputHint(field);
    }
    setSettingsInputState(field, QString());
    if (QSlider* slider = controls->slider) slider->setValue(AdjustmentSliderFromValue(which, corrected));
    // These two are written back even when nothing was corrected; the other four leave the field
    // alone in that case.
    if (which == ImageAdjustment::Exposure || which == ImageAdjustment::Lightness) setFieldValue(field, corrected);
    syncCurrentFileState();
    syncISPParams();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
}

// Commits a settings field according to its kind. The flag is raised only after the guards, and
// there is no return before it is lowered; leaving it set would silence onAdjustmentValueChanged
// and make commitSettingsFieldBeingEdited return at once.
void MainWindow::commitSettingsSpinBox(QAbstractSpinBox* box) {
    if (!isSettingsSpinBox(box) || box->isReadOnly() || isQueueTabCurrent()) return;
    settingsCommitInProgress = true;
    // An emptied field gets its slider's value back (nothing for the fields without a slider).
    if (box->text().trimmed().isEmpty()) setSpinBoxText(box, currentSettingsDisplayText(box));
    if (const std::optional<AdjustmentControls> controls = adjustmentOfField(ui, box)) {
        commitAdjustmentField(controls->adjustment);
    } else if (box == ui.spinBox_frame_width || box == ui.spinBox_frame_height) {
        syncCurrentFileState();
        updateVideoAspectMat();
        if (glViewWindow != nullptr) glViewWindow->requestUpdate();
    } else if (box == speedSpinBox) {
        // The speed reaches the engine through its own value handler.
        onSpeedValueChanged(speedSpinBox->value());
    }
    settingsCommitInProgress = false;
}

QAbstractSpinBox* MainWindow::settingsFieldHolding(QWidget* focused) const {
    for (QWidget* widget = focused; widget != nullptr; widget = widget->parentWidget())
        if (auto* box = qobject_cast<QAbstractSpinBox*>(widget); box != nullptr && isSettingsSpinBox(box))
            return box;
    return nullptr;
}

// Lets a caller store settings while a field is still open for typing. The focus itself does not
// move, so the user can go on editing.
void MainWindow::commitSettingsFieldBeingEdited() {
    // The window's own focus child, which it keeps also while another window is active.
    QAbstractSpinBox* editing = settingsFieldHolding(focusWidget());
    if (editing == nullptr || settingsCommitInProgress) return;
    // As leaving the field does: the window commits it, and the field itself takes its typed text
    // as its value and finishes its edit. Its value lags its text until then, and white balance,
    // CC, the frame size and the speed are stored from the value.
    QFocusEvent leaving(QEvent::FocusOut, Qt::OtherFocusReason);
    // sendEvent returns only after the event was handled, so the value is up to date for the
    // caller, and the event can live on the stack.
    QCoreApplication::sendEvent(editing, &leaving);
}

// Ends the edit by moving the focus away, which leaves the committing to the field's focus loss. A
// target inside the field or in another window changes nothing; a target that takes focus receives
// it; for others, such as a plain label, or no target, the focus goes to the central widget.
void MainWindow::commitActiveSettingsEdit(QObject* target) {
    if (isQueueTabCurrent()) return;
    QAbstractSpinBox* active = settingsFieldHolding(QApplication::focusWidget());
    if (active == nullptr) return;
    if (!isActiveWindow() && !isAncestorOf(active)) return;
    if (target != nullptr && target->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(target);
        if (widget == active || active->isAncestorOf(widget)) return;
        if (widget->window() != this) return;
        if (widget->focusPolicy() != Qt::NoFocus) {
            // The field's focus loss commits it.
            widget->setFocus(Qt::MouseFocusReason);
            return;
        }
    }
    if (QWidget* central = centralWidget()) central->setFocus(Qt::MouseFocusReason);
    else active->clearFocus();
}

void MainWindow::prepareFrameSizeSpinBox(QSpinBox* box, const QString& hint) {
    if (box == nullptr) return;
    box->setKeyboardTracking(false);
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    box->setAttribute(Qt::WA_Hover, true);
    box->setAttribute(Qt::WA_MacShowFocusRect, false);
    box->installEventFilter(this);
    if (QLineEdit* edit = innerLineEdit(box)) {
        edit->setAttribute(Qt::WA_Hover, false);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, box, hint] {
            const bool valid = IsValidFrameSizeText(box->text().trimmed(), box->minimum(), box->maximum());
            setSettingsInputState(box, valid ? QString() : QStringLiteral("error"));
            showSettingsWidgetHint(box, hint, !valid, 0);
        });
        connect(edit, &QLineEdit::inputRejected, this,
                [this, box, hint] { showSettingsWidgetHint(box, hint, true, kRejectedHintMs); });
    }
    connect(box, &QSpinBox::editingFinished, this, [this, box, hint] { finishFrameSizeEdit(box, hint); });
}

// Rounds an odd size down to an even one: 1921 becomes 1920. The comparison with the minimum keeps
// an odd value at the lower limit from dropping below it.
void MainWindow::finishFrameSizeEdit(QSpinBox* box, const QString& hint) {
    if (isQueueTabCurrent() || box->isReadOnly()) return;
    if (box->value() % 2 == 0) {
        setSettingsInputState(box, QString());
        hideSettingsInputHint(box);
        return;
    }
    box->setValue(std::max(box->minimum(), box->value() - 1));
    setSettingsInputState(box, QStringLiteral("error"));
    showSettingsWidgetHint(box, hint, true, kOddSizeHintMs);
    // The corrected size is valid: its error state goes when the message does.
    QPointer<QSpinBox> guarded(box);
    // Guarded because the box may be deleted while the timer waits. The state is read again as
    // well: if it was cleared meanwhile there is nothing to do, and if newly typed text is wrong
    // the error stays.
    QTimer::singleShot(kOddSizeHintMs, this, [this, guarded] {
        if (guarded == nullptr || guarded->property("inputState").toString() != QLatin1String("error")) return;
        if (IsValidFrameSizeText(guarded->text().trimmed(), guarded->minimum(), guarded->maximum()))
            setSettingsInputState(guarded, QString());
    });
}

// Feedback is refreshed first, then withdrawn if the spin box accepts its input, so a hint
// outlasts the edit only for input it does not accept.
void MainWindow::onSpeedEditingFinished() {
    if (speedSpinBox == nullptr) return;
    updateSettingsInputFeedback(speedSpinBox);
    if (speedSpinBox->hasAcceptableInput()) {
        setSettingsInputState(speedSpinBox, QString());
        hideSettingsInputHint(speedSpinBox);
    }
}

void MainWindow::onSpeedInputRejected() {
    if (speedSpinBox == nullptr || !takeRejectedHintTurn(speedSpinBox)) return;
    setSettingsInputState(speedSpinBox, QString());
    showSettingsWidgetHint(speedSpinBox, tr("Speed accepts 1.0x to 16.0x with up to 1 decimal"), true,
                           kRejectedHintMs);
}

// The six adjustments from their sliders (while dragged, on release) and fields.
#define QUORVEX_ADJUSTMENT_SLOTS(Name, Which)                                                           \
    void MainWindow::on_horizontalSlider_##Name##_sliderMoved(int value) {                             \
        applySettingsSliderValue(ui.horizontalSlider_##Name, value);                                   \
    }                                                                                                  \
    void MainWindow::on_horizontalSlider_##Name##_sliderReleased() {                                   \
        if (ui.horizontalSlider_##Name != nullptr)                                                     \
            applySettingsSliderValue(ui.horizontalSlider_##Name, ui.horizontalSlider_##Name->value()); \
    }                                                                                                  \
    void MainWindow::on_lineEdit_##Name##_editingFinished() { commitAdjustmentField(Which); }

// Each use defines three members, which the class must declare. The release slot applies the
// slider's value once more, so the final position counts even if no move reported it. Two
// arguments are needed because widget names and adjustments can differ, as WB and WhiteBalance do.
QUORVEX_ADJUSTMENT_SLOTS(Exposure, ImageAdjustment::Exposure)
QUORVEX_ADJUSTMENT_SLOTS(Lightness, ImageAdjustment::Lightness)
QUORVEX_ADJUSTMENT_SLOTS(WB, ImageAdjustment::WhiteBalance)
QUORVEX_ADJUSTMENT_SLOTS(Tint, ImageAdjustment::Tint)
QUORVEX_ADJUSTMENT_SLOTS(Contrast, ImageAdjustment::Contrast)
QUORVEX_ADJUSTMENT_SLOTS(Saturation, ImageAdjustment::Saturation)
#undef QUORVEX_ADJUSTMENT_SLOTS

}  // namespace quorvex::app::ui
