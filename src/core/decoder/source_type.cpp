#include "core/decoder/source_type.h"

#include <filesystem>
#include <system_error>

namespace quorvex::core {

namespace {

bool hasQvxcExtension(const std::string& path) {
    static constexpr char kExtension[] = ".qvxc";
    constexpr size_t n = sizeof(kExtension) - 1;
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart || path.size() - dot != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = path[dot + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kExtension[i]) return false;
    }
    return true;
}

}  // namespace

SourceType ClassifySourcePath(const std::string& path) {
    if (path.empty()) return SourceType::Unsupported;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return SourceType::Unsupported;
    return hasQvxcExtension(path) ? SourceType::Qvxc : SourceType::Unsupported;
}

bool IsSupportedSourcePath(const std::string& path) {
    return ClassifySourcePath(path) != SourceType::Unsupported;
}

bool IsDngSource(SourceType type) {
    return type == SourceType::Dng || type == SourceType::DngSequence;
}

}  // namespace quorvex::core
