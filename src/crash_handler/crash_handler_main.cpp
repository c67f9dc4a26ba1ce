// quorvex_crashpad_handler: started by a crashing program as
//   quorvex_crashpad_handler --symbolize <raw report> <database folder> <metadata file>
// Writes the symbolised report with the metadata attached into the database's "completed"
// folder (through "new") and removes the raw one. Exit code 0 on success, 1 on failure.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "crash_handler/crash_report_database.h"
#include "crash_handler/crash_symbolizer.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[1]) != "--symbolize") {
        std::fputs("usage: quorvex_crashpad_handler --symbolize <report> <database> <metadata>\n", stderr);
        return 1;
    }
    const fs::path raw = argv[2];
    const fs::path database = argv[3];
    const fs::path metadata = argv[4];
    const std::string rawText = readAll(raw);
    std::string report = quorvex::utils::symbolizeCrashReport(rawText);
    if (report.empty()) return 1;
    const std::string attachment = readAll(metadata);
    if (!attachment.empty()) report += "attachment metadata.txt:\n" + attachment;

    const std::string name = raw.filename().string();
    const fs::path temporary = database / quorvex::utils::CrashReportDatabase::kNewFolder / (name + ".tmp");
    const fs::path completed = database / quorvex::utils::CrashReportDatabase::kCompletedFolder / name;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << report;
        out.flush();
        if (!out) return 1;
    }
    std::error_code ec;
    fs::rename(temporary, completed, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return 1;
    }
    fs::remove(raw, ec);
    return 0;
}
