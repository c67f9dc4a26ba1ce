// Development modes of the headless render: an ISP timing benchmark, a check that the GPU servo
// pass gives exactly the CPU correction's samples (with per-sample diagnostics when it does
// not), and a benchmark of the CPU correction against the GPU pass. Results are log lines.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/interfaces/raw_frame.h"

namespace quorvex::core {
class CalibrationRawCorrector;
class RawISPProcessorGL;
struct ServoFrameCorrection;
}  // namespace quorvex::core

namespace quorvex::app {

// The element at index ceil((n - 1) x p) of the sorted samples; 0 for none.
double Percentile(std::vector<double> samples, double p);

// The sidecar of the GPU servo pass and the CPU reference plane it must reproduce.
struct ServoValidationInputs {
    std::shared_ptr<const core::ServoFrameCorrection> sidecar;
    std::vector<uint16_t> cpuReference;
    bool hasReference = false;
};

// Prepares the sidecar of the (uncorrected) frame and corrects a copy on the CPU as reference.
bool prepareServoValidation(const core::CalibrationRawCorrector& corrector, const core::RawFrame& frame,
                            int frameIndex, ServoValidationInputs& inputs, QString& error);

// Three warm-up and `iterations` timed ISP passes; logs "isp_benchmark ...".
void runIspBenchmark(core::RawISPProcessorGL& isp, const core::RawFrame& frame,
                     const std::shared_ptr<const core::ServoFrameCorrection>& sidecar, int iterations);

// CPU strict correction against the GPU pass; logs "raw_servo_gpu_benchmark ...".
bool runServoGpuBenchmark(core::CalibrationRawCorrector* corrector, core::RawISPProcessorGL& isp,
                          const core::RawFrame& frame,
                          const std::shared_ptr<const core::ServoFrameCorrection>& sidecar, int iterations,
                          QString& error);

// Compares the GPU candidate of the last ISP run with the CPU reference. False (with the error
// text) only when FPN was part of the correction and the planes differ.
bool validateServoCandidate(core::RawISPProcessorGL& isp, const core::RawFrame& frame,
                            const ServoValidationInputs& inputs, int frameIndex, QString& error);

// At most eight error lines, each recomputing one differing sample in double and float.
void LogServoCandidateMismatchDiagnostics(const core::RawFrame& frame, const core::ServoFrameCorrection& sidecar,
                                          const std::vector<uint16_t>& gpu, const std::vector<uint16_t>& cpu);

}  // namespace quorvex::app
