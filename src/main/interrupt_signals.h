// SIGINT and SIGTERM during a headless export, turned into an event on the main thread: the
// handler only writes the signal's number into a pipe, and a notifier reads it in the event loop,
// where the run is cancelled as the Cancel button does. The first signal puts the default action
// back, so a second Ctrl-C ends the process at once.
#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace quorvex::app {

class InterruptSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object at a time.
    explicit InterruptSignals(QObject* parent = nullptr);
    // Puts the default actions back.
    ~InterruptSignals() override;

signals:
    // "interrupted by SIGINT" or "interrupted by SIGTERM".
    void interrupted(const QString& what);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorvex::app
