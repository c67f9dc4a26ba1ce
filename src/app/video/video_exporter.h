// One video export job: the clip decoded frame by frame (sped up or reversed by the job's
// frame plan), RAW-corrected on the CPU when asked, developed and scaled by a private GL ISP,
// read back into an encoder worker that writes H.264, H.265 or ProRes. Checks the disk before
// and while writing, reports progress measured on the writer's side, gives up when nothing is
// written for 90 s. The file is written under a temporary name and gets its final name only when
// complete; an incomplete one is deleted. One object per job, on the export thread.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/export/exporter_run_contract.h"
#include "app/video/video_export_context.h"

namespace quorvex::core {
class EncoderWorker;
}

namespace quorvex::app {

struct VideoExportWatch;

class VideoExporter : public QObject {
    Q_OBJECT

public:
    explicit VideoExporter(QObject* parent = nullptr);
    // Drains and closes a worker that is still there.
    ~VideoExporter() override;

    VideoExportResult run(const VideoExportContext& context, int fileIndex,
                          const FileProgressCallback& fileProgress,
                          const OverallProgressCallback& overallProgress, uint64_t doneFramesBefore,
                          uint64_t totalAllFrames, std::chrono::steady_clock::time_point exportStart);

    void resetActualFpsSampling();
    // Measured write rate in frames/s; resampled at most every 2 s unless forced. now is the
    // moment the count was taken.
    double sampleActualFps(uint64_t frames, bool force,
                           std::chrono::steady_clock::time_point now =
                               std::chrono::steady_clock::now());
    // A pause that lasted pausedFor has ended: it counts neither as the file's or the run's time,
    // nor as time without progress or writing, nor in the write rate.
    void leavePauseOut(VideoExportWatch& watch, std::chrono::steady_clock::duration pausedFor);

private:
    // After output frame n: progress, the no-write watchdog, the runtime disk check. False when
    // the run failed here.
    bool progressPoint(VideoExportWatch& watch, uint64_t n);
    // After the render loop: waits for the encoder to drain while watching the writer.
    void finishingWait(VideoExportWatch& watch);

    std::unique_ptr<quorvex::core::EncoderWorker> worker;
    // Start of the write rate's current sample; none before the first.
    std::optional<std::chrono::steady_clock::time_point> fpsTimer;
    int64_t lastSampledFrames = -1;
    double actualFps = 0.0;
};

}  // namespace quorvex::app
