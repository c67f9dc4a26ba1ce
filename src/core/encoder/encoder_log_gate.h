// Logging for threads that may still run while the process exits: the encoder support probe and
// FFmpeg's log callback (which the probe's test opens trigger), which keeps FFmpeg off standard
// error. Once the process has begun to exit their lines are dropped, so they never reach the
// logger while its globals are being destroyed.
#pragma once

#include <string>

namespace quorvex::core {

// Starts the logger (when nothing has yet) and registers the exit hook. Call it on a thread that
// is not exiting, before such a thread starts: exit hooks registered after it run before its own,
// and the logger's objects, made before it, are destroyed after it.
void ArmEncoderLogGate();

// Logs `text` at `level` (Logger levels) unless the process is exiting.
void EncoderGateLog(int level, const std::string& text);

// True once exit has begun.
bool EncoderLogGateClosed();

// Sends FFmpeg's own messages (warnings and errors; nothing below) through the gate to the log
// instead of standard error. Once per process; before the first encoder is opened.
void RouteFFmpegLogsToLogger();

// While one exists on a thread, FFmpeg's messages from that thread are logged at info level: the
// support probe's test opens expect encoders whose hardware or driver is absent to fail, and
// say so on every start.
class ExpectedEncoderFailureScope {
public:
    ExpectedEncoderFailureScope();
    ~ExpectedEncoderFailureScope();
    ExpectedEncoderFailureScope(const ExpectedEncoderFailureScope&) = delete;
    ExpectedEncoderFailureScope& operator=(const ExpectedEncoderFailureScope&) = delete;
};

}  // namespace quorvex::core
