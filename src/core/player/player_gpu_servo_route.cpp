// The GPU servo route: with the OpenGL ISP's servo pass switched on and the calibration
// corrector attached, frames carry a prepared sidecar instead of CPU-corrected samples; the
// validation mode checks the GPU result against a CPU reference.
#include <algorithm>
#include <sstream>

#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "core/raw/calibration_raw_corrector.h"
#include "core/utils/logger.h"

namespace quorvex::core {

// Decides frame by frame whether the GPU applies the calibration correction or the CPU path has
// to. correctFrame calls applyGpuServoRoute before any CPU correction: true means the frame leaves
// with its sidecar and uncorrected samples, false means both extra fields are empty and the CPU
// path carries on. In validation mode the frame also carries a CPU-corrected reference. After the
// GPU has developed such a frame, validateGpuServoCandidate compares the two results sample by
// sample and develops the CPU result when they differ.
bool PlayerEngine::applyGpuServoRoute(RawFrame& frame, RawPostProcessor& processor, ISPProcessor& routeIsp) {
    auto* gl = dynamic_cast<RawISPProcessorGL*>(&routeIsp);
    auto* corrector = dynamic_cast<CalibrationRawCorrector*>(&processor);
    if (!gl || !corrector) return false;
    const RawCalibrationServoGpuParams flags = gl->rawCalibrationServoGpuParams();
    if (!flags.runs()) return false;

    // The GPU pass corrects the samples it is given, so data must be the decoded ones; a buffer
    // left from an earlier CPU correction would be corrected twice.
    if (frame.sourceData) frame.data = frame.sourceData;
    std::shared_ptr<const ServoFrameCorrection> sidecar = corrector->prepareHalfFieldServoCorrection(frame);
    bool usable = false;
    std::string reason = "sidecar_not_prepared";
    if (sidecar) {
        const bool fpnMissing = sidecar->fpnEnabled && !sidecar->hasFpnCoefficients();
        if (sidecar->status == ServoCorrectionNotApplicable || sidecar->status == ServoCorrectionFailed) {
            // The frame does not fit the calibration or the solver failed: a sidecar that would
            // change nothing must not pass for a correction.
            usable = false;
        } else if (sidecar->servoEnabled) {
            // A bypassed servo needs no rows, while any other status left at this point is usable
            // only with rows to apply.
            usable = !fpnMissing && (sidecar->status == ServoCorrectionBypassed || sidecar->hasRows());
        } else {
            usable = !fpnMissing;
        }
        if (!usable) reason = sidecar->reason;
    }
    frame.servoCorrection = sidecar;

    if (usable && flags.validate && sidecar->hasRows()) {
        // The copy shares its buffers with frame, so the reference gets samples of its own before
        // the corrector writes to them.
        RawFrame reference = frame;
        reference.servoCorrection.reset();
        if (frame.sourceData) reference.data = std::make_shared<SampleBuffer>(*frame.sourceData);
        if (corrector->process(reference)) {
            frame.cpuCorrectedData = reference.data;
        } else {
            usable = false;
            reason = "sidecar_not_prepared";
        }
    }
    if (usable) return true;

    const int iso = frame.metadata.iso;
    const int selectedIso = corrector->selectedIsoValue(iso);
    std::ostringstream key;
    // The key holds size, ISO, selected ISO and reason, so a run of frames bypassed for one cause
    // logs a single line and a change in any of them logs again.
    key << frame.width << "x" << frame.height << ":" << iso << ":" << selectedIso << ":" << reason;
    bool log = false;
    {
        std::lock_guard lock(queueMutex);
        if (key.str() != lastServoBypassKey) {
            lastServoBypassKey = key.str();
            log = true;
        }
    }
    if (log) {
        LogBuilder(Logger::Warning) << "GPU Servo bypass: frame=" << frame.width << "x" << frame.height
                                    << " calibration=" << (sidecar ? sidecar->calibrationWidth : 0) << "x"
                                    << (sidecar ? sidecar->calibrationHeight : 0) << " iso=" << iso
                                    << " selected_iso=" << selectedIso
                                    << " status=" << (sidecar ? static_cast<int>(sidecar->status) : -1)
                                    << " reason=" << reason << " action=cpu_fallback";
    }
    // The CPU path must not leave a sidecar behind, or the GPU would correct its result once more.
    frame.servoCorrection.reset();
    frame.cpuCorrectedData.reset();
    return false;
}

// Runs after development and needs cpuCorrectedData to be set. Only an exact match in size and in
// each sample passes.
void PlayerEngine::validateGpuServoCandidate(const RawFrame& frame) {
    auto* gl = dynamic_cast<RawISPProcessorGL*>(isp.get());
    if (!gl) return;
    std::vector<uint16_t> candidate;
    const bool captured = gl->readRawCalibrationServoCandidate(candidate);
    const SampleBuffer& strict = *frame.cpuCorrectedData;
    if (captured && candidate.size() == strict.size() && std::equal(candidate.begin(), candidate.end(), strict.begin())) {
        LogBuilder(Logger::Info) << "RawCalibrationServo GPU candidate matched CPU strict RAW" << " frame="
                                 << frame.frameIndex;
        return;
    }
    // Stays 0 when nothing was captured, or when the common part agrees and only the sizes differ;
    // the logged capture flag and sizes tell these cases apart.
    size_t mismatch = 0;
    if (captured) {
        const size_t common = std::min(candidate.size(), strict.size());
        const auto at = std::mismatch(candidate.begin(), candidate.begin() + static_cast<std::ptrdiff_t>(common),
                                      strict.begin());
        if (at.first != candidate.begin() + static_cast<std::ptrdiff_t>(common)) {
            mismatch = static_cast<size_t>(at.first - candidate.begin());
        }
    }
    LogBuilder(Logger::Error) << "RawCalibrationServo GPU candidate rejected; using CPU correction" << " frame="
                              << frame.frameIndex << " capture=" << (captured ? 1 : 0)
                              << " candidate_pixels=" << candidate.size() << " strict_pixels=" << strict.size()
                              << " mismatch_index=" << mismatch;
    // The strict samples are already corrected, so the fallback drops the sidecar, and dropping
    // the reference keeps it from being validated again.
    RawFrame fallback = frame;
    fallback.data = std::make_shared<SampleBuffer>(strict);
    fallback.servoCorrection.reset();
    fallback.cpuCorrectedData.reset();
    gl->process(fallback);
}

}  // namespace quorvex::core
