// Frames and in-memory calibrations for the corrector tests.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/interfaces/raw_frame.h"
#include "core/raw/calibration_data.h"
#include "tests/support/calibration_archive.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core::testing {

// A decoded GRBG frame as a decoder hands it out: `data` and `sourceData` share one buffer.
inline RawFrame makeFrame(int width, int height, int stride, const std::function<int(int x, int y)>& value,
                          int iso = 400, float white = 1023.0f) {
    RawFrame frame;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.stride = static_cast<uint32_t>(stride);
    // The stride counts samples, not bytes, and must be at least the width: with less, rows would
    // overlap and the last one would run past the buffer. Padding samples between width and stride
    // stay 0.
    frame.data = std::make_shared<SampleBuffer>(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        // The cast reduces values modulo 65536, so a callback that returns -1 stores 65535.
        for (int x = 0; x < width; ++x) (*frame.data)[static_cast<size_t>(y) * stride + x] = static_cast<uint16_t>(value(x, y));
    }
    // An in-place write through one pointer shows through the other, so a test that needs the
    // untouched input has to keep its own copy.
    frame.sourceData = frame.data;
    frame.metadata.bayerPattern = BayerPattern::GRBG;
    frame.metadata.whiteLevel = white;
    frame.metadata.iso = iso;
    return frame;
}

// There is no bounds check: an x from width up to stride - 1 reads padding, and a larger x lands
// in the next row.
inline uint16_t sampleAt(const RawFrame& frame, int x, int y) {
    return (*frame.data)[static_cast<size_t>(y) * frame.stride + x];
}

// CFA channel of a sample: 0 G1, 1 R, 2 B, 3 G2.
inline int channelOf(int x, int y) { return (y % 2) * 2 + (x % 2); }

using CoefficientFn = std::function<double(int group, int channel, int term, int column)>;

inline std::shared_ptr<CalibrationData> makeCalibration(int chW, int chH, int half, std::initializer_list<int> groups,
                                                        const CoefficientFn& coefficient, double mu = 64.0) {
    auto data = std::make_shared<CalibrationData>();
    data->ch_w = chW;
    data->ch_h = chH;
    data->half = half;
    for (int group : groups) {
        std::array<CalibrationCoeffSet, 4> channels;
        for (int ch = 0; ch < 4; ++ch) {
            // The position in this array is the `term` number the coefficient callback receives: 0
            // is c0t, 3 is c1b, 5 is c2b. Reordering the entries would silently change what
            // existing callbacks mean.
            std::vector<double>* terms[6] = {&channels[ch].c0t, &channels[ch].c0b, &channels[ch].c1t,
                                             &channels[ch].c1b, &channels[ch].c2t, &channels[ch].c2b};
            for (int t = 0; t < 6; ++t) {
                // Each term holds one coefficient per channel column, so chW sets the vector
                // length; chH is stored but sizes nothing here.
                terms[t]->resize(static_cast<size_t>(chW));
                for (int j = 0; j < chW; ++j) (*terms[t])[j] = coefficient(group, ch, t, j);
            }
            channels[ch].mu = mu;
        }
        data->groups.emplace(group, channels);
    }
    return data;
}

// Writes a calibration archive into `dir` and returns its path.
inline std::string writeCalibration(const test::TempDir& dir, const test::CalibrationSpec& spec,
                                    const std::string& name = "calibration.npz") {
    const std::string path = (dir / name).string();
    test::writeBytes(path, test::buildZip(test::calibrationEntries(spec)));
    return path;
}

}  // namespace quorvex::core::testing
