/*
 * Builds the format table when the program starts and hands out pointers into it, which stay valid
 * until it ends. The lookup goes by position and never reads the id.
 */
#include "app/export/export_format.h"

namespace quorvex::app::ui {

namespace {
// The texts are taken as UTF-8, and each row gets a defaultBitrate of 0.
ExportFormat row(int32_t id, const char* name, bool available, bool isVideo, const char* extension,
                 int32_t codec, ExportFormat::TargetType target, const char* profileKey,
                 const char* description = "") {
    ExportFormat f;
    f.id = id;
    f.displayName = QString::fromUtf8(name);
    f.description = QString::fromUtf8(description);
    f.available = available;
    f.isVideo = isVideo;
    f.extension = QString::fromUtf8(extension);
    f.codec = codec;
    f.target = target;
    f.defaultBitrate = 0;
    f.profileKey = QString::fromUtf8(profileKey);
    return f;
}
}  // namespace

// The position of a row must equal its id, so a new row goes at the end with the next number and
// kExportFormatCount goes up with it; a count larger than the rows would fill the rest with
// default entries, which read as DNG folders. Rows with codec 3 are told apart by profileKey.
const std::array<ExportFormat, kExportFormatCount> kExportFormats = {
    row(0, "DNG Sequence", true, false, "", 0, ExportFormat::DngFolder, ""),
    row(1, "H.264 (MP4)", true, true, ".mp4", 1, ExportFormat::VideoFile, "quality"),
    row(2, "H.265 (MP4)", true, true, ".mp4", 2, ExportFormat::VideoFile, "quality"),
    row(3, "ProRes 422 HQ (MOV)", true, true, ".mov", 3, ExportFormat::VideoFile, "hq"),
    row(4, "ProRes 422 LT (MOV)", true, true, ".mov", 3, ExportFormat::VideoFile, "lt"),
    row(5, "Standard DNG Sequence", false, false, "", 0, ExportFormat::DngFolder, ""),
    row(6, "QVXC Clip", true, false, ".qvxc", 0, ExportFormat::QvxcFile, "",
        "Trim the selected frame range into a new QVXC file"),
    row(7, "ProRes 422 Proxy (MOV)", true, true, ".mov", 3, ExportFormat::VideoFile, "proxy"),
    row(8, "ProRes 422 (MOV)", true, true, ".mov", 3, ExportFormat::VideoFile, "standard"),
    row(9, "ProRes 4444 (MOV)", true, true, ".mov", 3, ExportFormat::VideoFile, "4444"),
    row(10, "ProRes 4444 XQ (MOV)", true, true, ".mov", 3, ExportFormat::VideoFile, "4444xq"),
    row(11, "H.264 (MOV)", true, true, ".mov", 1, ExportFormat::VideoFile, "quality"),
    row(12, "H.265 (MOV)", true, true, ".mov", 2, ExportFormat::VideoFile, "quality"),
};

// An unavailable row such as 5 is returned as well, so the caller has to check available itself.
const ExportFormat* FindExportFormat(int32_t formatIndex) {
    if (formatIndex < 0 || formatIndex >= kExportFormatCount) return nullptr;
    return &kExportFormats[static_cast<size_t>(formatIndex)];
}

}  // namespace quorvex::app::ui
