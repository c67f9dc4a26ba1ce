// A fixed set of threads that share the rows of one frame-wide job with the calling thread: the
// RAW correction and the preview's binning run a frame's rows on them, since each row's result
// depends only on its own position.
//
// Threads: the owner creates and destroys the set (the destructor joins every thread); run() may
// be called from any thread, one call at a time (further callers wait their turn).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvex::core {

class RowWorkers {
public:
    // body(begin, end) handles the items begin .. end - 1.
    using Body = std::function<void(int begin, int end)>;

    // threads: helpers besides the caller (0 runs everything on the caller).
    explicit RowWorkers(int threads);
    ~RowWorkers();
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    // Runs body over [0, count) in ranges of about count / (4 x participants) items and returns
    // when every range is done. Helpers join while ranges are left; the caller takes ranges too,
    // so it never waits for a helper that has not started (on a busy machine one may start late).
    // The first exception a range throws is rethrown here.
    void run(int count, const Body& body);
    int helperCount() const { return static_cast<int>(threads_.size()); }

    // Helpers for the work of one frame on this machine: one per logical core beside the caller,
    // at most 15.
    static int defaultHelperCount();

private:
    struct Job {
        uint32_t generation = 0;
        const Body* body = nullptr;
        int count = 0;
        int chunk = 1;
    };
    void helperLoop();
    // Takes ranges of the job until none is left or another job has begun.
    void work(const Job& job);

    std::mutex runMutex_;  // one job at a time

    std::mutex mutex_;  // guards job_, stop_ and failure_
    std::condition_variable wake_;
    std::condition_variable finished_;
    Job job_;
    bool stop_ = false;
    std::exception_ptr failure_;
    // The job's generation (high half) and its first item not yet taken (low half): a helper
    // that wakes after its job ended cannot take items of the next one.
    std::atomic<uint64_t> cursor_{0};
    std::atomic<int> done_{0};  // items of the job finished

    std::vector<std::thread> threads_;
};

// body over [0, count) on the workers, or on the caller alone without them.
inline void runRows(RowWorkers* workers, int count, const RowWorkers::Body& body) {
    if (count <= 0) return;
    if (workers != nullptr) {
        workers->run(count, body);
    } else {
        body(0, count);
    }
}

}  // namespace quorvex::core
