// Recognises a write that failed because the volume ran full, and words it for the user with the
// full-disk marker, so the export run stops the rest of its queue.
#pragma once

#include <filesystem>
#include <string>

namespace quorvex::app {

// ENOSPC or EDQUOT.
bool IsDiskFullErrno(int error);
// Whether a library's error text says the volume or the quota is full.
bool MentionsDiskFull(const std::string& text);
// kFatalDiskMarker + "Export stopped: the disk is full (available ...): <detail>". The space is
// read from dir's volume now; detail may be empty.
std::string BuildDiskFullError(const std::filesystem::path& dir, const std::string& detail);
// A disk guard's low-space text with the marker in front (unchanged when it has one).
std::string MarkDiskError(const std::string& text);

}  // namespace quorvex::app
