// File-open events of the operating system (QEvent::FileOpen). A secondary launch collects the
// ones that arrive with it; the primary passes each to the main window. Linux desktops deliver
// none of their own, so here files come from the command line and the single-instance socket.
#pragma once

#include <QObject>
#include <QStringList>


namespace quorvex::app {

namespace ui {
class MainWindow;
}

class FileOpenCollector : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FileOpenCollector() override = default;
    // Consumes file-open events, keeping their non-empty paths.
    bool eventFilter(QObject* watched, QEvent* event) override;

    QStringList files;
};

class MacOpenEventFilter : public QObject {
    Q_OBJECT
public:
    explicit MacOpenEventFilter(ui::MainWindow* window, QObject* parent = nullptr)
        : QObject(parent), window(window) {}
    ~MacOpenEventFilter() override = default;
    // Hands each file-open event's path to the window and consumes the event.
    bool eventFilter(QObject* watched, QEvent* event) override;

    ui::MainWindow* window;  // not owned
};

}  // namespace quorvex::app
