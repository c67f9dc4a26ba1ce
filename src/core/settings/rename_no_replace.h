// Giving a file a new name in the same folder without ever replacing what is there: the rename
// fails when the new name exists (as a file, a folder or a link).
#pragma once

#include <filesystem>
#include <system_error>

namespace quorvex::core {

// True when from now has the name to. On failure error is set (file_exists when to is taken)
// and nothing was renamed. Uses an atomic no-replace rename where the file system has one; else
// a hard link and the removal of the old name; on folders that hold no hard links, a checked
// rename.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error);

}  // namespace quorvex::core
