// What the export manager and its three exporters (CinemaDNG, video, trimmed clip) agree on: the
// progress callbacks and their values, the planned frame weight of a job, the pause wait between
// frames, the cancel between set-up steps, the moment an output is whole, and the full-disk marker
// that cancels the rest of a run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "app/export/export_item.h"
#include "app/export/run_cancel.h"

namespace quorvex::app {

// percent 0..100; label "<done>/<total>"; elapsed whole seconds since the job's start; remaining
// whole seconds, or one of the two values below.
using FileProgressCallback =
    std::function<void(int percent, const std::string& label, int elapsedSec, int remainSec)>;
// percent of the whole run; fileIndex as passed to the exporter; times as above, measured from
// the run's start.
using OverallProgressCallback =
    std::function<void(int percent, int fileIndex, int elapsedSec, int remainSec)>;

inline constexpr int kRemainingUnknown = -1;     // nothing done yet
inline constexpr int kRemainingFinalizing = -2;  // the exporter is closing its output

// The fields every exporter's context carries: the job (range as clamped by the manager), its
// first source frame and frame count, and the manager's cancel and pause controls.
struct ExporterContextCommon {
    ExportItem item;
    int64_t startFrame = 0;
    uint64_t frameCount = 0;
    const std::atomic<bool>* cancel = nullptr;  // null counts as clear
    const std::atomic<bool>* paused = nullptr;
    std::mutex* pauseMutex = nullptr;
    std::condition_variable* pauseCv = nullptr;
    // The run's cancel, told when the output is whole (CommitWholeOutput); null: the flag alone.
    RunCancel* runCancel = nullptr;
};

// The exporter's output is whole: true when it goes on to finish and name it, which a later
// cancel no longer undoes; false when the cancel came first (the job is cancelled).
bool CommitWholeOutput(const ExporterContextCommon& context);

// Between two set-up steps of a job (the clip opened, the GL context made, the encoder opened,
// the development set up, the first frame decoded, ...): true when the run is cancelled, and the
// log says which step the job stops before. A cancel during set-up then stops the job within
// one step, not after all of them. exporter names the caller in the log ("DngExporter").
bool CancelledBeforeStep(const ExporterContextCommon& context, const char* exporter, const char* step);

// An exporter puts this at the start of its error text when the volume ran full.
inline constexpr const char* kFatalDiskMarker = "[FATAL_DISK] ";

// The unit of a run's overall progress: the planned frames when set; else the inclusive range
// length (1 without a range), divided for video rows by the speed clamped to 1..16, rounded up.
uint64_t PlannedFrameWeight(const ExportItem& item);

// A null flag counts as clear.
inline bool IsFlagSet(const std::atomic<bool>* flag) {
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

enum class PauseWaitOutcome { Continue, Cancelled, Unavailable };

// Blocks while the pause flag is set and the cancel flag clear; the manager notifies all waiters
// under pauseMutex when it resumes or cancels. Unavailable when a pause is asked for but the lock
// or the condition is missing. Cancelled when the cancel flag is set on return.
PauseWaitOutcome WaitWhilePaused(const std::atomic<bool>* cancel, const std::atomic<bool>* paused,
                                 std::mutex* pauseMutex, std::condition_variable* pauseCv);

// Whether a DNG or video error text carries the full-disk marker anywhere.
bool HasFatalDiskMarker(const std::string& error);
// The text shown to the user for a marked error: the marker removed wherever it stands (it is
// internal), cut before the first " Need". Unmarked texts come back unchanged.
std::string FatalDiskDisplayText(const std::string& error);

}  // namespace quorvex::app
