// Draws a recoloured SVG icon crisply at any size, with its own bytes for the disabled and the
// active (hovered) look.
#pragma once

#include <QByteArray>
#include <QIconEngine>
#include <QSizeF>

namespace quorvex::app::ui::theme {

class ThemeIconEngine : public QIconEngine {
public:
    ThemeIconEngine(QByteArray normal, QByteArray disabled, QByteArray active);
    ~ThemeIconEngine() override;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;

private:
    const QByteArray& bytesFor(QIcon::Mode mode) const;
    // The intrinsic size fitted into size, keeping the aspect ratio.
    QSizeF fitted(const QSizeF& size) const;
    bool hasIntrinsicSize() const;

    QByteArray normal_;
    QByteArray disabled_;
    QByteArray active_;
    QSizeF intrinsicSize_{-1, -1};
};

}  // namespace quorvex::app::ui::theme
