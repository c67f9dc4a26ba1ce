// What the program shows in GUI mode until the full main window exists: the themed empty window
// with the start-up setters the program entry calls. The setters keep their values; opening
// files only logs the request.
#pragma once

#include <QString>
#include <QStringList>

#include "app/ui/themed_empty_window.h"

namespace quorvex::app {

class StandInMainWindow : public ui::ThemedEmptyWindow {
    Q_OBJECT
public:
    explicit StandInMainWindow(QWidget* parent = nullptr);

    void setShowActualFps(bool show) { showActualFps_ = show; }
    void setPBOMode(const QString& mode);
    void setStartupFrame(int frame) { startupFrame_ = frame < 1 ? 0 : frame; }
    void setStartupIspFrag(const QString& frag);
    void setStartupRawServoMode(int mode) { startupServoMode_ = mode < 0 ? 0 : (mode > 2 ? 2 : mode); }
    void setStartupRawIso(int iso) { startupIso_ = iso < 1 ? 0 : iso; }
    void setFalseColor(bool on) { falseColor_ = on; }
    void setTargetFps(double fps) { targetFps_ = fps; }
    void startPlaybackWhenReady() {}
    // Logs "[OSOpen] MainWindow::openFilesFromOS files=<count> <paths>".
    void openFilesFromOS(const QStringList& files);

    int pboMode() const { return pboMode_; }
    const QString& ispFrag() const { return ispFrag_; }

private:
    bool showActualFps_ = false;
    int pboMode_ = 0;  // 0 automatic, 1 orphan, 2 persistent
    int startupFrame_ = 0;
    QString ispFrag_ = QStringLiteral("3x3");
    int startupServoMode_ = 0;
    int startupIso_ = 0;
    bool falseColor_ = false;
    double targetFps_ = -1.0;
};

using MainWindow = StandInMainWindow;

}  // namespace quorvex::app
