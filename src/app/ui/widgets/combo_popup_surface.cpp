/*
 * Gives a popup window its rounded look in two passes. ComboPopupSurface replaces the window's own
 * painting with a square fill and a rounded border; ComboPopupCorners then takes the rendered
 * window, children included, and cuts it with a rounded mask. Both use the same corner radius, so
 * the cut follows the border.
 */
#include "app/ui/widgets/combo_popup_surface.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

constexpr qreal kCornerRadius = 6.0;

}  // namespace

bool ComboPopupSurface::eventFilter(QObject* watched, QEvent* event) {
    // The widget check comes before the static_cast below, which relies on it.
    if (event->type() != QEvent::Paint || watched != parent() || !watched->isWidgetType())
        return false;
    auto* popup = static_cast<QWidget*>(watched);
    const theme::BrandThemePalette palette =
        theme::activeBrandThemePalette(popup->property("darkTheme").toBool());
    QPainter painter(popup);
    painter.fillRect(popup->rect(), palette.SURFACE);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.POPUP_BORDER, 1.0));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-px pen on whole pixels: in a window 200 wide the line's
    // centre runs from 0.5 to 199.5.
    painter.drawRoundedRect(QRectF(0.5, 0.5, popup->width() - 1, popup->height() - 1),
                            kCornerRadius, kCornerRadius);
    // True ends the event here, so the popup's own paintEvent() cannot draw over this.
    return true;
}

void ComboPopupCorners::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset);
    if (source.isNull()) return;
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const qreal ratio = image.devicePixelRatio();
    QImage mask(image.size(), image.format());
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.setPen(Qt::NoPen);
        maskPainter.setBrush(Qt::white);
        // The mask painter counts in logical units: an image 400 pixels wide at ratio 2 needs a
        // rectangle 200 wide.
        maskPainter.drawRoundedRect(QRectF(0, 0, image.width() / ratio, image.height() / ratio),
                                    kCornerRadius, kCornerRadius);
    }
    {
        QPainter composer(&image);
        // Scales the image's alpha by the mask's: nothing stays outside the corners, and the
        // antialiased edge stays soft.
        composer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        composer.drawImage(0, 0, mask);
    }

    // The source is in device coordinates: draw it there.
    const QTransform previous = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, image);
    painter->setWorldTransform(previous);
}

}  // namespace quorvex::app::ui
