// Logging for threads that may outlive main: the detached encoder support probe and FFmpeg's
// log callback (which the probe's test opens trigger), which keeps FFmpeg off standard error. Once
// the process has begun to exit their lines are dropped, so they never reach the logger while its
// globals are being destroyed.
#pragma once

#include <string>

namespace quorvex::core {

// Registers the exit hook; call it on a thread that is not exiting, before such a thread starts.
void ArmEncoderLogGate();

// Logs `text` at `level` (Logger levels) unless the process is exiting.
void EncoderGateLog(int level, const std::string& text);

// True once exit has begun.
bool EncoderLogGateClosed();

// Sends FFmpeg's own messages (warnings and errors; nothing below) through the gate to the log
// instead of standard error. Once per process; before the first encoder is opened.
void RouteFFmpegLogsToLogger();

}  // namespace quorvex::core
