/*
 * Turns start-up option texts into the stored values the getters return, with a default for texts
 * it does not know, and logs file-open requests.
 */
#include "main/stand_in_main_window.h"

#include "core/utils/logger.h"

namespace quorvex::app {

StandInMainWindow::StandInMainWindow(QWidget* parent) : ui::ThemedEmptyWindow(parent) {}

void StandInMainWindow::setPBOMode(const QString& mode) {
    if (mode == QLatin1String("persistent")) pboMode_ = 2;
    else if (mode == QLatin1String("orphan")) pboMode_ = 1;
    else pboMode_ = 0;
}

void StandInMainWindow::setStartupIspFrag(const QString& frag) {
    // " AMaZE " is kept as "amaze"; an empty or unknown text gives "3x3".
    ispFrag_ = frag.trimmed().toLower() == QLatin1String("amaze") ? QStringLiteral("amaze") : QStringLiteral("3x3");
}

void StandInMainWindow::openFilesFromOS(const QStringList& files) {
    LogBuilder(Logger::Info) << "[OSOpen] MainWindow::openFilesFromOS files=" << files.size() << " "
                             << files.join(QStringLiteral("; ")).toStdString();
}

}  // namespace quorvex::app
