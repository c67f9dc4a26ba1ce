// RowWorkers runs every item of a job exactly once, on the caller and its helpers, one job at a
// time, and hands the first failure back to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/utils/row_workers.h"

namespace quorvex::core {
namespace {

// With 0 helpers the caller does all the work. The counts include jobs with fewer items than
// threads, such as 1 item for 7 helpers and the caller.
TEST(RowWorkers, EveryItemRunsOnceWithAnyNumberOfHelpers) {
    for (int helpers : {0, 1, 7}) {
        RowWorkers workers(helpers);
        EXPECT_EQ(workers.helperCount(), helpers);
        for (int count : {1, 2, 5, 1000, 3073}) {
            // One counter per item, atomic because ranges run on several threads at once. A
            // skipped item would show as 0 and a repeated one as 2.
            std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
            workers.run(count, [&](int begin, int end) {
                // A range is half open and never empty: begin is included and end is not.
                ASSERT_LE(0, begin);
                ASSERT_LT(begin, end);
                ASSERT_LE(end, count);
                for (int i = begin; i < end; ++i) ++seen[static_cast<size_t>(i)];
            });
            for (int i = 0; i < count; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)].load(), 1) << helpers << " " << count << " " << i;
        }
        workers.run(0, [](int, int) { FAIL() << "no items, no call"; });
    }
}

TEST(RowWorkers, TheFirstFailureReachesTheCallerAfterTheJob) {
    RowWorkers workers(3);
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
    EXPECT_THROW(workers.run(400,
                             [&](int begin, int end) {
                                 // Ranges do not overlap, so exactly one starts at 0 and throws.
                                 // Its length is stored before the throw, because the runner
                                 // chooses how large a range is.
                                 if (begin == 0) {
                                     failed = end - begin;
                                     throw std::runtime_error("row 0");
                                 }
                                 done += end - begin;
                             }),
                 std::runtime_error);
    // Every other range ran before run() returned.
    EXPECT_EQ(done.load() + failed.load(), 400);
    // The set works on afterwards.
    std::atomic<int> again{0};
    // A failure must not stick: this second job has to run in full and throw nothing.
    workers.run(10, [&](int begin, int end) { again += end - begin; });
    EXPECT_EQ(again.load(), 10);
}

// Four callers hand in 20 jobs each to one shared set of two helpers.
TEST(RowWorkers, CallersFromSeveralThreadsEachGetTheirWholeJob) {
    RowWorkers workers(2);
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int job = 0; job < 20; ++job) {
                // Lives on the caller's stack and is captured by reference, so run() must not
                // return while a helper still works on this job.
                std::atomic<int> mine{0};
                workers.run(64, [&](int begin, int end) { mine += end - begin; });
                // Mistakes are counted here and checked once after the joins, on the main thread.
                if (mine.load() != 64) ++wrong;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace quorvex::core
