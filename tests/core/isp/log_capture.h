// Reads what the logger wrote to this test program's log file (QUORVEX_LOG_FILE) since the
// capture began. The logger is asynchronous, so reads wait for a marker line to arrive.
#pragma once

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

#include "core/utils/logger.h"
#include "tests/support/temp_dir.h"

namespace quorvex::test {

class LogCapture {
public:
    LogCapture() : begin_(newMarker()) { Logger::log(Logger::Info, begin_); }

    // The log text written since construction (waits for everything logged before the call).
    std::string text() const {
        const std::string end = newMarker();
        Logger::log(Logger::Info, end);
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (g_file_logger) g_file_logger->flush();
            const std::string all = readFileBytes(g_active_log_file_path);
            // The last begin marker and the end marker after it bound this capture.
            const size_t from = all.rfind(begin_);
            const size_t to = from == std::string::npos ? from : all.find(end, from);
            if (from != std::string::npos && to != std::string::npos) {
                return ownLines(all.substr(from + begin_.size(), to - from - begin_.size()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    bool contains(const std::string& needle) const {
        return text().find(needle) != std::string::npos;
    }
    int count(const std::string& needle) const {
        const std::string all = text();
        int n = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) {
            ++n;
        }
        return n;
    }

private:
    // The lines this process wrote; file lines read "date time,pid,thread,level,text".
    static std::string ownLines(const std::string& text) {
        const std::string pidField = "," + std::to_string(::getpid()) + ",";
        std::string kept;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            if (line.find(pidField) != std::string::npos) kept += line + "\n";
            start = end + 1;
        }
        return kept;
    }
    static std::string newMarker() {
        static std::atomic<int> counter{0};
        // A log file can outlive its process: an earlier process with this id left markers with
        // the same numbers, which match while this capture's own lines are still in the logger's
        // queue. A token drawn once per process keeps the markers apart.
        static const std::string token = std::to_string(std::random_device{}());
        return "[log-capture-marker-" + std::to_string(::getpid()) + "-" + token + "-" +
               std::to_string(++counter) + "]";
    }
    std::string begin_;
};

}  // namespace quorvex::test
