// The event-loop stall watch of the test hook: a handler that keeps the loop busy is reported with
// its own name and the phase it ran in; a quiet loop reports nothing; skipped time is not counted.
// Beside other work (two busy loops on its CPU, in processes of their own) a handler is counted at
// what it did, on a quiet machine as on a busy one: its own work, its sleep, the work of a thread
// or of the display server it waited for; the time they waited for a CPU is not counted.
#include "main/event_loop_stall_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <semaphore>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using quorvex::app::EventLoopStallWatch;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "event_loop_stall_watch_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop for ms milliseconds.
void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Busy loops at normal priority, in processes of their own: other work of a busy machine. The
// test then runs on one CPU with perCpu loops, and so does every thread and process it starts:
// spread over many CPUs the scheduler might give a short job a CPU of its own, and the load
// would show nothing.
class MachineLoad {
public:
    explicit MachineLoad(int perCpu) {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) CPU_SET(0, &saved_);
        int cpu = 0;
        while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &saved_)) ++cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        const pid_t parent = getpid();
        for (int i = 0; i < perCpu; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) _exit(0);
                for (;;) asm volatile("");
            }
            if (child > 0) children_.push_back(child);
        }
    }
    ~MachineLoad() {
        for (const pid_t child : children_) kill(child, SIGKILL);
        for (const pid_t child : children_) waitpid(child, nullptr, 0);
        sched_setaffinity(0, sizeof saved_, &saved_);
    }
    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;

private:
    cpu_set_t saved_;
    std::vector<pid_t> children_;
};

// As it is, or with two busy loops on the test's CPU.
enum class Machine { AsItIs, Loaded };

std::unique_ptr<MachineLoad> loadFor(Machine machine) {
    return machine == Machine::Loaded ? std::make_unique<MachineLoad>(2) : nullptr;
}

qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Work of cpuMs on the calling thread's own CPU time, however long a busy machine makes it take.
void busyFor(int cpuMs) {
    const qint64 until = threadCpuNs() + static_cast<qint64>(cpuMs) * 1000000;
    while (threadCpuNs() < until) {
    }
}

// A thread of the program that takes a lock and keeps it while busy for cpuMs of its own CPU
// time. It stays until the test ends, as the program's workers stay.
class LockHolder {
public:
    void start(int cpuMs) {
        thread_ = std::thread([this, cpuMs] {
            {
                const std::lock_guard held(lock_);
                taken_.release();
                busyFor(cpuMs);
            }
            leave_.acquire();
        });
        taken_.acquire();
    }
    void waitForTheLock() { const std::lock_guard waited(lock_); }
    ~LockHolder() {
        if (!thread_.joinable()) return;
        leave_.release();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::binary_semaphore taken_{0};
    std::binary_semaphore leave_{0};
    std::thread thread_;
};

// A process apart from the program that works for it on request, as the display server draws for
// the window: asked for cpuMs of its own CPU time, it answers when done.
class ServerProcess {
public:
    ServerProcess() {
        if (pipe(ask_) != 0 || pipe(answer_) != 0) return;
        pid_ = fork();
        if (pid_ != 0) {
            // Its wait for a CPU to start on is over before a test watches it.
            char ready = 0;
            if (pid_ > 0 && read(answer_[0], &ready, 1) != 1) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
            return;
        }
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const char done = 1;
        int cpuMs = 0;
        if (write(answer_[1], &done, 1) != 1) _exit(1);
        while (read(ask_[0], &cpuMs, sizeof cpuMs) == sizeof cpuMs) {
            busyFor(cpuMs);
            if (write(answer_[1], &done, 1) != 1) break;
        }
        _exit(0);
    }
    ~ServerProcess() {
        for (const int end : {ask_[0], ask_[1], answer_[0], answer_[1]})
            if (end >= 0) close(end);
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool work(int cpuMs) {
        char done = 0;
        return write(ask_[1], &cpuMs, sizeof cpuMs) == sizeof cpuMs && read(answer_[0], &done, 1) == 1;
    }

private:
    int ask_[2] = {-1, -1};
    int answer_[2] = {-1, -1};
    pid_t pid_ = -1;
};

TEST(EventLoopStallWatch, ABusyHandlerIsReportedWithItsNameAndPhase) {
    application();
    EventLoopStallWatch watch(50);
    spin(100);
    EXPECT_TRUE(watch.longest(10).empty());

    watch.setPhase(QStringLiteral("export"));
    QObject busy;
    busy.setObjectName(QStringLiteral("slowWorker"));
    QTimer::singleShot(0, &busy, [] { QThread::msleep(300); });
    spin(500);  // the stall is seen at the first heartbeat after it
    // The handler's stall is the longest and the only long one; a loaded machine may add short
    // ones of its own (a 50 ms threshold is easily met by a scheduler's pause).
    const auto stalls = watch.longest(10);
    ASSERT_FALSE(stalls.empty());
    EXPECT_EQ(std::count_if(stalls.begin(), stalls.end(), [](const auto& stall) { return stall.ms >= 250; }), 1);
    EXPECT_GE(stalls.front().ms, 300);
    EXPECT_LT(stalls.front().ms, 1000);
    EXPECT_EQ(stalls.front().phase, QStringLiteral("export"));
    ASSERT_FALSE(stalls.front().ran.isEmpty());
    EXPECT_TRUE(stalls.front().ran.front().contains(QStringLiteral("slowWorker"))) << stalls.front().ran.join('\n').toStdString();
}

class EventLoopStallWatchBeside : public ::testing::TestWithParam<Machine> {};

TEST_P(EventLoopStallWatchBeside, SkippedTimeIsNotCounted) {
    application();
    const auto load = loadFor(GetParam());
    EventLoopStallWatch watch(50);
    spin(50);
    watch.beat();
    QThread::msleep(200);  // someone else's work, say a test hook answering
    watch.skipCurrentGap();
    spin(100);
    EXPECT_TRUE(watch.longest(10).empty());
}

INSTANTIATE_TEST_SUITE_P(Machines, EventLoopStallWatchBeside, ::testing::Values(Machine::AsItIs, Machine::Loaded),
                         [](const auto& info) { return std::string(info.param == Machine::Loaded ? "Loaded" : "AsItIs"); });

enum class Work { Working, Asleep, WaitingForABusyThread, WaitingForTheServer };

struct Handler {
    const char* name;
    Work work;
    int ms;      // of its own CPU time, asleep, or of the other thread's or process's CPU time
    bool stall;  // 300 ms: a stall of the program; 30 ms: well below the 50 ms reported
};

void PrintTo(const Handler& handler, std::ostream* out) { *out << handler.name; }
void PrintTo(Machine machine, std::ostream* out) { *out << (machine == Machine::Loaded ? "loaded" : "as it is"); }

const Handler kHandlers[] = {
    {"Working300", Work::Working, 300, true},
    {"Asleep300", Work::Asleep, 300, true},
    {"WaitingForABusyThread300", Work::WaitingForABusyThread, 300, true},
    {"WaitingForTheServer300", Work::WaitingForTheServer, 300, true},
    {"Working30", Work::Working, 30, false},
    {"WaitingForABusyThread30", Work::WaitingForABusyThread, 30, false},
    {"WaitingForTheServer30", Work::WaitingForTheServer, 30, false},
};

class EventLoopStallOfAHandler : public ::testing::TestWithParam<std::tuple<Machine, Handler>> {};

TEST_P(EventLoopStallOfAHandler, CountsWhatTheProgramDidNotItsWaitForACpu) {
    application();
    const auto [machine, handler] = GetParam();
    const auto load = loadFor(machine);
    ServerProcess server;
    ASSERT_GT(server.pid(), 0);
    EventLoopStallWatch watch(50);
    watch.addServerProcess(server.pid());
    spin(50);

    QObject object;
    object.setObjectName(QStringLiteral("handler"));
    LockHolder holder;
    qint64 tookMs = -1;
    QTimer::singleShot(0, &object, [&] {
        QElapsedTimer took;
        took.start();
        switch (handler.work) {
            case Work::Working: busyFor(handler.ms); break;
            case Work::Asleep: QThread::msleep(handler.ms); break;
            case Work::WaitingForABusyThread:
                holder.start(handler.ms);
                holder.waitForTheLock();
                break;
            case Work::WaitingForTheServer: EXPECT_TRUE(server.work(handler.ms)); break;
        }
        tookMs = took.elapsed();
    });
    while (tookMs < 0) spin(10);
    spin(50);  // the stall is seen at the first heartbeat after it

    const auto stalls = watch.longest(10);
    std::string report = "the handler took " + std::to_string(tookMs) + " ms; stalls:";
    for (const auto& stall : stalls)
        report += "\n  " + std::to_string(stall.ms) + " ms: " + stall.ran.join(QStringLiteral("; ")).toStdString();
    if (handler.stall) {
        EXPECT_EQ(std::count_if(stalls.begin(), stalls.end(), [](const auto& stall) { return stall.ms >= 250; }), 1)
            << report;
        ASSERT_FALSE(stalls.empty()) << report;
        EXPECT_GE(stalls.front().ms, handler.ms * 9 / 10) << report;
        EXPECT_LT(stalls.front().ms, handler.ms + 100) << report;
        ASSERT_FALSE(stalls.front().ran.isEmpty()) << report;
        EXPECT_TRUE(stalls.front().ran.front().contains(QStringLiteral("handler"))) << report;
    } else {
        EXPECT_TRUE(stalls.empty()) << report;
        // The busy machine made the handler take long enough to be reported by the clock alone.
        if (machine == Machine::Loaded) {
            EXPECT_GE(tookMs, 50) << report;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, EventLoopStallOfAHandler,
                         ::testing::Combine(::testing::Values(Machine::AsItIs, Machine::Loaded),
                                            ::testing::ValuesIn(kHandlers)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Machine::Loaded ? "Loaded_" : "AsItIs_") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
