// One export job as a CinemaDNG sequence: every frame of the range decoded on the calling thread,
// RAW- and bad-pixel-corrected, optionally given an embedded preview, and written by its own
// writer thread (at most four at once) as "<stem>_<frame>.DNG" in the job's folder; a complete
// job ends with "manifest.txt". Each file gets its name only once it is complete, flushed and
// checked. Frames written before a failure or cancel stay; a failed frame's temporary file is
// removed by its writer task.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/export/export_item.h"
#include "app/export/exporter_run_contract.h"
#include "core/raw/bad_pixel_correction_params.h"
#include "core/raw/raw_post_processor.h"

namespace quorvex::app {

struct DngExportContext : ExporterContextCommon {
    std::string outputDir;   // exists before run (UTF-8)
    uint64_t sourceFrameCount = 0;  // for the manager's estimates
    uint64_t sourceBytes = 0;       // for the manager's estimates
    bool standardDng = false;       // set by the manager
    std::shared_ptr<quorvex::core::RawPostProcessor> rawPostProcessor;  // empty: no RAW correction
    quorvex::core::BadPixelCorrectionParams badPixel;
};

struct DngExportResult {
    uint64_t framesWritten = 0;
    uint64_t expectedFrames = 0;
    bool cancelled = false;
    bool failed = false;
    std::string error;
};

class DngExporter {
public:
    // Runs on the export worker thread. Failures come back in the result; a writer thread that
    // cannot be started throws (after the started ones are waited for).
    DngExportResult run(const DngExportContext& context, int fileIndex,
                        const FileProgressCallback& fileProgress,
                        const OverallProgressCallback& overallProgress, uint64_t doneFramesBefore,
                        uint64_t totalAllFrames, std::chrono::steady_clock::time_point exportStart);

    // The in-flight limit for a machine reporting this many hardware threads: 1..4.
    static unsigned InFlightLimit(unsigned hardwareThreads);
};

}  // namespace quorvex::app
