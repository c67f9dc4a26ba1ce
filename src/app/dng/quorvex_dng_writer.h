// One frame of a clip as one CinemaDNG file: levels, Bayer phase, crop, noise profile, white
// balance, camera profile, EXIF and XMP, an optional embedded JPEG preview and the raw image in
// lossless-JPEG tiles. The file is created exclusively (mode 0666 less the umask), forced to disk,
// and removed again when anything fails. Never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/interfaces/cinemadng_header.h"

namespace quorvex::app {

struct DngWriteRequest {
    const CINEMADNG_HEADER* header = nullptr;  // must not be null
    uint16_t blackLevelOverride = 0;           // 0: the header's black level
    const uint16_t* raw = nullptr;             // width x height samples, no row padding
    size_t sampleCount = 0;
    bool compress = true;                      // lossless-JPEG tiles; false: uncompressed
    const uint8_t* preview = nullptr;          // 8-bit RGB, null for none
    size_t previewBytes = 0;
    uint32_t previewWidth = 0;                 // either size 0: no preview
    uint32_t previewHeight = 0;
    size_t previewStride = 0;                  // 0: width x 3
    int32_t previewQuality = 7;                // 1..12 (clamped)
};

struct DngWriteStatus {
    bool ok = false;         // the file is complete and on disk
    int32_t sdkErrorCode = 0;  // writer error code (100000 and up) when one ended the write
    int systemError = 0;       // errno when a system call ended the write (create, write, flush)
    std::string error;
};

class QuorvexDngWriter {
public:
    // path must not name an existing file (nor a link). Callable from several threads at once.
    static DngWriteStatus Write(const DngWriteRequest& request, const std::string& path);
};

// Prepares the process-wide metadata layer once, before any writer thread runs. Never throws.
void PreInitializeDngXmp();

// Serialises the metadata synchronisation of concurrent writers.
extern std::mutex g_xmpMetadataMutex;

}  // namespace quorvex::app
