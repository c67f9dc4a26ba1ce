// Small texts and folders the export dialog shows or starts from.
#pragma once

#include <QString>

#include "app/export/export_item.h"

// "--:--" for a negative count, "mm:ss" below an hour, "hh:mm:ss" from an hour on.
QString FormatRemainingDuration(int seconds);

// Where an item's outputs go: the trimmed override when set, else the item's trimmed folder.
QString ExportRootForItem(const ExportItem& item, const QString& override);

namespace quorvex::app::ui {

// The nearest existing folder at or above path, to open a folder browser in; the home folder for
// an empty path or when nothing above it exists.
QString ExistingDirectoryOrParent(const QString& path);

}  // namespace quorvex::app::ui
