// Input and output of one video export run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/export/export_item.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/raw/bad_pixel_correction_params.h"
#include "core/raw/raw_post_processor.h"

namespace quorvex::app {

struct VideoExportContext {
    ExportItem item;
    std::string finalVideoPath;  // UTF-8; its extension picks the container
    std::string outDir;          // the disk checks query this folder
    int64_t startFrame = 0;
    uint64_t frameCount = 0;     // source frames in the range
    uint64_t plannedFrames = 0;  // output frames the manager planned; 0: none
    int32_t outputWidth = 0;     // a size the caller imposes; 0: none
    int32_t outputHeight = 0;
    std::shared_ptr<quorvex::core::RawPostProcessor> rawPostProcessor;
    quorvex::core::BadPixelCorrectionParams badPixel;
    const std::atomic<bool>* cancel = nullptr;
    const std::atomic<bool>* paused = nullptr;
    std::mutex* pauseMutex = nullptr;
    std::condition_variable* pauseCv = nullptr;
};

struct VideoExportResult {
    uint64_t decodedFrames = 0;   // frames handed to the encoder
    uint64_t expectedFrames = 0;  // output frames the run intends to write
    quorvex::core::FFmpegEncoder::Settings settings;
    bool settingsApplied = false;
    bool cancelled = false;
    bool failed = false;
    std::string error;
    std::string outputPath;
    uint64_t outputBytes = 0;
};

}  // namespace quorvex::app
