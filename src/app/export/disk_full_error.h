// Recognises a write that failed because the volume ran full, or a check that measured too little
// room, and words it for the user with the full-disk marker, so the export run stops the rest of
// its queue. Nothing else gets the marker.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace quorvex::app {

// ENOSPC or EDQUOT.
bool IsDiskFullErrno(int error);
// kFatalDiskMarker + "Export stopped: the disk is full (available ...): <detail>". The space is
// read from dir's volume now; detail may be empty.
std::string BuildDiskFullError(const std::filesystem::path& dir, const std::string& detail);
// A failed call's text as the job's error: BuildDiskFullError(dir, text) when the call's errno
// (systemError, 0 for none) says the volume or the quota is full, else the text unchanged.
std::string SystemFailureText(const std::filesystem::path& dir, const std::string& text, int systemError);
// A disk guard's low-space text with the marker in front (unchanged when it has one).
std::string MarkDiskError(const std::string& text);
// The job's error text for a disk check that threw: marked only for a measured shortage
// (DiskSpaceShortage); a query or a size read that failed is this job's failure alone.
std::string DiskCheckFailureText(const std::exception& error);

}  // namespace quorvex::app
