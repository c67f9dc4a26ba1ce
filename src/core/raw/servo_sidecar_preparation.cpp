// CalibrationRawCorrector::prepareHalfFieldServoCorrection: everything the GPU servo pass needs to
// apply FPN and the half-field servo itself, computed from the frame as decoded.
#include <algorithm>

#include "core/raw/calibration_raw_corrector.h"
#include "core/raw/correction_white_level.h"
#include "core/raw/field_servo_config.h"
#include "core/raw/field_servo_debug.h"
#include "core/raw/field_servo_float.h"
#include "core/raw/fpn_table_builder.h"
#include "core/raw/fused_servo_correction.h"
#include "core/raw/servo_rows.h"

namespace quorvex::core {
namespace {

// Group (bits 32-34), load serial (bits 35 and up) and width (bits 0-31) never overlap, so two
// tables with different content never share a key.
uint64_t fpnTableKey(int group, uint64_t calibrationSerial, int width) {
    // Group 2, serial 3 and width 1920 give 0x1A00000780. The layout relies on group staying
    // within 0 to 7. Height is left out because the table depends only on the channels, the width
    // and the horizontal crop.
    return (static_cast<uint64_t>(group) << 32) ^ (calibrationSerial << 35) ^ static_cast<uint32_t>(width);
}

// Callers rule out Off first, so the servo is always enabled here; only Auto adds the precheck.
FieldServoConfig_t servoConfig(HalfFieldServoMode mode) {
    FieldServoConfig_t config = field_servo_default_config_c();
    config.enabled = 1;
    config.precheck = mode == HalfFieldServoMode::Auto ? 1 : 0;
    return config;
}

// The row vectors are filled with zeros before the solver runs, so every exit without a solution
// has to empty them, or their size would suggest valid rows.
void dropRows(ServoFrameCorrection& sidecar) {
    sidecar.rowsG1G2.clear();
    sidecar.rowsRB.clear();
}

// Changes nothing but status and reason, so FPN data already stored stays in the sidecar.
void finish(ServoFrameCorrection& sidecar, ServoCorrectionStatus status, const char* reason) {
    sidecar.status = status;
    sidecar.reason = reason;
}

}  // namespace

// Servo without FPN: solves the rows from the decoded samples, copied to a float plane. The caller
// must have checked the frame geometry and that mode is not Off. The frame itself stays unchanged.
void CalibrationRawCorrector::prepareStandaloneServo(const RawFrame& frame, HalfFieldServoMode mode,
                                                     ServoFrameCorrection& sidecar) const {
    const int white = correctionWhiteLevel(frame.metadata.whiteLevel);
    const FieldServoConfig_t config = servoConfig(mode);
    sidecar.whiteLevel = white;
    sidecar.saturationProtect = white - config.saturationMargin;
    sidecar.servoEnabled = true;
    sidecar.rowsG1G2.assign(static_cast<size_t>(sidecar.rowCount), 0.0);
    sidecar.rowsRB.assign(static_cast<size_t>(sidecar.rowCount), 0.0);

    ServoRows_t rows{};
    rows.rowsG1G2 = sidecar.rowsG1G2.data();
    rows.rowsRB = sidecar.rowsRB.data();
    rows.capacity = static_cast<uint64_t>(sidecar.rowCount);
    FieldServoDebug_t debug{};
    int result = 0;
    {
        // floatPlane_ is shared by all calls on this corrector. The lock spans both the copy and
        // the solve, so another thread cannot replace the samples in between.
        std::lock_guard lock(workspaceMutex_);
        const SampleBuffer& samples = *frame.data;
        floatPlane_.resize(samples.size());
        std::copy(samples.begin(), samples.end(), floatPlane_.begin());
        result = field_stream_servo_float_solve_c(floatPlane_.data(), static_cast<int>(frame.height),
                                                  static_cast<int>(frame.width), &config, &debug, &rows,
                                                  static_cast<float>(white));
    }
    if (result != 0) {
        dropRows(sidecar);
        finish(sidecar, ServoCorrectionFailed, "standalone_servo_solver_failed");
        return;
    }
    // The solver returns 0 for a bypass too, so this status must be checked before the rows are
    // used.
    if (debug.status == 1) {
        dropRows(sidecar);
        finish(sidecar, ServoCorrectionBypassed, "servo_auto_bypass");
        return;
    }
    std::copy(rows.firstCorrectedChannelRow, rows.firstCorrectedChannelRow + 4, sidecar.firstCorrectedChannelRow);
    sidecar.saturationProtect = rows.saturationProtect;
    finish(sidecar, ServoCorrectionReady, "");
}

// Returns a sidecar on every path, never null; status and reason tell how far it got. The checks
// run from general to specific: switches, frame geometry, calibration, crop, field boundary, ISO
// group. Only then are the FPN table and the servo rows prepared.
std::shared_ptr<const ServoFrameCorrection> CalibrationRawCorrector::prepareHalfFieldServoCorrection(
    const RawFrame& frame) const {
    auto sidecar = std::make_shared<ServoFrameCorrection>();
    sidecar->frameIndex = frame.frameIndex;
    sidecar->timestampUs = frame.timestampUs;
    sidecar->width = static_cast<int32_t>(frame.width);
    sidecar->height = static_cast<int32_t>(frame.height);
    sidecar->rowCount = sidecar->width > 0 ? sidecar->width / 2 : 0;

    std::shared_ptr<const CalibrationData> data;
    uint64_t serial = 0;
    bool fpnEnabled = false;
    bool servoSwitch = false;
    HalfFieldServoMode mode = HalfFieldServoMode::Off;
    int group = 0;
    {
        // Takes all settings in one step, so calibration, serial and mode belong together. The
        // shared pointer keeps this calibration alive if another one is loaded during the
        // preparation.
        std::lock_guard lock(settingsMutex_);
        data = calibration_;
        serial = calibrationSerial_;
        fpnEnabled = enabled_;
        servoSwitch = halfFieldServoEnabled_;
        mode = effectiveModeLocked();
        group = selectIsoIndex(frame.metadata.iso);
    }

    if (!fpnEnabled && !servoSwitch) {
        finish(*sidecar, ServoCorrectionNothingToDo, "disabled");
        return sidecar;
    }
    const int64_t width = frame.width;
    const int64_t height = frame.height;
    // The solvers get no stride, so rows must be contiguous. Multiples of 4 make the channel size
    // and the field boundary at height / 4 whole numbers, and the INT32_MAX checks cover the later
    // casts to int.
    if (!frame.data || frame.metadata.bayerPattern != BayerPattern::GRBG || width <= 0 || height <= 0 ||
        width % 4 != 0 || height % 4 != 0 || width > INT32_MAX || height > INT32_MAX || frame.stride != frame.width ||
        frame.data->size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        finish(*sidecar, ServoCorrectionNotApplicable, "invalid_frame_geometry_or_format");
        return sidecar;
    }
    // Comes before the calibration check because the servo alone needs no calibration.
    if (!fpnEnabled) {
        if (mode == HalfFieldServoMode::Off) {
            finish(*sidecar, ServoCorrectionNothingToDo, "servo_disabled");
        } else {
            prepareStandaloneServo(frame, mode, *sidecar);
        }
        return sidecar;
    }
    if (!data) {
        finish(*sidecar, ServoCorrectionNotApplicable, "calibration_missing");
        return sidecar;
    }

    sidecar->calibrationWidth = 2 * data->ch_w;
    sidecar->calibrationHeight = 2 * data->ch_h;
    const int64_t chW = width / 2;
    const int64_t chH = height / 2;
    // The frame is taken as a centred crop of the calibrated sensor, so the difference must be
    // even: ch_w 2000 and chW 1920 give cropX 40.
    if (data->ch_w < chW || data->ch_h < chH || data->half <= 0 || data->half > data->ch_h ||
        (data->ch_w - chW) % 2 != 0 || (data->ch_h - chH) % 2 != 0) {
        finish(*sidecar, ServoCorrectionNotApplicable, "crop_geometry_mismatch");
        return sidecar;
    }
    const int cropX = static_cast<int>((data->ch_w - chW) / 2);
    const int cropY = static_cast<int>((data->ch_h - chH) / 2);
    // The calibration's field boundary must fall on the middle of the frame. With ch_h 1100 and
    // height 2160, cropY is 10 and height / 4 is 540, so half must be 550.
    if (cropY + height / 4 != data->half) {
        finish(*sidecar, ServoCorrectionNotApplicable, "");
        return sidecar;
    }

    const int white = correctionWhiteLevel(frame.metadata.whiteLevel);
    const FieldServoConfig_t defaults = field_servo_default_config_c();
    sidecar->whiteLevel = white;
    sidecar->saturationProtect = white - defaults.saturationMargin;
    const int quarter = static_cast<int>(height / 4);
    // G1 and R change field one channel row later than B and G2. At height 2160 the rows apply
    // from 541 and 539. A successful solve replaces these values with its own.
    const int edge[4] = {1, 1, -1, -1};
    for (int ch = 0; ch < 4; ++ch) sidecar->firstCorrectedChannelRow[ch] = quarter + edge[ch];

    const auto groupIt = data->groups.find(group);
    if (groupIt == data->groups.end()) {
        finish(*sidecar, ServoCorrectionNotApplicable, "iso_group_missing");
        return sidecar;
    }
    const std::array<CoeffSet, 4>& channels = groupIt->second;

    std::shared_ptr<const FpnSidecarCache> cache;
    {
        // The cache holds one entry. Building under the lock makes concurrent callers wait for the
        // table instead of building it twice. Sidecars share ownership of the table, so replacing
        // the entry does not affect those already handed out.
        std::lock_guard lock(fpnSidecarCacheMutex_);
        if (fpnSidecarCache_ && fpnSidecarCache_->calibration == serial && fpnSidecarCache_->group == group &&
            fpnSidecarCache_->width == width && fpnSidecarCache_->height == height) {
            cache = fpnSidecarCache_;
        } else {
            auto built = std::make_shared<FpnSidecarCache>();
            built->calibration = serial;
            built->group = group;
            built->width = static_cast<int32_t>(width);
            built->height = static_cast<int32_t>(height);
            built->table = std::make_shared<const FpnCoefficientTable>(
                buildFpnCoefficientTable(channels, static_cast<int>(width), cropX));
            for (int ch = 0; ch < 4; ++ch) built->mu[ch] = channels[ch].mu;
            built->fpnKey = fpnTableKey(group, serial, static_cast<int>(width));
            fpnSidecarCache_ = built;
            cache = std::move(built);
        }
    }
    sidecar->fpnCoefficients = cache->table;
    std::copy(cache->mu, cache->mu + 4, sidecar->fpnMu);
    sidecar->fpnKey = cache->fpnKey;
    sidecar->fpnEnabled = true;
    sidecar->servoEnabled = mode != HalfFieldServoMode::Off;

    // Ready without rows: the row vectors are still empty, so hasRows() is false and only the FPN
    // part applies.
    if (mode == HalfFieldServoMode::Off) {
        finish(*sidecar, ServoCorrectionReady, "fpn_only");
        return sidecar;
    }

    sidecar->rowsG1G2.assign(static_cast<size_t>(sidecar->rowCount), 0.0);
    sidecar->rowsRB.assign(static_cast<size_t>(sidecar->rowCount), 0.0);
    ChannelCoeffs_t coeffs[4];
    for (int ch = 0; ch < 4; ++ch) {
        const CoeffSet& set = channels[ch];
        // Shifting by cropX makes index 0 the frame's first channel column. The pointers borrow
        // from the calibration, which data keeps alive until return. The initialiser is positional
        // and must follow the field order of ChannelCoeffs_t.
        coeffs[ch] = {set.c0t.data() + cropX, set.c0b.data() + cropX, set.c1t.data() + cropX,
                      set.c1b.data() + cropX, set.c2t.data() + cropX, set.c2b.data() + cropX, set.mu};
    }
    const FieldServoConfig_t config = servoConfig(mode);
    ServoRows_t rows{};
    // The solver writes straight into the sidecar's vectors, so they must not be resized until it
    // has returned.
    rows.rowsG1G2 = sidecar->rowsG1G2.data();
    rows.rowsRB = sidecar->rowsRB.data();
    rows.capacity = static_cast<uint64_t>(sidecar->rowCount);
    FieldServoDebug_t debug{};
    int bypassed = 0;
    HalfFieldServoTiming timing{};
    int result = 0;
    {
        // workspace_ is scratch memory shared by all calls, so only one solve runs at a time on
        // this corrector.
        std::lock_guard lock(workspaceMutex_);
        result = correct_float_servo_prepare_with_workspace_c(frame.data->data(), static_cast<int>(height),
                                                              static_cast<int>(width), quarter, coeffs, &config,
                                                              static_cast<double>(white), &debug, &workspace_, &rows,
                                                              &bypassed, &timing);
    }
    if (result != 0) {
        dropRows(*sidecar);
        finish(*sidecar, ServoCorrectionFailed, "servo_solver_failed");
        return sidecar;
    }
    {
        // Reached after a bypass as well, but not after a failed solve, which keeps the earlier
        // timing. workspaceMutex_ is already released, so the two locks are not held together
        // here.
        std::lock_guard lock(settingsMutex_);
        lastHalfFieldServoTiming_ = timing;
    }
    // Only the rows are dropped; the FPN coefficients stay valid and can still be applied.
    if (bypassed != 0) {
        dropRows(*sidecar);
        finish(*sidecar, ServoCorrectionBypassed, "servo_auto_bypass");
        return sidecar;
    }
    std::copy(rows.firstCorrectedChannelRow, rows.firstCorrectedChannelRow + 4, sidecar->firstCorrectedChannelRow);
    sidecar->saturationProtect = rows.saturationProtect;
    // The status must be set before the check below, because hasRows() returns false unless it is
    // Ready.
    finish(*sidecar, ServoCorrectionReady, "");
    if (!sidecar->hasRows()) {
        dropRows(*sidecar);
        finish(*sidecar, ServoCorrectionFailed, "sidecar_rows_incomplete");
    }
    return sidecar;
}

}  // namespace quorvex::core
