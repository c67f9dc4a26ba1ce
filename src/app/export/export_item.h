// One export job: which clip, which frame range, with which image settings, into which format,
// size and folder. A plain value type; the format is a row number into kExportFormats.
#pragma once

#include <QMetaType>
#include <cstdint>
#include <string>

#include "core/settings/my_point.h"
#include "core/settings/ui_params.h"

struct ExportItem {
    std::string filePath;
    std::string fileName;
    MyPoint range;  // inclusive; end below start: no range set
    UIParams uiParams;
    std::string outputDir;
    std::string id;  // queue identifier, a UUID text without braces
    int32_t formatIndex = 0;
    int32_t bitrate = 0;   // bit/s; below 1 automatic
    int32_t quality = -1;  // -1 automatic, 0 Very High, 1 High, 2 Medium, 3 Small File
    std::string profile;   // "high", "main", "baseline", "main10"; empty: the encoder's default
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int64_t frameCount = 0;
    bool rangeInitialized = false;
    int64_t importedAt = 0;
    int32_t sourceImportIndex = 0;
    float recordedFps = 0.0f;
    uint64_t plannedFrames = 0;
    std::string outputName;
    bool useOutputName = false;
    std::string containerExt;  // with its dot; empty: the format row's extension
    // The output rate as asked, where a float cannot hold it (a rate typed on the command line:
    // 23.976023976 stands for 24000/1001); 0: none. It counts only while the float rate of
    // uiParams is this rate as a float, so a job whose rate changed since is encoded at its own.
    double preciseFps = 0.0;

    bool hasRange() const { return range.end >= range.start; }
    // The frame rate of the output: UIParams' rule.
    float outputFps() const { return uiParams.getActualFPS(); }
    // The frame rate the encoder is given: preciseFps while outputFps() stands for it.
    double encoderFps() const {
        const float rate = outputFps();
        return preciseFps > 0.0 && static_cast<float>(preciseFps) == rate ? preciseFps : rate;
    }
    // The frame rate of the source: the recorded rate when there is one, else the output rate.
    float sourceFps() const { return recordedFps > 0.001f ? recordedFps : outputFps(); }
    // Only a factor above 1.0001 counts as sped up.
    float speedFactor() const { return uiParams.playbackSpeedFactor; }
};

Q_DECLARE_METATYPE(ExportItem)
