// The states of the settings fields ("inputState", "hovered") and the one floating hint label
// that explains a field's input rules under (or above) it, for a while or until hidden.
#include <QAbstractSpinBox>
#include <QLabel>
#include <QTimer>

#include <algorithm>

#include "app/ui/main_window.h"
#include "app/ui/widget_restyle.h"

namespace quorvex::app::ui {
namespace {

constexpr int kHintGap = 6;
constexpr int kHintEdge = 12;
constexpr int kHintMaxWidth = 260;

}  // namespace

void setSpinBoxHoverState(QAbstractSpinBox* box, bool hovered) { SetStyleProperty(box, "hovered", hovered); }

void MainWindow::setSettingsInputState(QAbstractSpinBox* box, const QString& state) {
    // An absent property reads as the empty state.
    if (box == nullptr || box->property("inputState").toString() == state) return;
    SetStyleProperty(box, "inputState", state);
}

void MainWindow::showSettingsWidgetHint(QWidget* widget, const QString& text, bool isError, int durationMs) {
    if (widget == nullptr || text.isEmpty() || !widget->isVisible()) {
        hideSettingsInputHint(widget);
        return;
    }
    QWidget* host = widget->window() != nullptr ? widget->window() : this;
    if (!host->isVisible()) return;

    if (settingsInputHint != nullptr && settingsInputHint->parentWidget() != host) {
        settingsInputHint->hide();
        settingsInputHint->setParent(host);
    }
    if (settingsInputHint == nullptr) {
        settingsInputHint = new QLabel(host);
        settingsInputHint->setObjectName(QStringLiteral("settingsInputHint"));
        settingsInputHint->setWordWrap(true);
        settingsInputHint->setTextFormat(Qt::PlainText);
        settingsInputHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        settingsInputHint->hide();
    }
    if (settingsHintTimer == nullptr) {
        settingsHintTimer = new QTimer(this);
        settingsHintTimer->setSingleShot(true);
        connect(settingsHintTimer, &QTimer::timeout, this, [this] { hideSettingsInputHint(nullptr); });
    }

    QLabel* label = settingsInputHint;
    settingsHintTarget = widget;
    label->setProperty("isError", isError);
    RepolishWidget(label);
    label->setText(text);
    const int maxWidth = host->width() >= kHintMaxWidth + 2 * kHintEdge ? kHintMaxWidth
                                                                       : std::max(1, host->width() - 2 * kHintEdge);
    label->setMaximumWidth(maxWidth);
    // One line when the text fits the width; wrapped at the full width otherwise (a wrapped
    // label would pick a narrow, tall shape of its own).
    label->setWordWrap(false);
    const int width = std::min(label->sizeHint().width(), maxWidth);
    label->setWordWrap(true);
    label->resize(width, label->heightForWidth(width));

    QPoint position = widget->mapTo(host, QPoint(0, widget->height() + kHintGap));
    if (position.x() + label->width() > host->width() - kHintEdge)
        position.setX(host->width() - kHintEdge - label->width());
    if (position.y() + label->height() > host->height() - kHintEdge)
        position.setY(widget->mapTo(host, QPoint(0, -label->height() - kHintGap)).y());
    position.setX(std::max(position.x(), kHintEdge));
    position.setY(std::max(position.y(), kHintEdge));
    label->move(position);
    label->raise();
    label->show();

    if (durationMs >= 1)
        settingsHintTimer->start(durationMs);
    else
        settingsHintTimer->stop();
}

void MainWindow::hideSettingsInputHint(QWidget* widget) {
    if (settingsInputHint == nullptr) return;
    // A widget only hides its own hint; no widget, or an owner that is gone, hides any.
    if (widget != nullptr && settingsHintTarget != nullptr && settingsHintTarget != widget) return;
    if (settingsHintTimer != nullptr) settingsHintTimer->stop();
    settingsInputHint->hide();
    settingsHintTarget.clear();
}

}  // namespace quorvex::app::ui
