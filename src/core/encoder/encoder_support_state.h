// The process-wide cache of the encoder support probe: which candidate encoders of each codec
// family opened on this machine. Shared by the probe functions of FFmpegEncoder (and tests).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace quorvex::core {

struct EncoderSupportState {
    std::mutex mutex;  // guards every field but asyncFinished
    bool asyncStarted = false;  // launched at most once per process
    std::atomic<bool> asyncFinished{false};  // polled without the lock
    bool probed[3] = {false, false, false};  // by family index: 0 H.264, 1 H.265, 2 ProRes
    std::vector<std::string> supported[3];  // names that passed, in candidate order
};

// Created on first use and never destroyed: the detached probe thread may still run while the
// process exits.
EncoderSupportState& GetEncoderSupportState();

}  // namespace quorvex::core
