// Measures how long the GUI thread's event loop goes without turning: a 10 ms heartbeat on the
// GUI thread notes every gap well above its period, and an application event filter notes which
// event handlers took the time in between. A gap counts the program's own time only: the time
// the program's threads (and the display server's) waited for a CPU that a busy machine did not
// give them is left out.
// Enabled only for the test hook; the filter costs a clock read per event, the heartbeat a read
// of the kernel's counters of each of the process's threads.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace quorvex::app {

struct EventLoopStall {
    qint64 ms = 0;        // time between two heartbeats, less waitedMs
    qint64 waitedMs = 0;  // of the time between them, what the machine took (threads waiting for a CPU)
    QString phase;        // what the watcher was told was going on
    QStringList ran;      // the event handlers that took the most of it, longest first ("12 ms Paint on QWidget 'x'")
};

class EventLoopStallWatch final : public QObject {
public:
    // Gaps of at least reportMs are kept. Made on the GUI thread, the thread it watches.
    explicit EventLoopStallWatch(qint64 reportMs = 50, QObject* parent = nullptr);
    ~EventLoopStallWatch() override;

    void setPhase(const QString& phase);
    // A process whose work the GUI thread waits for, the display server: the time its threads
    // waited for a CPU is left out as the program's other threads' is.
    void addServerProcess(qint64 processId);
    // Work that is not the program's own (a test hook answering) is left out: beat before it,
    // skip its time after it.
    void beat();
    void skipCurrentGap();
    // The longest stalls so far, longest first; at most count.
    std::vector<EventLoopStall> longest(int count) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    class CpuTimes;
    struct Handler {
        qint64 ms = 0;
        const char* className = nullptr;
        QString objectName;
        int eventType = 0;
    };
    void chargeElapsed(qint64 now);

    static constexpr int kPeriodMs = 10;
    static constexpr int kHandlersKept = 3;
    static constexpr size_t kStallsKept = 64;
    const qint64 reportMs_;
    QElapsedTimer clock_;
    std::unique_ptr<CpuTimes> cpu_;
    int timerId_ = 0;
    qint64 lastBeatNs_ = 0;
    qint64 lastMark_ = 0;
    Handler current_;                       // the handler that started at lastMark_
    std::vector<Handler> slowest_;          // since the last heartbeat, longest first
    std::vector<EventLoopStall> stalls_;    // longest first
    QString phase_;
};

}  // namespace quorvex::app
