// Names and paths of export outputs: the name derived from a job (cleaned of the marks earlier
// exports added, then tokens for range, rates, speed, DNG and correction, then a timestamp and a
// collision suffix), DNG frame file names, range labels and log tags. Stateless; any thread.
#pragma once

#include <QString>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/export/export_format.h"
#include "app/export/export_item.h"

namespace quorvex::app {

struct OutputPaths {
    std::string outDir;          // DNG: the new folder; files: the export root with a trailing "/"
    std::string target;          // what the export creates (folder or file)
    std::string finalVideoPath;  // the output file of video targets; empty otherwise
    std::string exportRoot;      // as passed in
    int32_t targetType = 0;      // ui::ExportFormat::TargetType of the job's row
    bool isVideo = false;
};

using TargetType = ui::ExportFormat::TargetType;

// The longest name of a file or folder that the file systems exports go to take, in bytes.
inline constexpr size_t kMaxFileNameBytes = NAME_MAX;
// What an export adds to its name: "_" and the timestamp, then room for a collision suffix up to
// "_g999"; a file's extension comes on top.
inline constexpr size_t kExportStampBytes = 17;
inline constexpr size_t kCollisionSuffixBytes = 5;

// text cut to at most maxBytes, never inside a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t maxBytes);

// The longest name preview (BuildExportNamePreview) an export of this kind can complete: the file
// system's limit less what the export adds (extension: the file's; ignored for a DNG folder).
size_t MaxExportNamePreviewBytes(TargetType target, const std::string& extension);
// Empty when the job's output name leaves room for what the export adds; else the user message,
// which says how long the name is and how long it may be.
std::string CheckExportNameLength(const ExportItem& item, bool withCorrection);

// The export name without timestamp and collision suffix.
std::string BuildExportNamePreview(const ExportItem& item, TargetType target, bool isVideo,
                                   bool withCorrection);
// The preview plus "_" and the local time "%y%m%d_%H%M%S" with milliseconds.
std::string BuildExportFolderName(const ExportItem& item, TargetType target, bool isVideo,
                                  bool withCorrection);
// Resolves where one export goes. A name whose existence cannot be tested is not taken as free;
// when no free name is left up to "_g999", a test fails or the name is too long for what the
// export adds (CheckExportNameLength), the result's target is empty and error (when given) says
// why.
OutputPaths BuildOutputPaths(const std::string& exportRoot, const ExportItem& item,
                             bool withCorrection, std::string* error = nullptr);
// "<stem>_<frame, at least 8 digits>.DNG"; a stem too long for the file system's limit is cut.
std::string BuildDngFrameFileName(const ExportItem& item, uint64_t frameNumber);
// "Frames a-b (n frames)"; empty when the job has no range.
QString BuildFrameRangeLabel(const ExportItem& item);
std::string BuildExportLogTag(const std::string& path);

// Internal rules, exposed for tests.
std::string FormatFpsNumber(float fps);
bool IsExportSpeedToken(const std::string& token);
// The first of name, name_g2 .. name_g999 (each followed by extension) that does not exist in
// joinedRoot; empty, with error set, when all are taken or one cannot be checked.
std::string ChooseFreeExportName(const std::string& joinedRoot, const std::string& name,
                                 const std::string& extension, std::string* error);
// Removes the tail an earlier export of this program appended to a name.
std::string NormalizeExportBaseName(const std::string& name);

}  // namespace quorvex::app
