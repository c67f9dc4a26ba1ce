// The optional read-ahead thread that warms the file cache ahead of a queue row's playback.
#include <QByteArray>
#include <QtGlobal>

#include "app/ui/main_window.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

bool isFilePrewarmEnabled() {
    static const bool enabled = [] {
        const bool on = qgetenv("QUORVEX_FILE_PREWARM") == "1";
        LogBuilder(Logger::Info) << "[Prewarm] enabled=" << (on ? 1 : 0)
                                 << " reason=" << (on ? "explicit-opt-in" : "default-off");
        return on;
    }();
    return enabled;
}

void MainWindow::stopFilePrewarmThread() {
    {
        std::lock_guard<std::mutex> lock(prewarmMutex);
        prewarmStopRequested = true;
        prewarmRequest.pending = false;
    }
    prewarmGeneration.fetch_add(1);
    prewarmCondition.notify_all();
    if (prewarmThread.joinable()) prewarmThread.join();
}

}  // namespace quorvex::app::ui
