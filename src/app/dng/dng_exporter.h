// One export job as a CinemaDNG sequence: every frame of the range decoded on the calling thread,
// RAW- and bad-pixel-corrected, optionally given an embedded preview, and written by its own
// writer thread (at most four at once) as "<stem>_<frame>.DNG"; a complete job ends with
// "manifest.txt". Each file gets its name only once it is complete, flushed and checked. The
// sequence is built in a folder of its own beside the job's folder name, made exclusively, and
// that folder gets the name (or, when another run or the user holds it, the next free "_g<n>"
// one) only when every frame and the manifest are in it. A failed or cancelled job removes its
// folder, except a whole sequence whose folder could not take its name: that stays under its
// temporary name, and the job's error says where. A killed job leaves only the temporary
// folder, never a final name short of frames.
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
    std::string outputDir;   // the sequence's folder name (UTF-8); made by run, under its parent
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
    std::string outputDir;  // the folder the whole sequence was given; empty unless complete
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
