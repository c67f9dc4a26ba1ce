// The preview: the GL view with the scopes panel, the preview ISP bound to the view's context,
// the shader sources, the aspect mat over the video area and the false-colour switch.
#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Ties the preview ISP to the GL view's context; filled in with the preview ISP's lifetime.
struct MainWindow::PreviewISPOwner {};

// Will create the GL view (container "glContainer") and the scopes panel once, embed them and
// then lay out the right panel; for now it lays out the right panel.
void MainWindow::setupGLViewWindow() { setupRightPanelLayout(); }

// Will hand the ISP its shader sources from the program's resources.
void MainWindow::provideShadersToISP() {}

// Will prepare (or recreate) the preview ISP for a clip's frame size on the GL view's context.
void MainWindow::preparePreviewISP(int /*width*/, int /*height*/) {}

// Will detach the preview from the GL context and the engine.
void MainWindow::releasePreviewISP() {}

// Will post a repaint of the GL view to the GUI thread (called on engine threads).
void MainWindow::onEngineFrameReady() {}

// Will size the black mat and the edge line over the video area for the output aspect; until
// then they stay hidden.
void MainWindow::updateVideoAspectMat() {
    if (videoAspectMat != nullptr) videoAspectMat->hide();
    if (videoEdgeLine != nullptr) videoEdgeLine->hide();
}

// Will also set the button, its icon and the GL view's false colour; for now the flag is kept.
void MainWindow::setFalseColor(bool on) { falseColorEnabled = on; }

// Will pass the pixel-buffer mode to the ISP.
void MainWindow::setPBOMode(const QString& /*mode*/) {}

// The demosaic preference, "amaze" or "3x3"; will also reach the ISP.
void MainWindow::setStartupIspFrag(const QString& fragment) {
    startupIspFragment = fragment.trimmed().toLower() == QLatin1String("amaze") ? QStringLiteral("amaze")
                                                                                : QStringLiteral("3x3");
}

}  // namespace quorvex::app::ui
