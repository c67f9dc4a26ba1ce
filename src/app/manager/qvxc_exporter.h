// Trimmed clip export: a frame range of a ".qvxc" clip copied byte for byte into a new clip (the
// 4096-byte header area unchanged, then the range's compressed frames). Nothing is decoded. Can
// also write a comparison copy counted by the decoder, for checking the two counting methods. A
// clip gets its name only when complete, so a clip under that name always holds the whole range.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "app/export/export_item.h"
#include "app/export/exporter_run_contract.h"

namespace quorvex::app {

struct QvxcExportContext : ExporterContextCommon {
    std::string outputDir;      // disk checks query it
    std::string target;         // the ".qvxc" file to write
    uint64_t sourceFrameCount = 0;
    uint64_t sourceBytes = 0;
    int32_t countMode = 0;      // 0 default, 1 file-derived, 2 decoder, 3 both
};

struct QvxcExportResult {
    uint64_t framesWritten = 0;
    bool cancelled = false;
    bool failed = false;
    std::string error;
    // The name the whole clip was given: the target, or the next free "_g<n>" name when that was
    // taken meanwhile; empty unless complete.
    std::string publishedPath;
};

enum class QvxcFrameCountMode { Decoder = 0, FileDerived = 1 };

// What replaces the target's extension in the name of the comparison copy (countMode 3):
// "clip.qvxc" gives "clip.decoder.qvxc".
inline constexpr const char* kQvxcComparisonCopyExtension = ".decoder.qvxc";

// Progress of one copy; false stops it.
using QvxcCopyProgress = std::function<bool(uint64_t doneBytes, uint64_t totalBytes)>;

class QvxcExporter {
public:
    QvxcExportResult run(const QvxcExportContext& context, int fileIndex,
                         const FileProgressCallback& fileProgress,
                         const OverallProgressCallback& overallProgress, uint64_t doneFramesBefore,
                         uint64_t totalAllFrames,
                         std::chrono::steady_clock::time_point exportStart) const;
};

// Bytes of one frame: ceil(w / 28) x 64 x ceil(h / 4); 0 without a size.
uint64_t QvxcFrameSizeBytes(uint32_t width, uint32_t height);

// Writes one copy of the context's range under a temporary name beside its target and gives it
// the target's name once complete and flushed (or, when another run or the user took that name
// meanwhile, the next free "_g<n>" one), never replacing a file there; a failed or stopped copy
// leaves nothing, except a complete copy that could not be confirmed on disk or given its name: it
// stays under its temporary name, which error names. writeErrno is set to the errno of a failed
// open, read, write, flush or naming (0 otherwise); partialPath, when given, receives the
// temporary file's path before the
// copy starts; publishedPath, when given, the name the copy got; keptPath, when given, the
// temporary name a complete copy stays under.
bool trimQvxcWithMode(const QvxcExportContext& context, QvxcFrameCountMode mode,
                      uint64_t& frameSize, uint64_t& copiedFrames, std::string& error,
                      const QvxcCopyProgress& progress, int* writeErrno = nullptr,
                      std::string* partialPath = nullptr, std::string* publishedPath = nullptr,
                      std::string* keptPath = nullptr);
// Copies bytes from in to out through one buffer of up to 8 MiB. ioErrno as above.
bool copyRange(std::FILE* in, std::FILE* out, uint64_t bytes, uint64_t& copied,
               const QvxcCopyProgress& progress, int* ioErrno = nullptr);
// Deletes path when something is there; errors are ignored.
void RemovePartialQvxcOutput(const std::string& path);

}  // namespace quorvex::app
