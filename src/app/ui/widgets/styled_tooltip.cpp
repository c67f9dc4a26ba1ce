/*
 * Shows a single reusable popup near the cursor, drawn as a rounded box in theme colours around a
 * label. The popup is created at the first non-empty text and later calls only change its text,
 * colours and place. The hide and theme functions do nothing while there is no popup. All
 * functions share the one guarded pointer.
 */
#include "app/ui/widgets/styled_tooltip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

const QPoint kCursorOffset(12, 18);
constexpr int kScreenInset = 4;
constexpr qreal kCornerRadius = 6.0;

class StyledTooltipPopup : public QWidget {
public:
    StyledTooltipPopup() {
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        setObjectName(QStringLiteral("styledTooltipPopup"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(7, 4, 7, 4);
        layout->setSpacing(0);
        label = new QLabel(this);
        label->setWordWrap(false);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(label);
    }

    void setText(const QString& text) {
        label->setText(text);
        // Set with each text, so a changed application font is picked up at the next show.
        label->setFont(QApplication::font());
    }

    void applyTheme(bool dark) {
        const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
        backgroundColor = palette.SURFACE;
        borderColor = palette.BORDER;
        const QString sheet = QStringLiteral("QLabel { background: transparent; color: %1; }")
                                  .arg(theme::qssColor(palette.TEXT));
        // Setting a style sheet makes Qt restyle the label, so an unchanged one is skipped. The
        // repaint below is needed either way, since the box colours are used by paintEvent and not
        // by the sheet.
        if (label->styleSheet() != sheet) label->setStyleSheet(sheet);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(borderColor, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(backgroundColor);
        // One pixel less each way keeps the right and bottom border inside the widget.
        painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), kCornerRadius,
                                kCornerRadius);
    }

private:
    QLabel* label = nullptr;
    QColor backgroundColor;
    QColor borderColor;
};

// Parentless and kept for the life of the program; one destroyed elsewhere counts as absent.
QPointer<StyledTooltipPopup> styledTooltipInstance;

QRect availableArea(const QWidget* anchor, const QPoint& globalPos) {
    // Tries the anchor's screen, the screen under the point, then the primary one. With no screen
    // at all, a made-up area starting at the point still gives the caller bounds to work with.
    if (anchor != nullptr && anchor->screen() != nullptr)
        return anchor->screen()->availableGeometry();
    if (const QScreen* screen = QGuiApplication::screenAt(globalPos))
        return screen->availableGeometry();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(globalPos, QSize(1920, 1080));
}

}  // namespace

void ShowStyledTooltip(QWidget* anchor, const QPoint& globalPos, const QString& text, bool dark) {
    if (text.isEmpty()) {
        HideStyledTooltip();
        return;
    }
    if (styledTooltipInstance.isNull()) styledTooltipInstance = new StyledTooltipPopup();
    StyledTooltipPopup* tooltip = styledTooltipInstance.data();
    tooltip->setText(text);
    tooltip->applyTheme(dark);
    // Comes after the text and the style sheet, since both can change the size that the placement
    // below relies on.
    tooltip->adjustSize();

    const QRect area = availableArea(anchor, globalPos);
    const QSize size = tooltip->sizeHint();
    // The lower bounds come last, so they win on an area too small for the tooltip.
    int x = qMin(globalPos.x() + kCursorOffset.x(), area.right() - size.width() - kScreenInset);
    // On an area from 0 to 1919, a tooltip 100 wide for a cursor at 1900 gets min(1912, 1815) =
    // 1815.
    x = qMax(x, area.left() + kScreenInset);
    int y = qMin(globalPos.y() + kCursorOffset.y(), area.bottom() - size.height() - kScreenInset);
    y = qMax(y, area.top() + kScreenInset);
    // Moved before it is shown, so it does not appear at its previous place first.
    tooltip->move(x, y);
    tooltip->show();
    tooltip->raise();
}

void HideStyledTooltip() {
    if (!styledTooltipInstance.isNull()) styledTooltipInstance->hide();
}

void ApplyStyledTooltipTheme(bool dark) {
    if (!styledTooltipInstance.isNull()) styledTooltipInstance->applyTheme(dark);
}

}  // namespace quorvex::app::ui
