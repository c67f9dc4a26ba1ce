// The export-format table: thirteen fixed rows addressed by id (the row order is not a display
// order). A job carries a row number; an invalid number means a DNG folder that is not video.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace quorvex::app::ui {

struct ExportFormat {
    enum TargetType : int32_t { DngFolder = 0, VideoFile = 1, QvxcFile = 2 };

    int32_t id = 0;
    QString displayName;
    QString description;
    bool available = false;
    bool isVideo = false;
    QString extension;
    int32_t codec = 0;  // 0 none, 1 H.264, 2 H.265, 3 ProRes (encoder codec type + 1)
    TargetType target = DngFolder;
    int64_t defaultBitrate = 0;
    QString profileKey;
};

inline constexpr int kExportFormatCount = 13;
inline constexpr int kExportFormatLegacyDng = 0;

extern const std::array<ExportFormat, kExportFormatCount> kExportFormats;

// The row of a valid index (0 <= index < 13); null otherwise.
const ExportFormat* FindExportFormat(int32_t formatIndex);

}  // namespace quorvex::app::ui
