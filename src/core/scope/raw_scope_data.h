// Sensor-code scope statistics of a RAW Bayer frame: code histograms per CFA channel, a
// per-channel RAW waveform and black / clip counts. A plain value, copied through queued signals.
//
// CFA channel index of every per-channel field: 0 red, 1 green on the red rows, 2 green on the
// blue rows, 3 blue, whatever the sensor's pattern.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/interfaces/raw_frame.h"

namespace quorvex::core {

struct RawScopeData {
    int32_t bitDepth = 0;   // effective code depth N
    int32_t codeRange = 0;  // 2^N
    uint32_t whiteCode = 0;
    uint32_t blackCode[4] = {};
    std::vector<uint64_t> histogram;  // codeRange entries, all channels
    std::array<std::vector<uint64_t>, 4> channelHistogram;
    int32_t waveformColumns = 0;  // 1..512 when there is data
    int32_t sampledRows = 0;      // 2 * ceil(height / step)
    // Channel-major: (channel c, column x, bin b) at (c * waveformColumns + x) * 256 + b.
    std::vector<uint32_t> waveform;
    uint32_t maxWaveformCount = 0;
    uint64_t belowBlackCount = 0;
    uint64_t clippedCount = 0;
    uint64_t channelBelowBlackCount[4] = {};
    uint64_t channelClippedCount[4] = {};
};

constexpr int kRawScopeMaxWaveformColumns = 512;

// CFA channel (0 R, 1 G on red rows, 2 G on blue rows, 3 B) of the sample at (x, y); -1 for an
// unknown pattern.
int rawScopeChannel(BayerPattern pattern, uint32_t x, uint32_t y);

// Frame metadata keeps black levels per 2x2 position in reading order; the scope wants them per
// CFA channel. Unknown patterns keep the order they came in.
std::array<float, 4> blackLevelsByScopeChannel(const float (&positionBlack)[4],
                                               BayerPattern pattern);

// Statistics of height rows of width codes (rows stride samples apart), visiting the 2x2 quads
// whose corner lies on multiples of step (rounded up to even, at least 2). blackLevels holds
// four values indexed by CFA channel, or null. Invalid arguments give the empty record.
RawScopeData computeRawScopeHistogram(const uint16_t* samples, int width, int height, int stride,
                                      int bitDepth, float whiteLevel, const float* blackLevels,
                                      BayerPattern pattern, int step);

}  // namespace quorvex::core
