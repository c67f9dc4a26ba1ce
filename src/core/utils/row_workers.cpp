/*
 * Shares the rows of one job between the calling thread and the helpers, which claim ranges from
 * one atomic cursor. run() publishes the job under the mutex, wakes the helpers, takes ranges
 * itself and waits until the finished items add up to the count. Helpers sleep between jobs and
 * know a new one by its generation.
 */
#include "core/utils/row_workers.h"

#include <algorithm>

namespace quorvex::core {

RowWorkers::RowWorkers(int threads) {
    threads_.reserve(static_cast<size_t>(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { helperLoop(); });
}

RowWorkers::~RowWorkers() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

int RowWorkers::defaultHelperCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when unknown; 0 - 1 is then clamped to no helpers.
    return std::clamp(static_cast<int>(cores) - 1, 0, 15);
}

void RowWorkers::run(int count, const Body& body) {
    if (count <= 0) return;
    if (threads_.empty() || count == 1) {
        body(0, count);
        return;
    }
    std::lock_guard runLock(runMutex_);
    Job job;
    {
        std::lock_guard lock(mutex_);
        job.generation = job_.generation + 1;
        job.body = &body;
        job.count = count;
        // About four ranges per participant: 1000 rows with 3 helpers give 1000 / 16 = 62 rows a
        // range.
        job.chunk = std::max(1, count / (4 * (static_cast<int>(threads_.size()) + 1)));
        job_ = job;
        failure_ = nullptr;
        done_.store(0);
        cursor_.store(static_cast<uint64_t>(job.generation) << 32);
    }
    wake_.notify_all();
    work(job);
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_.load() == count; });
        // A helper that wakes late must not pick up a body whose caller has returned.
        job_.body = nullptr;
        failure = failure_;
        failure_ = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
}

void RowWorkers::helperLoop() {
    uint32_t seen = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || (job_.body != nullptr && job_.generation != seen); });
            if (stop_) return;
            job = job_;
            seen = job.generation;
        }
        work(job);
    }
}

void RowWorkers::work(const Job& job) {
    for (;;) {
        uint64_t cursor = cursor_.load();
        int begin = 0;
        do {
            // A failed exchange reloads cursor, so generation and range are checked again before
            // each retry.
            if (static_cast<uint32_t>(cursor >> 32) != job.generation) return;
            begin = static_cast<int>(cursor & 0xffffffffu);
            if (begin >= job.count) return;
        } while (!cursor_.compare_exchange_weak(cursor, cursor + static_cast<uint64_t>(job.chunk)));
        const int end = std::min(begin + job.chunk, job.count);
        try {
            (*job.body)(begin, end);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
        // A range that threw counts too, or run() would wait forever. Notifying under the mutex
        // keeps the signal from falling between run()'s check and its sleep.
        if (done_.fetch_add(end - begin) + (end - begin) == job.count) {
            std::lock_guard lock(mutex_);
            finished_.notify_all();
        }
    }
}

}  // namespace quorvex::core
