/*
 * Renders SVG bytes into a rectangle or pixmap at the largest size that keeps the icon's
 * proportions. The constructor measures the normal variant once, and every size calculation rests
 * on that. Pixmap requests pass through scaledPixmap, which asks actualSize for the logical size
 * and lets paint do the drawing.
 */
#include "app/ui/theme/theme_icon_engine.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <cmath>
#include <utility>

#include "app/ui/qt_compat.h"

namespace quorvex::app::ui::theme {

ThemeIconEngine::ThemeIconEngine(QByteArray normal, QByteArray disabled, QByteArray active)
    : normal_(std::move(normal)), disabled_(std::move(disabled)), active_(std::move(active)) {
    QSvgRenderer renderer(normal_);
    const QRectF viewBox = renderer.viewBoxF();
    // An SVG without a usable view box falls back to the renderer's default size. If that is empty
    // too, nothing is drawn and no size is offered.
    intrinsicSize_ = viewBox.width() > 0 && viewBox.height() > 0 ? viewBox.size()
                                                                 : QSizeF(renderer.defaultSize());
}

ThemeIconEngine::~ThemeIconEngine() = default;

bool ThemeIconEngine::hasIntrinsicSize() const {
    return intrinsicSize_.width() > 0 && intrinsicSize_.height() > 0;
}

QSizeF ThemeIconEngine::fitted(const QSizeF& size) const {
    return intrinsicSize_.scaled(size, Qt::KeepAspectRatio);
}

const QByteArray& ThemeIconEngine::bytesFor(QIcon::Mode mode) const {
    // Only the active look falls back to the normal bytes when it has none; the disabled bytes are
    // used as given, and the selected mode shares the normal ones.
    if (mode == QIcon::Active) return active_.isEmpty() ? normal_ : active_;
    if (mode == QIcon::Disabled) return disabled_;
    return normal_;
}

void ThemeIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) {
    // QRect's right edge is left + width − 1, so these comparisons catch zero as well as negative
    // sizes.
    if (painter == nullptr || rect.right() < rect.left() || rect.bottom() < rect.top() ||
        !hasIntrinsicSize())
        return;
    QSvgRenderer renderer(bytesFor(mode));
    // Fitted and centred: a 24×12 icon in a 20×20 rectangle becomes 20×10, starting 5 below the
    // top.
    const QSizeF target = fitted(QSizeF(rect.size()));
    const QRectF area(rect.x() + (rect.width() - target.width()) / 2.0,
                      rect.y() + (rect.height() - target.height()) / 2.0, target.width(),
                      target.height());
    renderer.render(painter, area);
}

QSize ThemeIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    if (size.width() <= 0 || size.height() <= 0 || !hasIntrinsicSize()) return QSize(-1, -1);
    const QSizeF target = fitted(QSizeF(size));
    // Rounded up so that no fraction is cut off: 24×16 fitted into 16×16 is 16×10.67 and reports
    // 16×11.
    return QSize(static_cast<int>(std::ceil(target.width())),
                 static_cast<int>(std::ceil(target.height())));
}

QPixmap ThemeIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

QIconEngine* ThemeIconEngine::clone() const {
    // The copy parses the normal bytes again to measure them; the caller owns it.
    return new ThemeIconEngine(normal_, disabled_, active_);
}

QPixmap ThemeIconEngine::scaledPixmap(const QSize& requested, QIcon::Mode mode, QIcon::State state,
                                      qreal scale) {
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0)) return QPixmap();
    const QSize size = compat::iconEngineLogicalSize(requested, scale);
    if (size.width() <= 0 || size.height() <= 0 || !hasIntrinsicSize()) return QPixmap();
    const QSize logical = actualSize(size, mode, state);
    if (logical.width() < 1 || logical.height() < 1) return QPixmap();
    // Device pixels: a logical 16×11 at scale 1.5 gives 24×17, as 16.5 rounds up.
    QPixmap result(QSize(static_cast<int>(std::lround(logical.width() * scale)),
                         static_cast<int>(std::lround(logical.height() * scale))));
    // A new pixmap's content is undefined, so it is cleared before drawing.
    result.fill(Qt::transparent);
    // Set before the painter opens, so that paint can work in logical units and still fill the
    // device pixels.
    result.setDevicePixelRatio(scale);
    QPainter painter(&result);
    paint(&painter, QRect(0, 0, logical.width(), logical.height()), mode, state);
    return result;
}

}  // namespace quorvex::app::ui::theme
