// The event-loop stall watch of the test hook: a handler that keeps the loop busy is reported with
// its own name and the phase it ran in; a quiet loop reports nothing; skipped time is not counted.
#include "main/event_loop_stall_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>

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

TEST(EventLoopStallWatch, SkippedTimeIsNotCounted) {
    application();
    EventLoopStallWatch watch(50);
    spin(50);
    watch.beat();
    QThread::msleep(200);  // someone else's work, say a test hook answering
    watch.skipCurrentGap();
    spin(100);
    EXPECT_TRUE(watch.longest(10).empty());
}

}  // namespace
