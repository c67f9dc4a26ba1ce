// Applies a frame's RAW calibration sidecar (quadratic FPN per column and half-field, half-field
// servo rows, white clipping, TPDF dither, rounding half to even) to the RAW texture, producing a
// corrected GL_R16UI texture: the GPU twin of the CPU float correction. GL thread of the owning
// ISP only; sidecars are shared read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/gpu/gl_fullscreen_quad.h"
#include "core/isp/raw_calibration_servo_gpu_params.h"
#include "core/raw/servo_frame_correction.h"

namespace quorvex::core {

class RawCalibrationServoPassGL {
public:
    RawCalibrationServoPassGL() = default;
    // Releases the GL objects when a context is current.
    ~RawCalibrationServoPassGL();
    RawCalibrationServoPassGL(const RawCalibrationServoPassGL&) = delete;
    RawCalibrationServoPassGL& operator=(const RawCalibrationServoPassGL&) = delete;

    // A changed text releases the resources.
    void setShaderSources(std::string vertexSource, std::string fragmentSource);
    bool initialize(int width, int height);
    bool isReady(int width, int height) const;
    // The corrected texture, or rawTexture when nothing was applied.
    unsigned apply(unsigned rawTexture, int width, int height,
                   const RawCalibrationServoGpuParams& params,
                   const std::shared_ptr<const ServoFrameCorrection>& sidecar);
    // Reads the last corrected frame back (validation). False, leaving `out` unchanged, before a
    // successful apply; false with `out` emptied on a GL error.
    bool readOutput(std::vector<uint16_t>& out) const;
    void releaseResources();

    bool lastApplySucceeded() const { return lastApplySucceeded_; }

private:
    std::string vertexSource_;
    std::string fragmentSource_;
    unsigned program_ = 0;
    unsigned outputTexture_ = 0;
    unsigned rowsTexture_ = 0;
    unsigned fpnTexture_ = 0;
    unsigned ditherTexture_ = 0;
    unsigned framebuffer_ = 0;
    GLFullscreenQuad quad_;
    struct Locations {
        int rawImage = -1, correctionRows = -1, fpnCoefficients = -1, fpnMu = -1,
            fpnEnabled = -1, dither = -1, whiteLevel = -1, saturationProtect = -1,
            servoEnabled = -1, firstCorrectedChannelRow = -1;
    } locations_;
    int width_ = 0;
    int height_ = 0;
    bool lastApplySucceeded_ = false;
    std::optional<uint64_t> uploadedFpnKey_;
};

}  // namespace quorvex::core
