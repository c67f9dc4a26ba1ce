// The editable form of an export job used by the render-settings dialog, in the format-matrix
// vocabulary, with its conversions to and from ExportItem; and the short labels of a job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/export/export_item.h"
#include "app/export/format_matrix.h"
#include "core/file/file_instance.h"

namespace quorvex::app {

struct RenderTaskDraft {
    std::string clipId;
    std::string filePath;
    std::string fileName;
    int64_t importedAt = 0;
    int32_t sourceImportIndex = 0;
    MyPoint range;
    bool rangeInitialized = false;
    UIParams uiParams;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int64_t frameCount = 0;
    float fps = 0.0f;  // source frame rate
    std::string outputDir;
    std::string outputName;
    bool useOutputName = false;
    FormatType format = FormatType::H264;
    ContainerType container = ContainerType::Mp4;
    ProfileType profile = ProfileType::H264High;
    int32_t quality = 2;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;

    ExportItem toExportItem() const;
    static RenderTaskDraft fromExportItem(const ExportItem& item);
};

RenderTaskDraft BuildDraftFromInstance(const quorvex::core::FileInstance& instance,
                                       const std::string& outputDir, FormatType format);
std::vector<RenderTaskDraft> BuildDraftsFromInstances(
    const std::vector<const quorvex::core::FileInstance*>& instances, const std::string& outputDir,
    FormatType format);

struct ExportTaskDisplayInfo {
    std::string fileName;
    std::string formatLabel;
    std::string containerLabel;
    int32_t fps = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rangeStart = -1;
    int32_t rangeEnd = -1;
    std::string status;

    static ExportTaskDisplayInfo fromExportItem(const ExportItem& item);
};

}  // namespace quorvex::app
