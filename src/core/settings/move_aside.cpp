#include "core/settings/move_aside.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace quorvex::core {

namespace {

// Renames without replacing: a hard link fails on an existing name, where rename would not.
// Folders that cannot hold hard links fall back to a checked rename.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) != 0) {
            error.assign(errno, std::generic_category());
            ::unlink(to.c_str());
            return false;
        }
        return true;
    }
    const int linkError = errno;
    if (linkError == EEXIST) {
        error.assign(EEXIST, std::generic_category());
        return false;
    }
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EXDEV && linkError != EMLINK) {
        error.assign(linkError, std::generic_category());
        return false;
    }
    std::error_code statusError;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, statusError))) {
        error.assign(EEXIST, std::generic_category());
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    return true;
}

}  // namespace

std::string LocalTimeStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y%m%d_%H%M%S", &local);
    return text;
}

std::filesystem::path MoveFileAside(const std::filesystem::path& source, const std::string& prefix,
                                    const std::string& suffix) {
    const std::string stamp = LocalTimeStamp(std::time(nullptr));
    const auto folder = source.parent_path();
    std::error_code error;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name =
            prefix + stamp + (attempt == 0 ? std::string() : "_" + std::to_string(attempt)) + suffix;
        const auto target = folder / name;
        error.clear();
        if (renameNoReplace(source, target, error)) return target;
        if (error != std::errc::file_exists) break;
    }
    throw std::filesystem::filesystem_error("cannot move file aside", source, error);
}

}  // namespace quorvex::core
