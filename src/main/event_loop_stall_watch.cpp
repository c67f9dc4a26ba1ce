#include "main/event_loop_stall_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quorvex::app {
namespace {

// Nanoseconds a thread spent on a CPU, and runnable on a run queue waiting for one.
struct Spent {
    qint64 ranNs = 0;
    qint64 waitedNs = 0;
};

}  // namespace

// The time each of the process's threads, and of the processes it waits for, spent on a CPU and
// runnable on a run queue waiting for one, as the kernel keeps it per thread (the first two fields
// of /proc/<pid>/task/<tid>/schedstat, in ns). A thread's file stays open while the thread lives:
// read again from its start it gives the counters anew.
class EventLoopStallWatch::CpuTimes {
public:
    // The calling thread is the watched one.
    CpuTimes() : ownTid_(::gettid()) {
        Spent own, others;
        advance(own, others);
    }
    ~CpuTimes() {
        for (const auto& [tid, thread] : threads_) ::close(thread.fd);
    }
    CpuTimes(const CpuTimes&) = delete;
    CpuTimes& operator=(const CpuTimes&) = delete;

    // Its threads count with the other threads from the next call to advance() on.
    void addProcess(pid_t process) {
        folders_.push_back("/proc/" + std::to_string(process) + "/task");
        Spent own, others;
        list(folders_.back(), own, others);
    }

    // What the watched thread and, summed, all the other threads spent since the last call. A
    // thread that ended in between is missing from the sum: its counters went with it.
    void advance(Spent& own, Spent& others) {
        own = others = Spent{};
        for (auto& [tid, thread] : threads_) thread.listed = false;
        for (const std::string& folder : folders_) list(folder, own, others);
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->second.listed) {
                ++it;
            } else {
                ::close(it->second.fd);
                it = threads_.erase(it);
            }
        }
    }

    // From now on the watched thread's counters start anew: what it spent since the last call to
    // advance() is counted in no gap.
    void restartOwn() {
        const auto at = threads_.find(ownTid_);
        Spent now;
        if (at != threads_.end() && read(at->second.fd, now)) at->second.total = now;
    }

private:
    struct Thread {
        int fd = -1;
        Spent total;
        bool listed = false;
    };

    // Adds what the folder's threads spent since they were last listed.
    void list(const std::string& folder, Spent& own, Spent& others) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) return;
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long id = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0') continue;
            const auto [at, added] = threads_.try_emplace(static_cast<pid_t>(id));
            Thread& thread = at->second;
            Spent now;
            if (!added && !read(thread.fd, now)) {  // an ended thread's id, taken by a new one
                ::close(thread.fd);
                thread = Thread{};
            }
            if (thread.fd < 0) {
                thread.fd = ::openat(::dirfd(dir), (std::string(entry->d_name) + "/schedstat").c_str(),
                                     O_RDONLY | O_CLOEXEC);
                if (thread.fd < 0 || !read(thread.fd, now)) {  // ended while listed
                    if (thread.fd >= 0) ::close(thread.fd);
                    threads_.erase(at);
                    continue;
                }
            }
            Spent& into = at->first == ownTid_ ? own : others;
            into.ranNs += now.ranNs - thread.total.ranNs;
            into.waitedNs += now.waitedNs - thread.total.waitedNs;
            thread.total = now;
            thread.listed = true;
        }
        ::closedir(dir);
    }

    static bool read(int fd, Spent& total) {
        char text[128];
        const ssize_t size = ::pread(fd, text, sizeof text - 1, 0);
        if (size <= 0) return false;
        text[size] = '\0';
        char* ran = nullptr;
        char* waited = nullptr;
        total.ranNs = std::strtoll(text, &ran, 10);
        total.waitedNs = std::strtoll(ran, &waited, 10);
        return waited != ran;
    }

    const pid_t ownTid_;
    std::vector<std::string> folders_{"/proc/self/task"};
    std::unordered_map<pid_t, Thread> threads_;
};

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

// The part of a gap between heartbeats that the machine took, not the program. The GUI thread's
// own wait on a run queue is the machine's. While blocked, the GUI thread waited for work of the
// other threads (llvmpipe's rasterisers finishing a paint, a worker holding a lock, a join, the
// display server drawing) or for something else (a sleep, the disk). A busy machine stretches the
// other threads' work by the share of their time wanting a CPU that they spent waiting for one,
// so that share of the blocked time is the machine's too, though never more than those threads
// waited in all: their waits cannot have held the GUI thread up longer. The kernel does not say
// whom a blocked thread waited for, so a handler that sleeps while other threads wait for a CPU
// is counted less that much; with no other thread waiting, a sleep counts whole.
qint64 machineNs(qint64 gapNs, const Spent& own, const Spent& others) {
    const qint64 blocked = std::max<qint64>(0, gapNs - own.ranNs - own.waitedNs);
    const qint64 wanted = others.ranNs + others.waitedNs;
    const qint64 heldUp =
        wanted > 0 ? std::min(others.waitedNs, static_cast<qint64>(static_cast<double>(blocked) *
                                                                   static_cast<double>(others.waitedNs) /
                                                                   static_cast<double>(wanted)))
                   : 0;
    return std::clamp<qint64>(own.waitedNs + heldUp, 0, gapNs);
}

}  // namespace

EventLoopStallWatch::EventLoopStallWatch(qint64 reportMs, QObject* parent)
    : QObject(parent), reportMs_(reportMs), cpu_(std::make_unique<CpuTimes>()) {
    clock_.start();
    timerId_ = startTimer(kPeriodMs, Qt::PreciseTimer);
    QCoreApplication::instance()->installEventFilter(this);
}

EventLoopStallWatch::~EventLoopStallWatch() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

void EventLoopStallWatch::setPhase(const QString& phase) { phase_ = phase; }

void EventLoopStallWatch::addServerProcess(qint64 processId) { cpu_->addProcess(static_cast<pid_t>(processId)); }

void EventLoopStallWatch::skipCurrentGap() {
    Spent own, others;
    cpu_->advance(own, others);  // what the threads spent goes with the time skipped
    lastBeatNs_ = clock_.nsecsElapsed();
    lastMark_ = lastBeatNs_ / 1000000;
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
    const qint64 nowNs = clock_.nsecsElapsed();
    chargeElapsed(nowNs / 1000000);
    Spent own, others;
    cpu_->advance(own, others);
    const qint64 gapNs = nowNs - lastBeatNs_;
    // Reading the counters is the watch's own work, tens of milliseconds on a loaded machine
    // under a sanitizer: the next gap, and the GUI thread's counters for it, start after it.
    cpu_->restartOwn();
    lastBeatNs_ = clock_.nsecsElapsed();
    lastMark_ = lastBeatNs_ / 1000000;
    current_ = Handler{0, "heartbeat", QString(), QEvent::Timer};
    const qint64 waitedNs = machineNs(gapNs, own, others);
    const qint64 gap = (gapNs - waitedNs) / 1000000;
    if (gap >= reportMs_) {
        EventLoopStall stall{gap, waitedNs / 1000000, phase_, {}};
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
