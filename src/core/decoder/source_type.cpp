/*
 * Classifies a path as a clip or as unsupported from the file system and the lower-cased
 * extension; the yes/no support test reuses that answer.
 */
#include "core/decoder/source_type.h"

#include <filesystem>
#include <system_error>

namespace quorvex::core {

namespace {

bool hasQvxcExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // Lower-cases A to Z by hand, so the locale has no say and other bytes pass unchanged: ".QvXc"
    // becomes ".qvxc".
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == ".qvxc";
}

}  // namespace

SourceType ClassifySourcePath(const std::string& path) {
    if (path.empty()) return SourceType::Unsupported;
    try {
        std::error_code error;
        // This overload reports a failure through error instead of throwing. It follows symbolic
        // links, so a link to a regular file counts.
        const auto status = std::filesystem::status(path, error);
        if (error || !std::filesystem::is_regular_file(status)) return SourceType::Unsupported;
        return hasQvxcExtension(path) ? SourceType::Qvxc : SourceType::Unsupported;
    } catch (...) {
        return SourceType::Unsupported;  // path conversion or allocation failures
    }
}

bool IsSupportedSourcePath(const std::string& path) {
    return ClassifySourcePath(path) != SourceType::Unsupported;
}

bool IsDngSource(SourceType type) {
    return type == SourceType::Dng || type == SourceType::DngSequence;
}

}  // namespace quorvex::core
