// The window's one event filter, installed on the application: metadata-line painting, combo
// popups, theme refresh on appearance changes, splitter handles, slider hover and wheel, settings
// field editing, Escape on checked rows, the ratio popup's drag, tooltips, full-screen mouse.
// It sees every event of the program, so each rule tests the event type and the object's
// identity before anything costly.
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QDynamicPropertyChangeEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/ui/main_window.h"
#include "app/ui/responsive_layout.h"
#include "app/ui/widget_restyle.h"
#include "app/ui/widgets/combo_popup_view_style.h"
#include "app/ui/widgets/dialog_host_overlay.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/styled_splitter.h"
#include "app/ui/widgets/styled_tooltip.h"

namespace quorvex::app::ui {
namespace {

constexpr int kPopupBoundsInset = 4;
constexpr int kRatioPopupEdge = 8;
constexpr int kFpsComboWidth = 118;
constexpr int kFpsComboWidthWithWarning = 98;

bool isOneOf(QEvent::Type type, std::initializer_list<QEvent::Type> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Paints a label's text on one line, elided at the right, the way QLabel would place it.
void paintElidedLabel(QLabel* label) {
    QPainter painter(label);
    QStyleOption option;
    option.initFrom(label);
    label->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, label);
    QRect textRect = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                    -label->margin());
    int indent = label->indent();
    if (indent < 0) indent = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    textRect.setLeft(textRect.left() + indent);
    const QString text = label->fontMetrics().elidedText(label->text(), Qt::ElideRight, textRect.width());
    label->style()->drawItemText(&painter, textRect, static_cast<int>(label->alignment()) | Qt::TextSingleLine,
                                 label->palette(), label->isEnabled(), text, label->foregroundRole());
}

QComboBox* comboOfPopupPart(QWidget* widget) {
    for (int depth = 0; widget != nullptr && depth < 3; ++depth, widget = widget->parentWidget())
        if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo;
    return nullptr;
}

// The slider's cursor: resize over the handle, a pointing hand elsewhere, none when disabled.
void updateSliderCursor(QSlider* slider, const QPoint& position) {
    if (!slider->isEnabled()) {
        slider->unsetCursor();
        return;
    }
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    option.activeSubControls = QStyle::SC_SliderHandle;
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.upsideDown = slider->invertedAppearance();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    SetCursorShapeIfDifferent(slider, handle.contains(position) ? Qt::SizeHorCursor : Qt::PointingHandCursor);
}

QString trimmedToolTip(const QWidget* widget) { return widget->toolTip().trimmed(); }

}  // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();

    // Return on the focused button, the arrows on a focused tab bar, a closing dialog's keyboard.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride || type == QEvent::Hide) &&
        handleKeyboardEvent(watched, event))
        return true;

    // The clip metadata line paints itself elided.
    if (type == QEvent::Paint) {
        if (watched == ui.label_metadata && ui.label_metadata != nullptr) {
            paintElidedLabel(ui.label_metadata);
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }

    QWidget* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;

    // Combo popups take the window's look when they show.
    if (type == QEvent::Show && widget != nullptr)
        if (QComboBox* combo = comboOfPopupPart(widget)) applyComboPopupViewStyle(combo, isDarkTheme);

    // A dialog's layer lies over the window: the preview, which it cannot cover, dims itself.
    if (type == QEvent::DynamicPropertyChange && watched == glViewContainer && glViewWindow != nullptr &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kPreviewDimmedProperty)
        glViewWindow->setDimmed(glViewContainer->property(kPreviewDimmedProperty).toBool());

    // Appearance and accent changes on the application restyle everything once.
    if (type == QEvent::DynamicPropertyChange && watched == qApp) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        if (name == "quorvexAppearance" || name == "quorvexAccentTheme") scheduleThemeRefresh();
        return QMainWindow::eventFilter(watched, event);
    }

    // Presses and releases on the main splitter's handles.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && widget != nullptr &&
        ui.splitter_left_center != nullptr && widget->parentWidget() == ui.splitter_left_center &&
        qobject_cast<QSplitterHandle*>(widget) != nullptr)
        handleSplitterHandleButton(type == QEvent::MouseButtonPress);

    // The six image sliders: hover cursor and one step per wheel event.
    if (QSlider* slider = imageSliderFor(watched))
        if (handleImageSliderEvent(slider, event)) return true;

    // Editing in the settings fields: Return, Escape, focus and hover.
    if (isOneOf(type, {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::FocusIn, QEvent::FocusOut, QEvent::Enter,
                       QEvent::HoverEnter, QEvent::Leave, QEvent::HoverLeave}))
        if (QAbstractSpinBox* box = settingsSpinBoxFor(watched); box != nullptr && !box->isReadOnly() &&
                                                                 (ui.tabWidget == nullptr || ui.tabWidget->currentIndex() != 1))
            if (handleSettingsSpinBoxEvent(box, event)) return true;

    // Escape clears the checks of the visible list.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        clearCheckedFromActiveLeftListIfApplicable()) {
        event->accept();
        return true;
    }

    // Popups with a fixed width keep it and stay inside the window's screen area.
    if ((type == QEvent::Show || type == QEvent::Resize) && widget != nullptr &&
        widget->property("popupClamp").toBool())
        clampPopup(widget);

    // The custom ratio popup moves by its header; any other press commits an edit. Only mouse
    // events look at the popup: the others also arrive while it is being destroyed.
    const bool mouseEvent = type == QEvent::MouseButtonPress || type == QEvent::MouseMove;
    const bool onRatioHeader = mouseEvent && customRatioPopup != nullptr && widget != nullptr &&
                               widget->objectName() == QLatin1String("headerWidget") &&
                               customRatioPopup->isAncestorOf(widget);
    if (type == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (onRatioHeader && mouse->button() == Qt::LeftButton) {
            customRatioPopupDragOffset =
                mouse->globalPosition().toPoint() - customRatioPopup->frameGeometry().topLeft();
            return true;
        }
        commitActiveSettingsEdit(watched);
    }
    if (type == QEvent::MouseMove && onRatioHeader &&
        (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
        dragCustomRatioPopup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }

    // The styled tooltips replace Qt's own.
    if (isOneOf(type, {QEvent::ToolTip, QEvent::MouseButtonPress, QEvent::Leave, QEvent::Hide}) &&
        handleTooltipEvent(watched, event))
        return true;

    // Mouse behaviour in and around full screen.
    if (isOneOf(type, {QEvent::MouseMove, QEvent::Leave, QEvent::MouseButtonDblClick}) &&
        handleFullscreenMouseEvent(watched, event))
        return true;

    // The aspect mat follows the video label.
    if ((type == QEvent::Show || type == QEvent::Resize) && watched == ui.label_video && videoAspectMat != nullptr)
        updateVideoAspectMat();

    // The playback panel fits its controls to its width, and to a frame position of a new length.
    if (type == QEvent::Resize && widget != nullptr &&
        (widget == playbackControlPanel || widget == ui.label_frame))
        fitPlaybackPanelToWidth();

    // The FPS choice makes room for the slow-playback warning; the warning explains itself.
    if (perfWarningLabel != nullptr && ui.comboBox_FPS != nullptr) {
        // The warning's own show and hide count too: the combo's fixed width keeps the layout
        // from resizing it, so no other event would come.
        if ((isOneOf(type, {QEvent::Move, QEvent::Resize, QEvent::Show}) &&
             (watched == ui.comboBox_FPS || watched == ui.comboBox_FPS->parent())) ||
            ((type == QEvent::Show || type == QEvent::Hide) && watched == perfWarningLabel))
            updateFpsComboWidth();
        if (type == QEvent::MouseButtonPress && watched == perfWarningLabel) {
            ShowStyledTooltip(perfWarningLabel, QCursor::pos(), perfWarningLabel->toolTip(), isDarkTheme);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::handleSplitterHandleButton(bool pressed) {
    if (pressed) {
        if (!splitterHandlePressed) splitterHandlePressed = true;
        return;
    }
    if (!splitterHandlePressed) return;
    splitterHandlePressed = false;
    checkSplitterDragging();
    relayoutImportListItems();
    relayoutQueueListItems();
    updateVideoAspectMat();
    updateExportDividerGeometry();
}

QSlider* MainWindow::imageSliderFor(const QObject* watched) const {
    for (QSlider* each : {ui.horizontalSlider_Exposure, ui.horizontalSlider_Lightness, ui.horizontalSlider_WB,
                          ui.horizontalSlider_Tint, ui.horizontalSlider_Contrast, ui.horizontalSlider_Saturation})
        if (each != nullptr && each == watched) return each;
    return nullptr;
}

bool MainWindow::handleImageSliderEvent(QSlider* slider, QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            if (hoveredSettingsSpinBox != nullptr) {
                setSpinBoxHoverState(hoveredSettingsSpinBox, false);
                hoveredSettingsSpinBox = nullptr;
            }
            commitActiveSettingsEdit(slider);
            updateSliderCursor(slider, slider->mapFromGlobal(QCursor::pos()));
            return false;
        case QEvent::MouseMove:
            updateSliderCursor(slider, static_cast<QMouseEvent*>(event)->position().toPoint());
            return false;
        case QEvent::HoverMove:
            updateSliderCursor(slider, static_cast<QHoverEvent*>(event)->position().toPoint());
            return false;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            if (!slider->isEnabled()) slider->unsetCursor();
            else SetCursorShapeIfDifferent(slider, Qt::PointingHandCursor);
            return false;
        case QEvent::Wheel: return stepImageSliderByWheel(slider, static_cast<QWheelEvent*>(event));
        default: return false;
    }
}

bool MainWindow::stepImageSliderByWheel(QSlider* slider, QWheelEvent* wheel) {
    if (ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == 1) return false;
    if (!slider->isEnabled() || slider->minimum() >= slider->maximum()) return false;
    int delta = wheel->angleDelta().y();
    if (delta == 0) delta = wheel->pixelDelta().y();
    if (delta == 0) return false;
    // One step per event, whatever its size: trackpads send many small ones.
    const int step = std::max(slider->singleStep(), 1);
    const int value = std::clamp(delta > 0 ? slider->value() + step : slider->value() - step, slider->minimum(),
                                 slider->maximum());
    const bool blocked = slider->blockSignals(true);
    slider->setValue(value);
    slider->blockSignals(blocked);
    applySettingsSliderValue(slider, value);
    wheel->accept();
    return true;
}

QAbstractSpinBox* MainWindow::settingsSpinBoxFor(const QObject* watched) const {
    // A field's events come to the spin box or to its own line edit, so the object and its parent
    // are compared by identity; nothing deeper can take focus or keys.
    const std::initializer_list<QAbstractSpinBox*> fields{
        ui.lineEdit_Exposure,  ui.lineEdit_Lightness,    ui.lineEdit_WB,           ui.lineEdit_Tint, ui.lineEdit_Contrast,
        ui.lineEdit_Saturation, ui.spinBox_frame_width, ui.spinBox_frame_height, speedSpinBox};
    const QObject* parent = watched->parent();
    for (QAbstractSpinBox* each : fields) {
        if (each == nullptr) continue;
        if (each == watched) return each;
        // The parent counts only when the object itself is no spin box of its own.
        if (each == parent && qobject_cast<const QAbstractSpinBox*>(watched) == nullptr) return each;
    }
    return nullptr;
}

bool MainWindow::handleSettingsSpinBoxEvent(QAbstractSpinBox* box, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // The window's Escape shortcut must not take the key from a field being edited.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
            return false;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                moveFocusAwayFromSettingsField(box);
                return true;
            }
            if (key == Qt::Key_Escape) {
                const QVariant started = box->property("editSessionStartText");
                if (started.isValid()) setSpinBoxText(box, started.toString());
                setSettingsInputState(box, QString());
                hideSettingsInputHint(box);
                if (centralWidget() != nullptr) centralWidget()->setFocus(Qt::OtherFocusReason);
                else box->clearFocus();
                return true;
            }
            return false;
        }
        case QEvent::FocusIn:
            box->setProperty("editSessionStartText", box->text());
            updateSettingsInputFeedback(box);
            return false;
        case QEvent::FocusOut:
            if (!settingsCommitInProgress) commitSettingsSpinBox(box);
            return false;
        case QEvent::Enter:
        case QEvent::HoverEnter:
            commitActiveSettingsEdit(box);
            if (hoveredSettingsSpinBox != nullptr && hoveredSettingsSpinBox != box)
                setSpinBoxHoverState(hoveredSettingsSpinBox, false);
            hoveredSettingsSpinBox = box;
            setSpinBoxHoverState(box, true);
            return false;
        case QEvent::Leave:
        case QEvent::HoverLeave: {
            QPointer<QAbstractSpinBox> guarded(box);
            QTimer::singleShot(0, this, [this, guarded] {
                if (guarded != nullptr) checkSettingsFieldHoverLeave(guarded);
            });
            return false;
        }
        default: return false;
    }
}

void MainWindow::checkSettingsFieldHoverLeave(QAbstractSpinBox* box) {
    if (box->underMouse()) return;
    if (hoveredSettingsSpinBox == box) {
        setSpinBoxHoverState(box, false);
        hoveredSettingsSpinBox = nullptr;
    }
    QWidget* focused = QApplication::focusWidget();
    const bool editing = focused != nullptr && (focused == box || box->isAncestorOf(focused));
    if (editing && !settingsCommitInProgress) {
        commitSettingsSpinBox(box);
        moveFocusAwayFromSettingsField(box);
    }
}

void MainWindow::moveFocusAwayFromSettingsField(QAbstractSpinBox* box) {
    // The commit itself follows on the focus-out.
    if (isFullscreen && box == speedSpinBox && ui.controlsFrame != nullptr)
        ui.controlsFrame->setFocus(Qt::OtherFocusReason);
    else if (centralWidget() != nullptr)
        centralWidget()->setFocus(Qt::OtherFocusReason);
    else
        box->clearFocus();
}

void MainWindow::clampPopup(QWidget* widget) {
    const int width = widget->property("popupFixedWidth").toInt();
    if (width <= 0) return;
    QWidget* target = widget;
    if (qobject_cast<QAbstractItemView*>(widget) != nullptr) {
        widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        target = widget->window();
        if (target->minimumWidth() != width) target->setMinimumWidth(width);
        if (target->maximumWidth() != width) target->setMaximumWidth(width);
    }
    if (widget->minimumWidth() != width) widget->setMinimumWidth(width);
    if (widget->maximumWidth() != width) widget->setMaximumWidth(width);
    if (!target->isWindow()) return;
    const QRect bounds = safePopupBounds().adjusted(kPopupBoundsInset, kPopupBoundsInset, -kPopupBoundsInset,
                                                    -kPopupBoundsInset);
    const QRect frame = target->frameGeometry().isValid() ? target->frameGeometry() : target->geometry();
    if (!bounds.isValid() || !frame.isValid()) return;
    const QPoint topLeft = topLeftInside(frame, bounds);
    if (topLeft != frame.topLeft()) target->move(topLeft);
}

void MainWindow::dragCustomRatioPopup(const QPoint& globalPosition) {
    QPoint target = globalPosition - customRatioPopupDragOffset;
    const QRect bounds = safePopupBounds();
    if (bounds.isValid()) {
        const int minX = bounds.left() + kRatioPopupEdge;
        const int maxX = bounds.right() - kRatioPopupEdge - (customRatioPopup->width() - 1);
        const int minY = bounds.top() + kRatioPopupEdge;
        const int maxY = bounds.bottom() - kRatioPopupEdge - (customRatioPopup->height() - 1);
        if (minX <= maxX) target.setX(std::clamp(target.x(), minX, maxX));
        if (minY <= maxY) target.setY(std::clamp(target.y(), minY, maxY));
    }
    customRatioPopup->move(target);
}

bool MainWindow::handleTooltipEvent(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    QWidget* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    QTabBar* settingsTabBar = ui.tabWidget_2 != nullptr ? ui.tabWidget_2->tabBar() : nullptr;
    const bool special = widget != nullptr && (widget == settingsTabBar || widget == reverseClipButton);
    if (type != QEvent::ToolTip) {
        // A press, leaving or hiding takes the tooltip away.
        HideStyledTooltip();
        return false;
    }
    if (widget == nullptr) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    if (special && widget == settingsTabBar) {
        const int index = settingsTabBar->tabAt(help->pos());
        const QString text = index >= 0 && ui.tabWidget_2->widget(index) == ui.tab
                                 ? settingsTabBar->tabData(index).toString().trimmed()
                                 : QString();
        if (text.isEmpty()) HideStyledTooltip();
        else ShowStyledTooltip(settingsTabBar, help->globalPos(), text, isDarkTheme);
        return true;
    }
    if (special) {
        const QString text = trimmedToolTip(widget);
        if (text.isEmpty()) HideStyledTooltip();
        else ShowStyledTooltip(widget, help->globalPos(), text, isDarkTheme);
        return true;
    }
    if (widget->isVisible()) {
        if (const QString text = trimmedToolTip(widget); !text.isEmpty()) {
            ShowStyledTooltip(widget, help->globalPos(), text, isDarkTheme);
            return true;
        }
    }
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (view == nullptr) view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
    if (view == nullptr || view->viewport() == nullptr) return false;
    const QPoint viewportPos = view->viewport()->mapFromGlobal(help->globalPos());
    const QModelIndex index = view->indexAt(viewportPos);
    const QString text = index.isValid() ? index.data(Qt::ToolTipRole).toString().trimmed() : QString();
    if (text.isEmpty()) return false;
    ShowStyledTooltip(view->viewport(), help->globalPos(), text, isDarkTheme);
    return true;
}

bool MainWindow::handleFullscreenMouseEvent(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove) {
        if (!isFullscreen) return false;
        const QPointF position = static_cast<QMouseEvent*>(event)->globalPosition();
        if (!qFuzzyCompare(position.x() + 1.0, lastFullscreenCursorPos.x() + 1.0) ||
            !qFuzzyCompare(position.y() + 1.0, lastFullscreenCursorPos.y() + 1.0)) {
            lastFullscreenCursorPos = position;
            showFloatingControls();
        }
        return false;
    }
    if (type == QEvent::Leave) {
        // Only a pointer off the window's area has left it. Entering full screen lays the
        // preview's own native window under a pointer that stays where it was (as the panes make
        // way), and that crossing comes as a leave too.
        if (isFullscreen && watched == this && !frameGeometry().contains(QCursor::pos()) &&
            !pointerOnFloatingControls())
            hideFloatingControls();
        return false;
    }
    // Double clicks.
    if (isFullscreen) {
        if (!pointerOnFloatingControls()) setFullscreen(false);
        return true;
    }
    if (glViewWindow != nullptr && watched == glViewWindow) {
        setFullscreen(true);
        return true;
    }
    return videoAspectMat != nullptr && (watched == videoAspectMat || watched == ui.label_video);
}

void MainWindow::updateFpsComboWidth() {
    if (perfWarningContainer == nullptr) return;
    const int width = perfWarningLabel->isVisible() ? kFpsComboWidthWithWarning : kFpsComboWidth;
    if (ui.comboBox_FPS->minimumWidth() != width || ui.comboBox_FPS->maximumWidth() != width)
        ui.comboBox_FPS->setFixedWidth(width);
    if (perfWarningContainer->minimumWidth() != kFpsComboWidth || perfWarningContainer->maximumWidth() != kFpsComboWidth)
        perfWarningContainer->setFixedWidth(kFpsComboWidth);
    if (QLayout* layout = perfWarningContainer->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

void MainWindow::checkSplitterDragging() {
    QSplitter* splitter = ui.splitter_left_center;
    if (splitter == nullptr) return;
    if (splitterHandlePressed) {
        updateExportDividerGeometry();
        return;
    }
    const bool queueTab = ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == 1;
    const bool importTab = ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == 0;
    if ((importTab && importSelectMode) || (queueTab && queuePanel != nullptr && queuePanel->isSelectMode())) {
        updateImportPanelResponsiveLayout();
        updateExportDividerGeometry();
        return;
    }
    const ResponsiveLayoutProfile profile = responsiveLayoutProfileForScreen(currentLayoutScreen());
    applyResponsiveSplitterWidgetBounds(splitter, profile);
    setSplitterSizesQuietly(splitter, responsiveSplitterSizes(splitter, profile, !splitterUserAdjusted));
    for (int index = 1; index <= std::min(2, splitter->count() - 1); ++index)
        if (QSplitterHandle* handle = splitter->handle(index); handle != nullptr && !handle->isEnabled())
            handle->setEnabled(true);
    updateVideoAspectMat();
    if (glViewWindow != nullptr) glViewWindow->update();
    updateExportDividerGeometry();
}

void MainWindow::handleSplitterMoved(QSplitter* splitter, int /*pos*/, int index) {
    if (splitter == nullptr) return;
    // A move while a handle is held is the user's drag, whatever the pointer state reads.
    if (splitterHandlePressed) {
        splitterUserAdjusted = true;
    } else if (QApplication::mouseButtons() & Qt::LeftButton) {
        QSplitterHandle* handle = splitter->handle(index);
        if (handle != nullptr && handle->underMouse()) splitterUserAdjusted = true;
    }
    if (splitterHandlePressed) {
        if (index == 1 && listRelayoutTimer != nullptr) listRelayoutTimer->start(16);
        updateExportDividerGeometry();
        return;
    }
    checkSplitterDragging();
    if (index == 1 && listRelayoutTimer != nullptr) listRelayoutTimer->start(24);
}

}  // namespace quorvex::app::ui
