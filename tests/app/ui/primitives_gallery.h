// Lays captured widgets out as one labelled sheet in the appearance's panel colour, for the
// screenshot of the themed primitives (dialogs, popups, tooltips, bars).
#pragma once

#include <QImage>
#include <QList>
#include <QString>

class QWidget;

namespace quorvex::test {

struct GalleryTile {
    QString caption;
    QImage image;
};

// The widget as drawn, with its translucent parts left transparent.
QImage captureWidget(QWidget* widget);

// Tiles in rows of `columns`, each under its caption.
QImage composeGallery(const QList<GalleryTile>& tiles, bool dark, int columns = 3);

}  // namespace quorvex::test
