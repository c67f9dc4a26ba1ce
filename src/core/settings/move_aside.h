// Moving a file that cannot be read out of the way, so that nothing overwrites it: it is renamed
// to "<prefix><local time %Y%m%d_%H%M%S><suffix>" in the same folder ("_1", "_2", ... are added
// to the time when that name is taken). An existing file is never replaced.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace quorvex::core {

// The local time text used in the names.
std::string LocalTimeStamp(std::time_t when);

// Returns the new path; raises std::filesystem::filesystem_error when the move fails.
std::filesystem::path MoveFileAside(const std::filesystem::path& source, const std::string& prefix,
                                    const std::string& suffix);

}  // namespace quorvex::core
