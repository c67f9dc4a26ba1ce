// Owned FPN coefficients for tests: six vectors per CFA channel, exposed as the kernels'
// ChannelCoeffs_t array.
#pragma once

#include <array>
#include <vector>

#include "core/raw/channel_coeffs.h"

namespace quorvex::test {

struct FpnCoefficientSet {
    // [channel][0..5] = c0t, c0b, c1t, c1b, c2t, c2b; one value per channel column.
    std::array<std::array<std::vector<double>, 6>, 4> values;
    std::array<double, 4> mu{0.0, 0.0, 0.0, 0.0};
    std::array<ChannelCoeffs_t, 4> table{};

    // All-zero coefficients for a frame of the given width.
    explicit FpnCoefficientSet(int width) {
        for (auto& channel : values) {
            for (auto& v : channel) v.assign(static_cast<size_t>(width / 2), 0.0);
        }
        refresh();
    }

    std::vector<double>& c0(int channel, bool bottom) { return values[channel][bottom ? 1 : 0]; }
    std::vector<double>& c1(int channel, bool bottom) { return values[channel][bottom ? 3 : 2]; }
    std::vector<double>& c2(int channel, bool bottom) { return values[channel][bottom ? 5 : 4]; }

    // Call after changing mu (the vectors' storage never moves).
    void refresh() {
        for (int k = 0; k < 4; ++k) {
            table[k] = ChannelCoeffs_t{values[k][0].data(), values[k][1].data(), values[k][2].data(),
                                       values[k][3].data(), values[k][4].data(), values[k][5].data(), mu[k]};
        }
    }
    const ChannelCoeffs_t* coeffs() {
        refresh();
        return table.data();
    }
};

}  // namespace quorvex::test
