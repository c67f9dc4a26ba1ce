// State of one export run and of the job it is working on, shared by the run loop and the
// dispatch (both members of ExportManager, on its worker thread).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/export/export_item.h"
#include "app/export/output_naming.h"
#include "app/export/run_cancel.h"

namespace quorvex::app {

struct ExportRunState {
    std::shared_ptr<RunCancel> cancel;  // this run's cancel (the exporters get it)
    std::vector<ExportItem> runItems;
    uint64_t totalAllFrames = 0;
    uint64_t doneFrames = 0;
    std::chrono::steady_clock::time_point exportStart;
    // The current job's start (after a pause waited out before it) and the run's paused time by
    // then: the job's own time is what passed since, less the pauses that came meanwhile.
    std::chrono::steady_clock::time_point jobStart;
    std::chrono::steady_clock::duration pausedBeforeJob{};
    std::unordered_map<std::string, std::string> probeCache;
    int32_t fileIndex = 0;
};

struct PreparedExportJob {
    ExportItem item;  // range clamped
    uint64_t sourceBytes = 0;
    bool rawCorrection = false;
    OutputPaths paths;
    uint64_t count = 0;
    uint64_t sourceFrames = 0;
};

}  // namespace quorvex::app
