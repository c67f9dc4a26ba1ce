// The three exporters the export manager dispatches to, as callables with the run signature, so
// that a run can be driven by other exporters (tests) without touching the manager's logic.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "app/dng/dng_exporter.h"
#include "app/export/exporter_run_contract.h"
#include "app/manager/qvxc_exporter.h"
#include "app/video/video_export_context.h"

namespace quorvex::app {

template <typename Context, typename Result>
using ExporterRun = std::function<Result(
    const Context& context, int fileIndex, const FileProgressCallback& fileProgress,
    const OverallProgressCallback& overallProgress, uint64_t doneFramesBefore,
    uint64_t totalAllFrames, std::chrono::steady_clock::time_point exportStart)>;

struct ExporterSet {
    ExporterRun<VideoExportContext, VideoExportResult> video;
    ExporterRun<DngExportContext, DngExportResult> dng;
    ExporterRun<QvxcExportContext, QvxcExportResult> qvxc;

    // VideoExporter (one QObject per job), DngExporter and QvxcExporter.
    static ExporterSet Default();
};

}  // namespace quorvex::app
