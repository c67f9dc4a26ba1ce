#include "core/isp/raw_calibration_servo_pass_gl.h"

namespace quorvex::core {

RawCalibrationServoPassGL::~RawCalibrationServoPassGL() = default;
void RawCalibrationServoPassGL::setShaderSources(std::string, std::string) {}
bool RawCalibrationServoPassGL::initialize(int, int) { return false; }
bool RawCalibrationServoPassGL::isReady(int, int) const { return false; }
unsigned RawCalibrationServoPassGL::apply(unsigned raw, int, int,
                                          const RawCalibrationServoGpuParams&,
                                          const std::shared_ptr<const ServoFrameCorrection>&) {
    return raw;
}
bool RawCalibrationServoPassGL::readOutput(std::vector<uint16_t>&) const { return false; }
void RawCalibrationServoPassGL::releaseResources() {}

}  // namespace quorvex::core
