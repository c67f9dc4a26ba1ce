/*
 * Keeps crash reports as plain files under one root folder and trims them to set limits.
 * Initialize makes the subfolders and hands out the object; listReports then turns the files of
 * one folder into records for both public listing calls. PruneCrashReports joins the two lists,
 * sorts them by age and calls DeleteReport from the oldest on. Nothing is cached between calls:
 * the files are the state, and a listing reads the disk anew.
 */
#include "crash_handler/crash_report_database.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/utils/logger.h"

namespace quorvex::utils {
namespace fs = std::filesystem;

namespace {

// A failed stat gives 0, the epoch, so such a file counts as very old when ages are compared or
// sorted.
int64_t modificationSeconds(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<int64_t>(info.st_mtime);
}

}  // namespace

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::Initialize(const fs::path& root) {
    std::error_code ec;
    for (const char* folder : {kPendingFolder, kCompletedFolder, kNewFolder}) {
        fs::create_directories(root / folder, ec);
        if (ec || !fs::is_directory(root / folder)) return nullptr;
    }
    return std::unique_ptr<CrashReportDatabase>(new CrashReportDatabase(root));
}

int CrashReportDatabase::CleanDatabase(int64_t maxAgeSeconds) {
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root_ / kNewFolder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        // A fresh file may belong to a handler program that is still writing its report. With
        // maxAgeSeconds 3600, an age of 3599 stays and 3600 goes.
        if (now - modificationSeconds(entry.path()) < maxAgeSeconds) continue;
        std::error_code removeError;
        if (fs::remove(entry.path(), removeError)) ++removed;
    }
    return removed;
}

// Appends to reports without clearing it, so pending and completed can be gathered in one vector.
// False means the folder could not be opened.
bool CrashReportDatabase::listReports(const char* folder, std::vector<CrashReportRecord>& reports) const {
    std::error_code ec;
    fs::directory_iterator it(root_ / folder, ec);
    if (ec) return false;
    for (const auto& entry : it) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != kReportSuffix) continue;
        CrashReportRecord record;
        record.uuid = entry.path().stem().string();
        record.filePath = entry.path();
        record.creationTime = modificationSeconds(entry.path());
        std::error_code sizeError;
        const auto size = entry.file_size(sizeError);
        // 0 stands for unknown and makes GetReportTotalSize ask the file again.
        record.totalSize = sizeError ? 0 : size;
        reports.push_back(std::move(record));
    }
    return true;
}

bool CrashReportDatabase::GetPendingReports(std::vector<CrashReportRecord>& reports) const {
    return listReports(kPendingFolder, reports);
}

bool CrashReportDatabase::GetCompletedReports(std::vector<CrashReportRecord>& reports) const {
    return listReports(kCompletedFolder, reports);
}

bool CrashReportDatabase::DeleteReport(const std::string& uuid) {
    // The identity becomes part of a path, and a slash in it could lead out of the report folders.
    if (uuid.empty() || uuid.find('/') != std::string::npos || uuid == "." || uuid == "..") return false;
    bool found = false;
    // The search goes on after a hit, so a report present both raw and symbolised loses both
    // files.
    for (const char* folder : {kPendingFolder, kCompletedFolder}) {
        const fs::path path = root_ / folder / (uuid + kReportSuffix);
        std::error_code ec;
        if (!fs::exists(path, ec)) continue;
        found = true;
        if (!fs::remove(path, ec) || ec) return false;
    }
    return found;
}

uint64_t GetReportTotalSize(const CrashReportRecord& report) {
    if (report.totalSize != 0) return report.totalSize;
    std::error_code ec;
    if (!report.filePath.empty() && fs::is_regular_file(report.filePath, ec)) {
        const auto size = fs::file_size(report.filePath, ec);
        if (!ec) return size;
    }
    return 0;
}

std::string FormatBytesHumanReadable(uint64_t bytes) {
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    if (bytes >= 1024) {
        value /= 1024.0;
        unit = 1;
        // The bound on unit keeps the index inside kUnits, so larger values stay in TB. 1572864
        // bytes become 1536 KB, then 1.50 MB.
        while (value >= 1024.0 && unit < 4) {
            value /= 1024.0;
            ++unit;
        }
    }
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.2f %s", value, kUnits[unit]);
    return buffer;
}

void PruneCrashReports(CrashReportDatabase& database, const CrashRetention& retention) {
    std::vector<CrashReportRecord> reports;
    if (!database.GetPendingReports(reports)) {
        LogBuilder(Logger::Warning) << "Crashpad failed to enumerate pending reports";
    }
    if (!database.GetCompletedReports(reports)) {
        LogBuilder(Logger::Warning) << "Crashpad failed to enumerate completed reports";
    }
    std::sort(reports.begin(), reports.end(),
              [](const CrashReportRecord& a, const CrashReportRecord& b) { return a.creationTime < b.creationTime; });
    uint64_t total = 0;
    for (const auto& report : reports) total += GetReportTotalSize(report);

    size_t first = 0;  // oldest report still kept
    uint64_t prunedCount = 0;
    uint64_t prunedBytes = 0;
    while (first < reports.size()) {
        const size_t left = reports.size() - first;
        // Without the test for a positive limit, 0 would delete every report and not mean "no
        // limit". With 53 reports and a limit of 50, left runs through 53, 52 and 51, and the loop
        // ends at 50.
        const bool overCount = retention.maxReports > 0 && left > static_cast<size_t>(retention.maxReports);
        const bool overSize = retention.maxTotalBytes > 0 && total > retention.maxTotalBytes;
        if (!overCount && !overSize) break;
        // Read before the deletion, because an unknown size is looked up in the file itself.
        const uint64_t size = GetReportTotalSize(reports[first]);
        if (!database.DeleteReport(reports[first].uuid)) {
            LogBuilder(Logger::Warning) << "Crashpad failed to delete old report during pruning size=" << size
                                        << " (" << FormatBytesHumanReadable(size) << ")";
            break;
        }
        ++first;
        ++prunedCount;
        prunedBytes += size;
        // A file may have grown since the total was summed; the clamp keeps the unsigned
        // subtraction from wrapping.
        total = total > size ? total - size : 0;
    }
    if (prunedCount > 0) {
        LogBuilder(Logger::Info) << "Crashpad pruned reports count=" << prunedCount << " bytes=" << prunedBytes
                                 << " (" << FormatBytesHumanReadable(prunedBytes) << ")";
    }
    LogBuilder(Logger::Info) << "Crashpad retained reports count=" << (reports.size() - first)
                             << " bytes=" << total << " (" << FormatBytesHumanReadable(total) << ")";
}

}  // namespace quorvex::utils
