#pragma once

#include <filesystem>
#include <string>

namespace quorvex::core::PathUtils {

// A file-system path with the same bytes as the UTF-8 text.
inline std::filesystem::path utf8ToPath(const std::string& text) {
    return std::filesystem::path(text);
}

}  // namespace quorvex::core::PathUtils
