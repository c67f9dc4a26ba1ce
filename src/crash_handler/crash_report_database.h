// The crash report folder: reports the signal handler writes land in "pending/" (raw stack
// addresses and the memory map), the handler program turns each into a symbolised report in
// "completed/" through a temporary file in "new/". A report's identity is its file name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorvex::utils {

struct CrashReportRecord {
    std::string uuid;                 // file name without ".report"
    std::filesystem::path filePath;
    int64_t creationTime = 0;         // seconds since the epoch (file modification time)
    uint64_t totalSize = 0;           // recorded size; 0 when unknown
};

class CrashReportDatabase {
public:
    static constexpr const char* kPendingFolder = "pending";
    static constexpr const char* kCompletedFolder = "completed";
    static constexpr const char* kNewFolder = "new";
    static constexpr const char* kReportSuffix = ".report";

    // Opens (creating the three folders) the database in root; null when that fails.
    static std::unique_ptr<CrashReportDatabase> Initialize(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return root_; }
    // Removes unfinished temporary files in "new/" older than maxAgeSeconds; returns how many.
    int CleanDatabase(int64_t maxAgeSeconds);
    bool GetPendingReports(std::vector<CrashReportRecord>& reports) const;
    bool GetCompletedReports(std::vector<CrashReportRecord>& reports) const;
    // Removes the report of that identity wherever it is; false when it could not be removed.
    bool DeleteReport(const std::string& uuid);

private:
    explicit CrashReportDatabase(std::filesystem::path root) : root_(std::move(root)) {}
    bool listReports(const char* folder, std::vector<CrashReportRecord>& reports) const;

    std::filesystem::path root_;
};

// The recorded size when not 0, else the size of the report's file when it is a regular file,
// else 0.
uint64_t GetReportTotalSize(const CrashReportRecord& report);

// "1.50 KB": B below 1024, then KB, MB, GB, TB, two decimals.
std::string FormatBytesHumanReadable(uint64_t bytes);

struct CrashRetention {
    int32_t maxReports = 50;     // below 1: no count limit
    uint64_t maxTotalBytes = 0;  // 0: no size limit
};

// Deletes the oldest reports (pending and completed together) until both limits hold; logs what
// was pruned and what is kept. Stops at the first report it cannot delete.
void PruneCrashReports(CrashReportDatabase& database, const CrashRetention& retention);

}  // namespace quorvex::utils
