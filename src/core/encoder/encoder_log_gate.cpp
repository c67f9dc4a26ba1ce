#include "core/encoder/encoder_log_gate.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/utils/logger.h"

extern "C" {
#include <libavutil/log.h>
}

namespace quorvex::core {
namespace {

// Never destroyed: threads still running at exit may reach it after static destructors ran.
struct Gate {
    std::mutex mutex;
    bool closed = false;
};

Gate& gate() {
    static Gate* instance = new Gate();
    return *instance;
}

thread_local int expectedFailureDepth = 0;

// Runs before the logger's objects are destroyed: ArmEncoderLogGate makes them before it registers
// this hook. Waits for a line in progress, then lets no further line through.
void closeGate() {
    std::lock_guard<std::mutex> lock(gate().mutex);
    gate().closed = true;
}

void ffmpegLogCallback(void* /*context*/, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_WARNING) return;
    char buffer[1024];
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    int ourLevel = level <= AV_LOG_ERROR ? Logger::Error : Logger::Warning;
    if (expectedFailureDepth > 0) ourLevel = Logger::Info;
    EncoderGateLog(ourLevel, "[FFmpeg] " + text);
}

}  // namespace

void ArmEncoderLogGate() {
    static std::once_flag once;
    std::call_once(once, [] {
        gate();
        InitializeLogger(std::string());
        std::atexit(closeGate);
    });
}

void EncoderGateLog(int level, const std::string& text) {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.closed) return;
    Logger::log(level, text);
}

bool EncoderLogGateClosed() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.closed;
}

void RouteFFmpegLogsToLogger() {
    static std::once_flag once;
    std::call_once(once, [] {
        ArmEncoderLogGate();
        av_log_set_callback(ffmpegLogCallback);
    });
}

ExpectedEncoderFailureScope::ExpectedEncoderFailureScope() { ++expectedFailureDepth; }

ExpectedEncoderFailureScope::~ExpectedEncoderFailureScope() { --expectedFailureDepth; }

}  // namespace quorvex::core
