#include "main/event_loop_stall_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QTimerEvent>
#include <algorithm>

namespace quorvex::app {
namespace {

QString describe(qint64 ms, const char* className, const QString& objectName, int eventType) {
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(eventType);
    QString text = QStringLiteral("%1 ms %2 on %3")
                       .arg(ms)
                       .arg(type != nullptr ? QString::fromLatin1(type) : QString::number(eventType))
                       .arg(QString::fromLatin1(className != nullptr ? className : "?"));
    if (!objectName.isEmpty()) text += QStringLiteral(" '%1'").arg(objectName);
    return text;
}

}  // namespace

EventLoopStallWatch::EventLoopStallWatch(qint64 reportMs, QObject* parent) : QObject(parent), reportMs_(reportMs) {
    clock_.start();
    timerId_ = startTimer(kPeriodMs, Qt::PreciseTimer);
    QCoreApplication::instance()->installEventFilter(this);
}

EventLoopStallWatch::~EventLoopStallWatch() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

void EventLoopStallWatch::setPhase(const QString& phase) { phase_ = phase; }

void EventLoopStallWatch::skipCurrentGap() {
    lastBeat_ = lastMark_ = clock_.elapsed();
    current_ = Handler{0, "test hook", QString(), QEvent::None};
    slowest_.clear();
}

std::vector<EventLoopStall> EventLoopStallWatch::longest(int count) const {
    std::vector<EventLoopStall> result(stalls_.begin(), stalls_.begin() + std::min<size_t>(stalls_.size(), count));
    return result;
}

// The time since the last mark went to the handler that started there.
void EventLoopStallWatch::chargeElapsed(qint64 now) {
    current_.ms = now - lastMark_;
    lastMark_ = now;
    if (current_.ms <= 0) return;
    if (slowest_.size() < kHandlersKept || current_.ms > slowest_.back().ms) {
        const auto at = std::find_if(slowest_.begin(), slowest_.end(),
                                     [this](const Handler& kept) { return kept.ms < current_.ms; });
        slowest_.insert(at, current_);
        if (slowest_.size() > kHandlersKept) slowest_.pop_back();
    }
}

bool EventLoopStallWatch::eventFilter(QObject* watched, QEvent* event) {
    chargeElapsed(clock_.elapsed());
    current_.className = watched->metaObject()->className();
    current_.objectName = watched->objectName();
    current_.eventType = event->type();
    return false;
}

void EventLoopStallWatch::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId_) beat();
}

void EventLoopStallWatch::beat() {
    const qint64 now = clock_.elapsed();
    chargeElapsed(now);
    current_ = Handler{0, "heartbeat", QString(), QEvent::Timer};
    const qint64 gap = now - lastBeat_;
    lastBeat_ = now;
    if (gap >= reportMs_) {
        EventLoopStall stall{gap, phase_, {}};
        for (const Handler& handler : slowest_)
            stall.ran << describe(handler.ms, handler.className, handler.objectName, handler.eventType);
        const auto at = std::find_if(stalls_.begin(), stalls_.end(),
                                     [gap](const EventLoopStall& kept) { return kept.ms < gap; });
        stalls_.insert(at, stall);
        if (stalls_.size() > kStallsKept) stalls_.pop_back();
    }
    slowest_.clear();
}

}  // namespace quorvex::app
