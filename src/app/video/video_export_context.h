// Input and output of one video export run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/export/export_item.h"
#include "app/export/exporter_run_contract.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/raw/bad_pixel_correction_params.h"
#include "core/raw/raw_post_processor.h"

namespace quorvex::app {

struct VideoExportContext : ExporterContextCommon {
    std::string finalVideoPath;  // UTF-8; its extension picks the container
    std::string outDir;          // the disk checks query this folder
    uint64_t plannedFrames = 0;  // output frames the manager planned; 0: none
    int32_t outputWidth = 0;     // a size the caller imposes; 0: none
    int32_t outputHeight = 0;
    std::shared_ptr<quorvex::core::RawPostProcessor> rawPostProcessor;
    quorvex::core::BadPixelCorrectionParams badPixel;
};

struct VideoExportResult {
    uint64_t decodedFrames = 0;   // frames handed to the encoder
    uint64_t expectedFrames = 0;  // output frames the run intends to write
    quorvex::core::FFmpegEncoder::Settings settings;
    bool settingsApplied = false;
    bool cancelled = false;
    bool failed = false;
    std::string error;
    std::string outputPath;     // the file the run was asked for: the context's finalVideoPath
    std::string publishedPath;  // the name the whole file was given (outputPath, or the next free
                                // "_g<n>" name when that was taken meanwhile); empty unless complete
    uint64_t outputBytes = 0;
};

}  // namespace quorvex::app
