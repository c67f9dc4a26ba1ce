/*
 * Reduces a Bayer mosaic to histograms, a waveform and black and clip counts, all indexed by CFA
 * channel. rawScopeChannel is the shared mapping: it orders the black levels, validates the
 * pattern and labels the samples. The white level and bit depth first fix the code range, which
 * sizes the histograms and bounds each sample before it is used as an index. Sampling then goes by
 * whole 2x2 quads, so a coarse step still reaches the four channels.
 */
#include "core/scope/raw_scope_data.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorvex::core {
namespace {

// Number of bits needed to write value: 1023 gives 10, 1024 gives 11, and zero or less gives 0.
int binaryDigits(int64_t value) {
    int digits = 0;
    while (value > 0) {
        ++digits;
        value >>= 1;
    }
    return digits;
}

}  // namespace

// Only the parity of x and y matters. The XORs mirror a row: for BGGR the even row gives 3, 2 and
// the odd row 1, 0.
int rawScopeChannel(BayerPattern pattern, uint32_t x, uint32_t y) {
    const int px = static_cast<int>(x & 1u);
    const bool oddRow = (y & 1u) != 0;
    switch (pattern) {
        case BayerPattern::RGGB: return px + (oddRow ? 2 : 0);
        case BayerPattern::BGGR: return oddRow ? (px ^ 1) : (px ^ 3);
        case BayerPattern::GRBG: return oddRow ? (px ^ 3) : (px ^ 1);
        case BayerPattern::GBRG: return oddRow ? px : px + 2;
        default: return -1;
    }
}

std::array<float, 4> blackLevelsByScopeChannel(const float (&positionBlack)[4],
                                               BayerPattern pattern) {
    std::array<float, 4> byChannel{positionBlack[0], positionBlack[1], positionBlack[2],
                                   positionBlack[3]};
    // Bit 0 of position is x and bit 1 is y. For GBRG, levels 10, 20, 30, 40 in reading order come
    // out as 30, 40, 10, 20.
    for (uint32_t position = 0; position < 4; ++position) {
        const int channel = rawScopeChannel(pattern, position & 1u, position >> 1);
        if (channel < 0) return byChannel;
        byChannel[static_cast<size_t>(channel)] = positionBlack[position];
    }
    return byChannel;
}

RawScopeData computeRawScopeHistogram(const uint16_t* samples, int width, int height, int stride,
                                      int bitDepth, float whiteLevel, const float* blackLevels,
                                      BayerPattern pattern, int step) {
    RawScopeData data;
    // An unknown pattern gives -1 at each position, so probing (0, 0) is enough, and channelOf
    // below cannot hold a negative index.
    if (samples == nullptr || width <= 0 || height <= 0 || bitDepth < 1 || bitDepth > 16 ||
        stride < width || step <= 0 || rawScopeChannel(pattern, 0, 0) < 0 ||
        !std::isfinite(whiteLevel) || !(whiteLevel > 0.0f)) {
        return data;
    }

    // Codes beyond 2^16 cannot matter: the depth never exceeds the 16-bit argument.
    const double roundedWhite = std::min(std::round(static_cast<double>(whiteLevel)), 1048576.0);
    const int64_t white = std::max<int64_t>(1, static_cast<int64_t>(roundedWhite));
    // The white level can lower the depth but not raise it: 16-bit samples with white 1023 are
    // treated as 10-bit, so topCode is 1023. With white 15000 the depth is 14, topCode 16383 and
    // whiteCode 15000.
    const int depth = std::min(bitDepth, binaryDigits(white));
    const uint32_t range = 1u << depth;
    const uint32_t topCode = range - 1;
    data.bitDepth = depth;
    data.codeRange = static_cast<int32_t>(range);
    data.whiteCode = static_cast<uint32_t>(std::min<int64_t>(topCode, white));
    for (int c = 0; c < 4; ++c) {
        float level = blackLevels != nullptr ? blackLevels[c] : 0.0f;
        // NaN has to go before the clamp, which would pass it on to the integer conversion.
        if (!std::isfinite(level)) level = 0.0f;
        const double rounded = std::round(static_cast<double>(level));
        data.blackCode[c] = static_cast<uint32_t>(std::clamp(rounded, 0.0, double(topCode)));
    }

    data.histogram.assign(range, 0u);
    for (auto& channel : data.channelHistogram) channel.assign(range, 0u);

    // An odd step goes up by one, so 1 becomes 2 and 3 becomes 4. Quad corners thus stay on even
    // coordinates, aligned with the CFA.
    const int64_t s = std::max<int64_t>(2, static_cast<int64_t>(step) + (step & 1));
    const int64_t columns =
        std::clamp<int64_t>((width + s - 1) / s, 1, kRawScopeMaxWaveformColumns);
    data.waveformColumns = static_cast<int32_t>(columns);
    data.sampledRows = static_cast<int32_t>(2 * ((height + s - 1) / s));
    const size_t plane = static_cast<size_t>(columns) * 256;
    data.waveform.assign(4 * plane, 0u);

    uint32_t* wave = data.waveform.data();
    uint64_t* all = data.histogram.data();
    uint64_t* perChannel[4];
    // These pointers stay valid because the vectors are not resized after this point.
    for (int c = 0; c < 4; ++c) perChannel[c] = data.channelHistogram[static_cast<size_t>(c)].data();
    int channelOf[2][2];
    for (uint32_t py = 0; py < 2; ++py)
        for (uint32_t px = 0; px < 2; ++px) channelOf[py][px] = rawScopeChannel(pattern, px, py);

    uint32_t maxCount = 0;
    for (int64_t y = 0; y < height; y += s) {
        for (int64_t x = 0; x < width; x += s) {
            // Taken from the quad's left edge, so both of its sample columns share one waveform
            // column. With width 6000 and 512 columns, x = 3000 lands in column 256.
            const int64_t column = std::min(columns - 1, x * columns / width);
            for (int dy = 0; dy < 2; ++dy) {
                const int64_t sy = y + dy;
                // An odd height or width cuts the last quad; the samples that exist still count.
                if (sy >= height) break;
                const uint16_t* row = samples + static_cast<size_t>(sy) * static_cast<size_t>(stride);
                for (int dx = 0; dx < 2; ++dx) {
                    const int64_t sx = x + dx;
                    if (sx >= width) break;
                    // Codes above the range fold into topCode, which keeps the indexes below in
                    // bounds and still counts them as clipped.
                    const uint32_t code = std::min<uint32_t>(row[sx], topCode);
                    const int c = channelOf[sy & 1][sx & 1];
                    ++all[code];
                    ++perChannel[c][code];
                    // Scales the code range to 256 levels: at depth 12, code 2048 gives bin 128.
                    // Below depth 8 some bins stay empty.
                    const size_t bin = (static_cast<size_t>(code) * 256) >> depth;
                    uint32_t& count = wave[(static_cast<size_t>(c) * columns + column) * 256 + bin];
                    ++count;
                    if (count > maxCount) maxCount = count;
                    // Strictly below, so a black level of 0 counts nothing here, whereas a sample
                    // equal to whiteCode does count as clipped.
                    if (code < data.blackCode[c]) {
                        ++data.belowBlackCount;
                        ++data.channelBelowBlackCount[c];
                    }
                    if (code >= data.whiteCode) {
                        ++data.clippedCount;
                        ++data.channelClippedCount[c];
                    }
                }
            }
        }
    }
    data.maxWaveformCount = maxCount;
    return data;
}

}  // namespace quorvex::core
