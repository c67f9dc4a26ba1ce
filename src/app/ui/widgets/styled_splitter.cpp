/*
 * Paints splitter handles as a thin neutral line, or as a filled bar while hovered. StyledSplitter
 * supplies the handles through createHandle, which QSplitter calls when it needs one. Each handle
 * keeps a single hover flag: the mouse and state events set it through setHovered, which also asks
 * for a repaint, and paintEvent reads it.
 */
#include "app/ui/widgets/styled_splitter.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {

StyledSplitterHandle::StyledSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent) {}

StyledSplitterHandle::~StyledSplitterHandle() = default;

void StyledSplitterHandle::setHovered(bool value) {
    hovered = value;
    update();
}

bool StyledSplitterHandle::event(QEvent* event) {
    switch (event->type()) {
        // In these cases the handle may get no leave event, and the highlight would stay on. The
        // event still goes on to the base class.
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
        case QEvent::EnabledChange:
        case QEvent::UngrabMouse:
            setHovered(false);
            break;
        default:
            break;
    }
    return QSplitterHandle::event(event);
}

void StyledSplitterHandle::mouseReleaseEvent(QMouseEvent* event) {
    QSplitterHandle::mouseReleaseEvent(event);
    // A drag that ends outside the handle leaves it unhighlighted.
    setHovered(rect().contains(event->position().toPoint()));
}

void StyledSplitterHandle::enterEvent(QEnterEvent* event) {
    QSplitterHandle::enterEvent(event);
    setHovered(true);
}

void StyledSplitterHandle::leaveEvent(QEvent* event) {
    QSplitterHandle::leaveEvent(event);
    setHovered(false);
}

void StyledSplitterHandle::paintEvent(QPaintEvent*) {
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (hovered && isEnabled()) {
        painter.fillRect(rect(), theme::activeBrandThemePalette(dark).FOCUS);
        return;
    }
    // A pen of width 0 is cosmetic: the line stays one device pixel wide under any scaling.
    painter.setPen(QPen(dark ? QColor(0x4A, 0x4A, 0x4A) : QColor(0xC9, 0xC9, 0xC9), 0));
    if (orientation() == Qt::Horizontal) {
        // A horizontal splitter has upright handles, so the line runs down the middle column: 0
        // for a width of 1, 2 for a width of 5.
        const int x = (width() - 1) / 2;
        painter.drawLine(x, 0, x, height());
    } else {
        const int y = (height() - 1) / 2;
        painter.drawLine(0, y, width(), y);
    }
}

StyledSplitter::StyledSplitter(QWidget* parent) : QSplitter(parent) {
    setChildrenCollapsible(false);
    setHandleWidth(1);
}

StyledSplitter::StyledSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    setChildrenCollapsible(false);
    setHandleWidth(1);
}

QSplitterHandle* StyledSplitter::createHandle() {
    // The splitter is the handle's parent and so owns it.
    auto* handle = new StyledSplitterHandle(orientation(), this);
    handle->setAutoFillBackground(false);
    handle->setAttribute(Qt::WA_Hover);
    handle->setAttribute(Qt::WA_MouseTracking);
    return handle;
}

}  // namespace quorvex::app::ui
