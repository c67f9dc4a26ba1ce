/*
 * Turns export data into text and folders for the dialog: seconds into a clock string, an override
 * or item folder into an output root, a possibly missing path into a folder that exists. The
 * functions are independent and share no state.
 */
#include "app/ui/dialogs/export_dialog_text.h"

#include <QDir>
#include <QFileInfo>

QString FormatRemainingDuration(int seconds) {
    if (seconds < 0) return QStringLiteral("--:--");
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int secs = seconds % 60;
    if (hours == 0)
        return QStringLiteral("%1:%2")
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(secs, 2, 10, QLatin1Char('0'));
    // Two digits are a minimum width, so 3725 gives 01:02:05 and 360000 gives 100:00:00.
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'));
}

QString ExportRootForItem(const ExportItem& item, const QString& override) {
    const QString chosen = override.trimmed();
    if (!chosen.isEmpty()) return chosen;
    return QString::fromStdString(item.outputDir).trimmed();
}

namespace quorvex::app::ui {

QString ExistingDirectoryOrParent(const QString& path) {
    if (path.isEmpty()) return QDir::homePath();
    const QFileInfo info(path);
    QString folder = QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    // QDir::cdUp refuses to step into a missing folder, so the walk takes parents by name.
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        // A root is its own parent, so a missing drive would loop here forever; the break leads to
        // the home folder instead.
        if (parent == folder) break;
        folder = parent;
    }
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

}  // namespace quorvex::app::ui
