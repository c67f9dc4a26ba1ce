// Measures how long the GUI thread's event loop goes without turning: a 10 ms heartbeat on the
// GUI thread notes every gap well above its period, and an application event filter notes which
// event handlers took the time in between. Enabled only for the test hook; the filter costs a
// clock read per event.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvex::app {

struct EventLoopStall {
    qint64 ms = 0;      // time between two heartbeats
    QString phase;      // what the watcher was told was going on
    QStringList ran;    // the event handlers that took the most of it, longest first ("12 ms Paint on QWidget 'x'")
};

class EventLoopStallWatch final : public QObject {
public:
    // Gaps of at least reportMs are kept.
    explicit EventLoopStallWatch(qint64 reportMs = 50, QObject* parent = nullptr);
    ~EventLoopStallWatch() override;

    void setPhase(const QString& phase);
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
    int timerId_ = 0;
    qint64 lastBeat_ = 0;
    qint64 lastMark_ = 0;
    Handler current_;                       // the handler that started at lastMark_
    std::vector<Handler> slowest_;          // since the last heartbeat, longest first
    std::vector<EventLoopStall> stalls_;    // longest first
    QString phase_;
};

}  // namespace quorvex::app
