// SIGINT and SIGTERM during a headless export or while the window is open, turned into an event
// on the main thread: the handler only writes the signal's number into a pipe, and a notifier
// reads it in the event loop, where the run is cancelled as the Cancel button does (the window
// closes without its questions). The first signal puts the default action back, so a second
// Ctrl-C ends the process at once. A signal the process was started with ignored (a script's
// background job, nohup) stays ignored.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QSocketNotifier;

namespace quorvex::app {

// Installs handler for signal (sigaction with flags), unless the signal is ignored: the program
// never ignores SIGINT or SIGTERM itself, so an ignored one was ignored by whoever started the
// process, which shields it on purpose. Returns whether it installed the handler.
bool installSignalHandlerUnlessIgnored(int signal, void (*handler)(int), int flags);

class InterruptSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (for the signals not ignored); one object at a time.
    explicit InterruptSignals(QObject* parent = nullptr);
    // Puts the default actions back where it installed its handler.
    ~InterruptSignals() override;

signals:
    // "interrupted by SIGINT" or "interrupted by SIGTERM".
    void interrupted(const QString& what);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
    std::vector<int> caught_;  // the signals whose handler this object installed
};

}  // namespace quorvex::app
