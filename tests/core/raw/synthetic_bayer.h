// Synthetic GRBG planes for the servo tests: a flat level per channel, optional column offsets
// and a half-field step laid out the way the sensor produces it (G1 and R change field at
// channel row H + 1, B and G2 at H - 1).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quorvex::test {

struct SyntheticBayer {
    int width = 0;
    int height = 0;
    std::vector<double> values;  // row-major, width x height

    SyntheticBayer(int w, int h, double level) : width(w), height(h), values(static_cast<size_t>(w) * h, level) {}

    double& at(int row, int column) { return values[static_cast<size_t>(row) * width + column]; }

    // Adds `step` to G1 and R from channel row H + 1 and subtracts it from B and G2 from H - 1,
    // so the G1/G2 and R/B half-steps both equal `step`.
    void addHalfFieldStep(double step) {
        const int H = height / 4;
        for (int r = 0; r < height; ++r) {
            const int i = r / 2;
            const bool evenRow = (r & 1) == 0;
            if (evenRow && i >= H + 1) {
                for (int c = 0; c < width; ++c) at(r, c) += step;
            } else if (!evenRow && i >= H - 1) {
                for (int c = 0; c < width; ++c) at(r, c) -= step;
            }
        }
    }

    // Adds offset(channel, channel column) to every sample.
    void addColumnOffsets(const std::function<double(int, int)>& offset) {
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) at(r, c) += offset(2 * (r & 1) + (c & 1), c / 2);
        }
    }

    std::vector<uint16_t> samples() const {
        std::vector<uint16_t> out(values.size());
        for (size_t i = 0; i < values.size(); ++i) out[i] = static_cast<uint16_t>(values[i] + 0.5);
        return out;
    }
    std::vector<float> plane() const { return std::vector<float>(values.begin(), values.end()); }
};

}  // namespace quorvex::test
