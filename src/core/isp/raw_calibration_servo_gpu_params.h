// Switches of the GPU servo pass.
#pragma once

namespace quorvex::core {

struct RawCalibrationServoGpuParams {
    bool enabled = false;        // master switch
    bool runInPipeline = false;  // run inside the ISP chain
    bool validate = false;       // run and keep the corrected plane readable for validation

    // The pass runs when enabled and one of the other two is set.
    bool runs() const { return enabled && (runInPipeline || validate); }
};

static_assert(sizeof(RawCalibrationServoGpuParams) == 3);

// {enabled, validate} when QUORVEX_RAW_SERVO_GPU_VALIDATE begins with a decimal integer above 0;
// all false otherwise.
RawCalibrationServoGpuParams rawCalibrationServoGpuParamsFromEnvironment();

}  // namespace quorvex::core
