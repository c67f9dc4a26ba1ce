/*
 * Holds the shared rules by which a run weighs its jobs, waits through a pause, settles a cancel
 * against a finished output and treats disk-full errors. The functions keep no state of their own:
 * they read the flags, context and text handed to them.
 */
#include "app/export/exporter_run_contract.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/export/export_format.h"
#include "core/utils/logger.h"

namespace quorvex::app {

uint64_t PlannedFrameWeight(const ExportItem& item) {
    if (item.plannedFrames != 0) return item.plannedFrames;
    if (item.range.end < item.range.start) return 1;
    // Widened before subtracting, so extreme bounds do not overflow a narrower type; +1 because
    // the end is inclusive, so 10..19 gives 10.
    const uint64_t count = static_cast<uint64_t>(static_cast<int64_t>(item.range.end) -
                                                 static_cast<int64_t>(item.range.start) + 1);
    const ui::ExportFormat* format = ui::FindExportFormat(item.formatIndex);
    if (format == nullptr || !format->isVideo) return count;
    double speed = item.uiParams.playbackSpeedFactor;
    if (!(speed >= 1.0)) speed = 1.0;  // NaN too
    speed = std::min(speed, 16.0);
    // Ten frames at speed 4 give 2.5, rounded up to 3; at speed 32, clamped to 16, they give 1.
    const auto weight = static_cast<uint64_t>(std::ceil(static_cast<double>(count) / speed));
    return weight == 0 ? 1 : weight;
}

PauseWaitOutcome WaitWhilePaused(const std::atomic<bool>* cancel, const std::atomic<bool>* paused,
                                 std::mutex* pauseMutex, std::condition_variable* pauseCv) {
    // Checked again after each wait, since a new pause may be set once the lock is released. A
    // cancel ends the wait even while the pause flag stays set.
    while (IsFlagSet(paused) && !IsFlagSet(cancel)) {
        if (pauseMutex == nullptr || pauseCv == nullptr) return PauseWaitOutcome::Unavailable;
        std::unique_lock<std::mutex> lock(*pauseMutex);
        pauseCv->wait(lock, [&] { return !IsFlagSet(paused) || IsFlagSet(cancel); });
    }
    return IsFlagSet(cancel) ? PauseWaitOutcome::Cancelled : PauseWaitOutcome::Continue;
}

bool CommitWholeOutput(const ExporterContextCommon& context) {
    if (context.runCancel != nullptr) return context.runCancel->outputWhole();
    return !IsFlagSet(context.cancel);
}

bool CancelledBeforeStep(const ExporterContextCommon& context, const char* exporter, const char* step) {
    if (!IsFlagSet(context.cancel)) return false;
    LogBuilder(Logger::Info) << exporter << ": cancelled during set-up, before " << step;
    return true;
}

bool HasFatalDiskMarker(const std::string& error) {
    return error.find("[FATAL_DISK]") != std::string::npos;
}

std::string FatalDiskDisplayText(const std::string& error) {
    if (!HasFatalDiskMarker(error)) return error;
    // Removing the bare marker first would leave its blank behind. "[FATAL_DISK] Disk full. Need 5
    // GB" becomes "Disk full."
    std::string text = error;
    // With its blank first, then any left without one.
    for (const std::string_view marker : {std::string_view(kFatalDiskMarker), std::string_view("[FATAL_DISK]")}) {
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
            text.erase(at, marker.size());
    }
    if (const auto need = text.find(" Need"); need != std::string::npos) text.erase(need);
    return text;
}

}  // namespace quorvex::app
