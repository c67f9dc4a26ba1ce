// SIGINT and SIGTERM, caught from the first lines of main for the process's whole life: the
// handler only writes the signal's number into a pipe. A run mode that can stop midway reads the
// pipe in its event loop (InterruptSignals) and cancels the run as the Cancel button does (the
// window closes without its questions); a signal that came before it was ready waits in the pipe
// for it. A run that cannot stop midway asks the pipe before it starts (takeInterruption), and
// watches it only while it waits for a FIFO that nobody has opened, where it stops; an output with
// a reader is written to its end, and the run then says that a signal came. One that comes after
// every output is final is only swallowed. The first signal puts the default action back, so a
// second Ctrl-C ends the process at once, in any wait. A signal the process was started with
// ignored (a script's background job, nohup) stays ignored.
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

// Call first in main, before anything that takes time; later calls do nothing.
void catchInterruptSignals();

// The signal caught and not yet taken, as "interrupted by SIGINT"; empty when none came.
QString takeInterruption();

// Readable while a caught signal waits to be taken; -1 when signals are not caught.
int interruptionDescriptor();

// Tells the event loop of each signal caught, also of one caught before it was made.
class InterruptSignals : public QObject {
    Q_OBJECT
public:
    explicit InterruptSignals(QObject* parent = nullptr);
    ~InterruptSignals() override;

signals:
    // "interrupted by SIGINT" or "interrupted by SIGTERM".
    void interrupted(const QString& what);

private:
    void readSignals();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorvex::app
