// The engine's frame-ready callback. The engine calls it on its decode thread, and a copy it took
// may still run after the window has cleared the callback at teardown. So the call carries only a
// guard made on the GUI thread and posts to the application, which outlives the window; the guard
// is checked there, on the GUI thread, before the window is touched.
#include <QCoreApplication>

#include "app/ui/main_window.h"
#include "app/ui/widgets/gl_view_window.h"

namespace quorvex::app::ui {

std::function<void()> MainWindow::makeFrameReadyCallback() {
    if (!frameReadyGuard) frameReadyGuard = std::make_shared<char>(0);
    const std::weak_ptr<char> guard = frameReadyGuard;
    return [this, guard] {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || guard.expired()) return;
        QMetaObject::invokeMethod(
            app,
            [this, guard] {
                if (guard.lock()) onEngineFrameReady();
            },
            Qt::QueuedConnection);
    };
}

void MainWindow::onEngineFrameReady() {
    if (glViewWindow != nullptr && !continuousRenderActive) glViewWindow->requestUpdate();
}

}  // namespace quorvex::app::ui
