/*
 * Takes QEvent::FileOpen out of Qt's delivery by returning true and leaves other events to
 * QObject's filter; one filter gathers the paths, the other forwards each at once.
 */
#include "main/file_open_filters.h"

#include <QFileOpenEvent>

#include "app/ui/main_window.h"
#include "core/utils/logger.h"

namespace quorvex::app {

bool FileOpenCollector::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
    // The static_cast relies on the type check above.
    const QString path = static_cast<QFileOpenEvent*>(event)->file();
    if (!path.isEmpty()) files.append(path);
    return true;
}

bool MacOpenEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
    const QString path = static_cast<QFileOpenEvent*>(event)->file();
    LogBuilder(Logger::Info) << "[SingleInstance ] macOS Open Event: Received file open event for: "
                             << path.toStdString();
    // With a null window the event is only logged, yet still consumed.
    if (window != nullptr) window->openFilesFromOS(QStringList{path});
    return true;
}

}  // namespace quorvex::app
