// The window's own preferences in the application's settings store: the last import folder, the
// export root, the geometry and maximised state and the export format; every call opens its own
// QSettings. The geometry is restored while the window is constructed, before it is shown.
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include "app/ui/export_root_paths.h"
#include "app/ui/main_window.h"
#include "app/ui/widgets/toast.h"
#include "app/ui/window_placement.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

void MainWindow::loadSettings() {
    QSettings settings;
    lastImportDir = settings.value(QStringLiteral("lastImportDir"), QDir::homePath()).toString();
    bool expired = false;
    lastExportDir = LoadExportRootPath(settings, &expired);
    if (expired)
        QTimer::singleShot(600, this, [this] {
            Toast::showToast(this, tr("Export folder authorization expired. Please choose the folder again."), 4000);
        });
    restoreRawCorrectionSettings();
    restoreBadPixelCorrectionSettings();
}

void MainWindow::saveSettings() {
    QSettings settings;
    settings.setValue(QStringLiteral("lastImportDir"), lastImportDir);
    settings.setValue(QStringLiteral("lastExportDir"), lastExportDir);
    // In full screen the window covers the screen; the window kept is the one full screen
    // returns to, so the next start opens as that and F goes in and out as usual.
    settings.setValue(QStringLiteral("windowGeometry"),
                      isFullscreen ? geometryBeforeFullscreen : saveGeometry());
    settings.setValue(QStringLiteral("windowMaximized"),
                      isFullscreen ? maximizedBeforeFullscreen : isMaximized());
    // While the saved format waits for its encoder the combo shows a fallback; the user's
    // choice stays stored.
    QComboBox* format = ui.comboBox_export_format_main;
    if (format != nullptr && pendingExportFormatId < 0) {
        settings.setValue(QStringLiteral("exportFormatId"), format->currentData(Qt::UserRole));
        settings.setValue(QStringLiteral("exportFormatIndex"), format->currentIndex());
    }
    persistRawCorrectionSettings();
    persistBadPixelCorrectionSettings();
}

void MainWindow::restoreWindowGeometry() {
    QSettings settings;
    const QByteArray bytes = settings.value(QStringLiteral("windowGeometry")).toByteArray();
    // Without a stored geometry the window opens maximised.
    const bool maximized = settings.value(QStringLiteral("windowMaximized"), bytes.isEmpty()).toBool();

    bool restored = false;
    if (!bytes.isEmpty()) {
        restored = restoreGeometry(bytes);
        // Full screen is entered only with its panes hidden and its controls floating; a
        // geometry stored in full screen (as earlier versions did) opens at its normal geometry.
        if (isFullScreen()) setWindowState(windowState() & ~Qt::WindowFullScreen);
    } else if (settings.contains(QStringLiteral("windowSize"))) {
        const QSize size = settings.value(QStringLiteral("windowSize")).toSize();
        if (size.width() >= 0 && size.height() >= 0) {
            resize(size);
            restored = true;
        }
    }

    QScreen* screen = nullptr;
    if (!restored) {
        screen = QGuiApplication::screenAt(QCursor::pos());
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            const QRect placed = firstRunWindowGeometry(screen->availableGeometry());
            setGeometry(placed);
            LogBuilder(Logger::Info) << "MainWindow: First run initialized to " << placed.width() << "x"
                                     << placed.height();
        }
    } else {
        screen = QGuiApplication::screenAt(geometry().center());
        if (screen == nullptr) {
            for (QScreen* candidate : QGuiApplication::screens())
                if (candidate->geometry().intersects(geometry())) {
                    screen = candidate;
                    break;
                }
        }
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
            if (screen != nullptr) {
                move(centredIn(geometry(), screen->availableGeometry()).topLeft());
                LogBuilder(Logger::Info) << "MainWindow: Restored position off-screen, moved to primary.";
            }
        }
    }

    if (screen != nullptr) {
        applyResponsiveLayoutConstraints(false);
        const QRect available = screen->availableGeometry();
        if (windowExceedsScreen(size(), available)) {
            setWindowState(Qt::WindowMaximized);
            LogBuilder(Logger::Info) << "MainWindow: Screen extremely small (" << available.width() << "x"
                                     << available.height() << ") vs MinSize (" << minimumWidth() << "x"
                                     << minimumHeight() << "), forcing Maximized state.";
        }
    }
    if (maximized && !isMaximized()) setWindowState(Qt::WindowMaximized);
}

}  // namespace quorvex::app::ui
