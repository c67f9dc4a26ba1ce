/*
 * Checks that a QVX::ThreadPool hands results and exceptions back through futures, and that both
 * wait() and destruction finish the queued work.
 */
#include "video_codec/qvxc/src/decoder/qvxc_thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

TEST(QvxcThreadPool, FuturesCarryResultsAndExceptions) {
    QVX::ThreadPool pool(3);
    EXPECT_EQ(pool.threadCount(), 3u);
    auto value = pool.submit([] { return 42; });
    auto failure = pool.submit([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_EQ(value.get(), 42);
    EXPECT_THROW(failure.get(), std::runtime_error);
}

TEST(QvxcThreadPool, WaitAndDestructionRunEveryQueuedTask) {
    // Declared outside the pool's scope because the tasks hold a reference to it until the pool is
    // destroyed.
    std::atomic<int> done{0};
    {
        QVX::ThreadPool pool(2);
        for (int i = 0; i < 100; ++i) pool.submit([&done] { ++done; });
        pool.wait();
        EXPECT_EQ(done.load(), 100);
        // No wait() follows this batch, so the count can reach 200 only if the destructor finishes
        // the queue before it returns.
        for (int i = 0; i < 100; ++i) pool.submit([&done] { ++done; });
    }
    EXPECT_EQ(done.load(), 200);
    QVX::ThreadPool zero(0);
    EXPECT_EQ(zero.threadCount(), 1u);
}
