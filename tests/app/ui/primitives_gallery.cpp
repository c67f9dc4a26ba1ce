/*
 * Works in two passes over one grid: the first finds the widest tile of each column and the
 * tallest of each row, which fixes the sheet's size, and the second paints captions and images
 * into those cells. Captures keep their transparency, so a tile's see-through corners show the
 * sheet's fill.
 */
#include "tests/app/ui/primitives_gallery.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::test {
namespace {

constexpr int kMargin = 24;
constexpr int kCaptionHeight = 22;

}  // namespace

QImage captureWidget(QWidget* widget) {
    // A widget that was never shown may not be polished yet; this applies its style and stylesheet
    // before the grab.
    widget->ensurePolished();
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage composeGallery(const QList<GalleryTile>& tiles, bool dark, int columns) {
    namespace theme = quorvex::app::ui::theme;
    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
    QList<int> columnWidths(columns, 0);
    // Rounds up, so a part-filled last row counts: with 3 columns, 9 tiles give (9 + 2) / 3 = 3
    // rows and 10 give 4. `columns` must be at least 1.
    QList<int> rowHeights((tiles.size() + columns - 1) / columns, 0);
    for (int i = 0; i < tiles.size(); ++i) {
        // Logical size: a 200 pixel wide capture at device ratio 2 takes 100 units here, and the
        // painter draws it at that size too.
        const QSize size = tiles[i].image.deviceIndependentSize().toSize();
        columnWidths[i % columns] = qMax(columnWidths[i % columns], size.width());
        rowHeights[i / columns] = qMax(rowHeights[i / columns], size.height() + kCaptionHeight);
    }
    int width = kMargin;
    for (int w : columnWidths) width += w + kMargin;
    int height = kMargin;
    for (int h : rowHeights) height += h + kMargin;

    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(palette.PANEL);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    painter.setFont(font);
    int y = kMargin;
    for (int row = 0; row < rowHeights.size(); ++row) {
        int x = kMargin;
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            if (index >= tiles.size()) break;
            painter.setPen(palette.TEXT_SECONDARY);
            painter.drawText(QRect(x, y, columnWidths[column], kCaptionHeight),
                             Qt::AlignLeft | Qt::AlignTop, tiles[index].caption);
            painter.drawImage(QPoint(x, y + kCaptionHeight), tiles[index].image);
            x += columnWidths[column] + kMargin;
        }
        y += rowHeights[row] + kMargin;
    }
    return sheet;
}

}  // namespace quorvex::test
