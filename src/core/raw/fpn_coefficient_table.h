// FPN coefficients cropped to one frame, in the row layout the GPU servo pass samples.
#pragma once

#include <array>
#include <vector>

namespace quorvex::core {

struct FpnCoefficientTable {
    static constexpr int kRowCount = 24;

    // Row 8k + 4f + ch holds coefficient k (0 = c0, 1 = c1, 2 = c2) of half-field f (0 = top,
    // 1 = bottom) for CFA channel ch (G1, R, B, G2). Each row is one frame width long; only the
    // columns of the channel's own parity carry a value, the others hold 0.0.
    std::array<std::vector<double>, kRowCount> rows;

    static constexpr int rowIndex(int coefficient, int halfField, int channel) {
        return 8 * coefficient + 4 * halfField + channel;
    }
};

}  // namespace quorvex::core
