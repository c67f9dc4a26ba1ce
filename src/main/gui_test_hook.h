// A window's state and pictures for a test that drives the program from outside. Enabled only
// when QUORVEX_TEST_HOOK names a local socket that the test listens on: the program connects
// there (it opens no listening socket of its own) and answers one JSON line per command line:
//   window                 the main window's X id, geometry, title, whether it is active, full
//                          screen and maximised
//   widget <objectName>    the first such widget (or tooltip=<text>): class, global geometry,
//                          visible, enabled, text, accessible name
//   list <objectName>      a list's current row and its rows' names, paths, availability, areas
//   focus                  the widget with the keyboard focus: name, class, window, text, list
//                          (for a control inside a list row), global geometry
//   modal                  the active modal dialog's class, name and visible label texts
//   shot <file.png>        the screen area of the main window (dialogs over it included)
//   top <x> <y>            the object name of the program's window shown on top at that point
//   phase <name>           names what follows for the event-loop stall watch
//   stalls [<phase>]       the ten longest event-loop stalls (of the phase) with what ran
//   close                  closes the main window as a window manager's close button does,
//                          right after answering
// and, for benchmarks that drive the program without X input:
//   click <objectName>     clicks a button as a pointer's click would
//   choose <objectName> <index>  makes the index a combo box's current item
//   hide <objectName>      hides a widget
//   resize <w> <h>         resizes the main window
//   preview                the preview's presented-frame count, whether it plays, its size
#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace quorvex::app {

class EventLoopStallWatch;

class GuiTestHook final : public QObject {
public:
    // Null when QUORVEX_TEST_HOOK is unset or empty.
    static std::unique_ptr<GuiTestHook> fromEnvironment(QWidget* window);

    GuiTestHook(const QString& socketPath, QWidget* window);
    ~GuiTestHook() override;

private:
    void readCommands();
    QByteArray answer(const QByteArray& line);

    QPointer<QWidget> window_;
    std::unique_ptr<EventLoopStallWatch> stalls_;
    QLocalSocket socket_;
};

}  // namespace quorvex::app
