// Per-frame sidecar of FPN coefficients and half-field servo rows, prepared by the CPU corrector
// and applied by the GPU servo pass. Immutable once handed out; shared as a const record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/raw/fpn_coefficient_table.h"
#include "core/raw/servo_correction_status.h"

namespace quorvex::core {

struct ServoFrameCorrection {
    uint8_t status = ServoCorrectionNothingToDo;  // ServoCorrectionStatus
    int64_t frameIndex = 0;
    int64_t timestampUs = 0;
    int32_t width = 0;   // frame width in samples
    int32_t height = 0;  // frame height in samples
    // width / 2 (0 when width is not positive): column pairs, and the length of both row vectors.
    int32_t rowCount = 0;
    // Sensor size of the loaded calibration (set on the FPN path, else 0).
    int32_t calibrationWidth = 0;
    int32_t calibrationHeight = 0;
    // Short machine-readable reason that goes with status.
    std::string reason;
    // Per CFA channel (G1, R, B, G2): first channel row from which the servo rows apply.
    int32_t firstCorrectedChannelRow[4] = {0, 0, 0, 0};
    // The frame's white level, rounded and clamped to 1..65535.
    double whiteLevel = 0.0;
    // Corrected values at or above this are not touched by the servo rows.
    double saturationProtect = 0.0;
    bool servoEnabled = false;
    bool fpnEnabled = false;
    // One value per column pair: for G1 and G2 samples, and for R and B samples.
    std::vector<double> rowsG1G2;
    std::vector<double> rowsRB;
    // Shared with the corrector's cache.
    std::shared_ptr<const FpnCoefficientTable> fpnCoefficients;
    // Per CFA channel (G1, R, B, G2): the calibration's mean offset.
    double fpnMu[4] = {0.0, 0.0, 0.0, 0.0};
    // Identity of the table content; the GPU pass uploads the table again only when it changes.
    uint64_t fpnKey = 0;

    bool hasRows() const {
        return status == ServoCorrectionReady && rowCount > 0 &&
               rowsG1G2.size() == static_cast<size_t>(rowCount) && rowsRB.size() == rowsG1G2.size();
    }

    bool hasFpnCoefficients() const {
        if (!fpnCoefficients || width <= 0) return false;
        for (const auto& row : fpnCoefficients->rows) {
            if (row.size() != static_cast<size_t>(width)) return false;
        }
        return true;
    }
};

}  // namespace quorvex::core
