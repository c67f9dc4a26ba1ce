// What the video exporter's progress point and finishing wait share with its run: the job, the
// callbacks, the counters and the watch times (moved forward by pauses).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/export/disk_space_guard.h"
#include "app/export/exporter_run_contract.h"
#include "app/video/video_export_context.h"

namespace quorvex::core {
class EncoderWorker;
}

namespace quorvex::app {

class VideoRenderStage;

struct VideoExportWatch {
    using Clock = std::chrono::steady_clock;

    const VideoExportContext* context = nullptr;
    VideoExportResult* result = nullptr;
    const FileProgressCallback* fileProgress = nullptr;
    const OverallProgressCallback* overallProgress = nullptr;
    int fileIndex = 0;
    uint64_t doneFramesBefore = 0;
    uint64_t totalAllFrames = 0;
    Clock::time_point exportStart;
    Clock::time_point fileStart;

    uint64_t total = 0;  // output frames M
    uint64_t decoded = 0;
    const VideoRenderStage* stage = nullptr;
    bool errorRecorded = false;

    Clock::time_point lastProgressTime;
    int64_t lastWritten = -1;
    Clock::time_point lastWriteTime;
    int filePercent = 0;
    int runPercent = 0;
    RuntimeDiskCheckState diskState;
    uint64_t diskNeed = 0;  // projected file bytes + 1 GiB
    std::string partialPath;  // the file being written, until it gets the result's outputPath

    uint64_t pushed() const;
    // An encoder failure's text as the job's error: a full disk when the FFmpeg result's errno
    // says so, never by the words.
    std::string encoderFailure(const std::string& text, int averror) const;
    void fail(const std::string& text) {
        result->failed = true;
        result->error = text;
        errorRecorded = true;
    }
};

}  // namespace quorvex::app
