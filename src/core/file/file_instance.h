// One entry of the clip library: an imported clip and everything remembered about it between
// runs. A plain value, used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/decoder/source_type.h"
#include "core/settings/my_point.h"
#include "core/settings/ui_params.h"

namespace quorvex::core {

struct FileInstance {
    std::string sourceType = "qvxc";  // "qvxc", "dng" or "dng_sequence"
    std::string filePath;             // canonical at import time
    std::string fileName;             // last component of filePath
    std::string clipId;               // lower-case UUID text without braces
    uint64_t importedAt = 0;          // seconds since the Unix epoch
    int32_t sourceImportIndex = 0;    // earlier entries with the same path when this was added
    int32_t frameCount = 0;           // learnt from the decoder
    float recordedFps = 0.0f;         // learnt from the decoder
    int32_t currentFrame = 0;
    MyPoint range;                    // inclusive
    bool rangeInitialized = false;
    UIParams uiParams;
    bool uiParamsInitialized = false;  // while false, the first open may take WB and tint from the header
    bool isPlaying = false;
    uint64_t lastOpened = 0;  // seconds since the Unix epoch
    bool wbTintInitializedFromHeader = false;

    // Members come out in ascending byte order of their names. nISO is not written.
    nlohmann::json toJson() const;
    // Raises the JSON library's error for a value that is not an object or a member of the wrong
    // kind. A missing "sourceType" reads as empty (the library loader fills it in); a null float
    // (the writer's form of a non-finite value) reads as that field's default.
    static FileInstance fromJson(const nlohmann::json& j);

    // The form in which the library compares and stores paths: canonical when something exists
    // there, else absolute without resolving anything. Raises std::filesystem::filesystem_error
    // for failures other than not-found.
    static std::string canonicalPath(const std::string& path);

    bool operator==(const FileInstance&) const = default;
};

// The stored name of a source type: "qvxc", "dng", "dng_sequence", else "unsupported".
const char* FileSourceTypeName(SourceType type);

// True exactly for "qvxc", "dng" and "dng_sequence" (case-sensitive).
bool IsKnownFileSourceType(const std::string& name);

}  // namespace quorvex::core
