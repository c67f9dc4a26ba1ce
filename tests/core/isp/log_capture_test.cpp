#include "tests/core/isp/log_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace quorvex::test {
namespace {

// An earlier run of this program whose process had this one's id left markers with the numbers
// this run's captures take; a capture must still read only its own lines.
TEST(LogCapture, IgnoresMarkersLeftByAnEarlierProcessWithTheSameId) {
    Logger::log(Logger::Info, "log capture test starts");
    if (g_file_logger) g_file_logger->flush();
    const std::string pid = std::to_string(::getpid());
    {
        std::ofstream file(g_active_log_file_path, std::ios::app);
        for (int n = 1; n <= 100; ++n) {
            file << "2000-01-01 00:00:00.000," << pid << ',' << pid << ",info,[log-capture-marker-"
                 << pid << '-' << n << "]\n"
                 << "2000-01-01 00:00:00.000," << pid << ',' << pid << ",info,stale line\n";
        }
    }
    LogCapture capture;
    Logger::log(Logger::Info, "fresh line");
    const std::string text = capture.text();
    EXPECT_NE(text.find("fresh line"), std::string::npos) << text;
    EXPECT_EQ(text.find("stale line"), std::string::npos) << text;
}

}  // namespace
}  // namespace quorvex::test
