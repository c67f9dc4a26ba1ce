/*
 * Renames a file within its own folder to a name built from prefix, local time and suffix, without
 * overwriting an existing file. The stamp is taken once, and a counter separates files moved
 * within the same second.
 */
#include "core/settings/move_aside.h"

#include <system_error>

#include "core/settings/rename_no_replace.h"

namespace quorvex::core {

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
        // The first try has no counter; later ones add _1 up to _999.
        const std::string name =
            prefix + stamp + (attempt == 0 ? std::string() : "_" + std::to_string(attempt)) + suffix;
        const auto target = folder / name;
        error.clear();
        if (RenameNoReplace(source, target, error)) return target;
        // Another name helps only against a collision; other errors end the loop and are thrown.
        if (error != std::errc::file_exists) break;
    }
    throw std::filesystem::filesystem_error("cannot move file aside", source, error);
}

}  // namespace quorvex::core
