// The calibration-based RAW corrector: per-ISO-group fixed-pattern-noise correction with dither,
// optionally fused with the half-field servo, applied to GRBG frames on the CPU, or prepared as
// a sidecar for the GPU servo pass.
//
// One instance is shared by the decode thread, export threads and the user's thread. Lock order:
// the workspace mutex before the settings mutex, never the reverse; no lock is held while a
// calibration file is read.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/interfaces/raw_frame.h"
#include "core/raw/calibration_data.h"
#include "core/raw/correct_float_workspace.h"
#include "core/raw/fpn_coefficient_table.h"
#include "core/raw/half_field_servo_mode.h"
#include "core/raw/half_field_servo_timing.h"
#include "core/raw/raw_post_processor.h"
#include "core/raw/servo_frame_correction.h"

namespace quorvex::core {

class CalibrationRawCorrector final : public RawPostProcessor {
public:
    using CalibrationData = quorvex::core::CalibrationData;
    using CoeffSet = CalibrationCoeffSet;

    // The noise plane of the last channel geometry used by the per-channel path.
    struct NoiseCache {
        int width = 0;   // channel columns
        int height = 0;  // channel rows
        std::vector<double> noise;
    };

    // The FPN table of the last (calibration, group, width, height) a sidecar was prepared for.
    struct FpnSidecarCache {
        uint64_t calibration = 0;  // load serial of the calibration; never reused
        int32_t group = 0;
        int32_t width = 0;
        int32_t height = 0;
        std::shared_ptr<const FpnCoefficientTable> table;
        double mu[4] = {0.0, 0.0, 0.0, 0.0};
        uint64_t fpnKey = 0;
    };

    CalibrationRawCorrector();
    ~CalibrationRawCorrector() override;
    CalibrationRawCorrector(const CalibrationRawCorrector&) = delete;
    CalibrationRawCorrector& operator=(const CalibrationRawCorrector&) = delete;

    void setEnabled(bool enabled);
    bool enabled() const;
    void setAutoIso(bool autoIso);
    bool autoIso() const;
    // Also turns autoIso off.
    void setManualIso(int iso);
    int manualIso() const;
    void setHalfFieldServoEnabled(bool enabled);
    bool halfFieldServoEnabled() const;
    void setHalfFieldServoMode(HalfFieldServoMode mode);
    HalfFieldServoMode halfFieldServoMode() const;
    int lastHalfFieldServoStatus() const;
    HalfFieldServoTiming lastHalfFieldServoTiming() const;
    std::string calibrationPath() const;
    // "group 0 (ISO 400), group 3 (ISO 1250)"; empty when nothing is loaded.
    std::string calibrationIsoGroups() const;
    // ISO value of the group a frame with this ISO would use.
    int selectedIsoValue(int frameIso) const;

    // Replaces the calibration on success. On failure the previous calibration and path stay,
    // the message goes to `error` (when given) and the log; never throws.
    bool loadCalibrationFile(const std::string& path, std::string* error = nullptr);

    bool isEnabled() const override;
    // Corrects the frame's samples. The decoder's plane (`sourceData`) is never written: when the
    // frame has one, the correction reads it and writes `data` (a private copy when `data` shares
    // it), so correcting a frame again starts from the source samples, not from corrected ones.
    bool process(RawFrame& frame) override;
    // The fused FPN and servo pass, and FPN alone, run their rows on the workers.
    bool processOnWorkers(RawFrame& frame, RowWorkers& workers) override;
    // Every path that succeeds writes the whole of data from sourceData.
    bool writesEverySampleFromSource() const override { return true; }

    // The sidecar for the GPU servo pass; never null, the outcome is in its status and reason.
    std::shared_ptr<const ServoFrameCorrection> prepareHalfFieldServoCorrection(const RawFrame& frame) const;

    // Internal steps, public for tests.
    int selectIsoIndex(int frameIso) const;  // the caller holds the settings mutex
    bool processWithData(RawFrame& frame, const std::shared_ptr<const CalibrationData>& data, int group,
                         HalfFieldServoMode mode, RowWorkers* workers = nullptr) const;
    std::shared_ptr<const NoiseCache> noiseCacheForGeometry(int width, int height) const;

private:
    struct Planes {
        const uint16_t* source;
        uint16_t* destination;
    };
    static Planes correctionPlanes(RawFrame& frame, size_t sampleCount);
    bool processFrame(RawFrame& frame, RowWorkers* workers);
    HalfFieldServoMode effectiveModeLocked() const;
    void setStatus(int status) const;
    void prepareStandaloneServo(const RawFrame& frame, HalfFieldServoMode mode, ServoFrameCorrection& sidecar) const;

    mutable std::mutex settingsMutex_;
    // Guarded by settingsMutex_.
    std::shared_ptr<const CalibrationData> calibration_;
    uint64_t calibrationSerial_ = 0;
    std::string calibrationPath_;
    bool enabled_ = false;
    bool autoIso_ = true;
    int manualIso_ = 400;
    bool halfFieldServoEnabled_ = false;
    HalfFieldServoMode halfFieldServoMode_ = HalfFieldServoMode::Auto;
    mutable int lastHalfFieldServoStatus_ = 0;
    mutable HalfFieldServoTiming lastHalfFieldServoTiming_{};

    mutable std::mutex noiseCacheMutex_;
    mutable std::shared_ptr<const NoiseCache> noiseCache_;  // guarded by noiseCacheMutex_

    mutable std::mutex fpnSidecarCacheMutex_;
    mutable std::shared_ptr<const FpnSidecarCache> fpnSidecarCache_;  // guarded by fpnSidecarCacheMutex_

    // Guarded by workspaceMutex_; fused corrections and servo preparations run one at a time.
    mutable std::mutex workspaceMutex_;
    mutable CorrectFloatWorkspace_t workspace_{};
    mutable std::vector<float> floatPlane_;
};

}  // namespace quorvex::core
