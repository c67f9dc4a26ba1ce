// Importing clips: the file dialog, drops of clip files, and files handed over by the system or
// a second launch.
#include <QDragEnterEvent>
#include <QDropEvent>

#include "app/ui/main_window.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

// Will ask for clips with the file dialog and import them.
void MainWindow::on_pushButton_import_clicked() {}

// Will validate and register the files in batches with the busy dialog.
void MainWindow::importFiles(const QList<QString>& /*paths*/) {}

// Will accept drags that carry at least one supported local clip.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) { QMainWindow::dragEnterEvent(event); }

// Will import the supported local clips of a drop.
void MainWindow::dropEvent(QDropEvent* event) { QMainWindow::dropEvent(event); }

// Will import the files, or keep them until the start-up restore has finished; for now they are
// logged and kept.
void MainWindow::openFilesFromOS(const QList<QString>& paths) {
    LogBuilder(Logger::Info) << "[OSOpen] MainWindow::openFilesFromOS files=" << paths.size() << " "
                             << QStringList(paths).join(QStringLiteral("; ")).toStdString();
    osOpenReceived = true;
    pendingOsOpenFiles += paths;
}

}  // namespace quorvex::app::ui
