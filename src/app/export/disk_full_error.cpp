/*
 * Words disk failures as job error texts and puts kFatalDiskMarker in front of those that come
 * from a full disk.
 */
#include "app/export/disk_full_error.h"

#include <cerrno>
#include <system_error>

#include "app/export/disk_space_guard.h"
#include "app/export/exporter_run_contract.h"

namespace quorvex::app {

bool IsDiskFullErrno(int error) { return error == ENOSPC || error == EDQUOT; }

std::string BuildDiskFullError(const std::filesystem::path& dir, const std::string& detail) {
    std::error_code ec;
    // The error_code form does not throw: a failed query only drops the "available" part, and the
    // failure itself is still reported.
    const auto space = std::filesystem::space(dir, ec);
    std::string text = std::string(kFatalDiskMarker) + "Export stopped: the disk is full";
    if (!ec) text += " (available " + FormatBytes(space.available) + ")";
    if (!detail.empty()) text += ": " + detail;
    return text;
}

std::string SystemFailureText(const std::filesystem::path& dir, const std::string& text, int systemError) {
    return IsDiskFullErrno(systemError) ? BuildDiskFullError(dir, text) : text;
}

std::string MarkDiskError(const std::string& text) {
    if (HasFatalDiskMarker(text)) return text;
    return kFatalDiskMarker + text;
}

std::string DiskCheckFailureText(const std::exception& error) {
    // The type decides, not the wording: another exception with the same text stays unmarked.
    if (dynamic_cast<const DiskSpaceShortage*>(&error) != nullptr) return MarkDiskError(error.what());
    return error.what();
}

}  // namespace quorvex::app
