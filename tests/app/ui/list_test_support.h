// Shared pieces of the list-row tests: export jobs, the labels of a row widget, a row's painted
// colours and the checked and selected rows of a list.
#pragma once

#include <QImage>
#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QWidget>
#include <string>

#include "app/export/export_item.h"

namespace quorvex::test {

// An H.265 MOV job (kExportFormats row 12) at 25 fps, 4096x2160, frames 0-99.
inline ExportItem makeQueueJob(const std::string& id, const std::string& fileName) {
    ExportItem job;
    job.id = id;
    job.fileName = fileName;
    job.filePath = "/clips/" + fileName;
    job.formatIndex = 12;
    job.uiParams.fFPS = 25.0f;
    job.sourceWidth = 4096;
    job.sourceHeight = 2160;
    job.range = {0, 99};
    return job;
}

// The row's first and second text line and its badge (when it has one), in that order.
inline QList<QLabel*> rowLabels(QWidget* row) { return row->findChildren<QLabel*>(); }

// The colours a row painted: its surface (inside the top margin), its outline (the top edge) and
// the left accent strip.
struct RowPaint {
    QColor background;
    QColor border;
    QColor accent;
};

inline RowPaint paintedColors(QWidget* row) {
    const QImage image = row->grab().toImage();
    return {image.pixelColor(image.width() / 2, 2), image.pixelColor(image.width() / 2, 0),
            image.pixelColor(2, image.height() / 2)};
}

// The rows' widgets of a list, in row order.
template <typename Row>
QList<Row*> rowWidgets(QListWidget& list) {
    QList<Row*> rows;
    for (int i = 0; i < list.count(); ++i)
        rows.append(qobject_cast<Row*>(list.itemWidget(list.item(i))));
    return rows;
}

inline QList<int> checkedRowsOf(const QListWidget& list) {
    QList<int> rows;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->checkState() == Qt::Checked) rows.append(i);
    return rows;
}

inline QList<int> selectedRowsOf(const QListWidget& list) {
    QList<int> rows;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected()) rows.append(i);
    return rows;
}

}  // namespace quorvex::test
