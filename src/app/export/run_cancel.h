// One export run's cancel, and the moment the output in hand became whole. Until its output is
// whole an exporter stops at a cancel and leaves nothing; once it is whole (every frame written
// under its temporary name, or handed to an encoder that is closing) it is finished and named
// whatever comes, and a cancel stops only the jobs after it. The two meet under one lock, so
// whoever cancels learns exactly whether the output in hand will still be finished.
#pragma once

#include <atomic>
#include <mutex>

namespace quorvex::app {

class RunCancel {
public:
    // The flag the exporters read between frames; set once, never cleared.
    const std::atomic<bool>* flag() const { return &flag_; }
    bool isSet() const { return flag_.load(std::memory_order_acquire); }

    // Any thread. Sets the flag. The job whose output was whole by then (it is still finished and
    // named; a job that ended whole stays told until the next job starts), or -1.
    int cancel();
    // The run's worker: job fileIndex starts, with nothing whole yet. False when the run is
    // cancelled: the job must not start.
    bool startJob(int fileIndex);
    // The exporter: its output is whole. True: it finishes and names it, and a later cancel does
    // not undo it. False: the cancel came first, and the exporter stops.
    bool outputWhole();

private:
    std::mutex mutex_;
    std::atomic<bool> flag_{false};  // written under mutex_, read anywhere
    int job_ = -1;                   // guarded by mutex_
    int wholeJob_ = -1;              // guarded by mutex_
};

}  // namespace quorvex::app
