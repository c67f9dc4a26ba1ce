/*
 * Evens out the level step at the middle of a 16-bit Bayer frame by adding whole-number offsets to
 * the samples from about the middle row down. integerServo estimates one correction per zone and
 * interpolates the zones over the channel columns. Each pass then quantises trial rows around the
 * boundary, fits the step they produce and adds the resulting deltas to the G1/G2 and R/B rows.
 * The final rows are quantised anew for each channel row and applied. The trial rows must use the
 * same phases and row mapping as the final write loops, or the passes would tune a different
 * pattern.
 */
#include "core/raw/field_servo_integer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/raw/field_servo_estimation.h"
#include "core/raw/field_servo_float.h"
#include "core/raw/field_servo_geometry_check.h"

namespace quorvex::core {

namespace {

constexpr uint32_t kGoldenRatio = 0x9E3779B1u;
constexpr uint32_t kSaltG1G2 = 1;
constexpr uint32_t kSaltRB = 18;
constexpr int kDefaultFractionBits = 3;

// The lowbias32 mixer after its first xor-shift.
uint32_t mixTail(uint32_t s) {
    // The products wrap modulo 2^32, as the mixer needs; each caller does the first xor-shift
    // itself because the two place the salt differently.
    s *= 0x7FEB352Du;
    s ^= s >> 15;
    s *= 0x846CA68Bu;
    s ^= s >> 16;
    return s;
}

// The largest mixer result, 2^32 - 1, is exact in a double and scales to just below 1, so a phase
// never reaches 1.
constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;

// The limits are tested before the cast because converting a double outside the int16 range is
// undefined.
int16_t saturateToInt16(double value) {
    if (value >= std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (value <= std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(value);
}

}  // namespace

// Mixes the salt in before the first xor-shift, application_row_phase after it. For a salt below
// 65536 the shift by 16 moves no salt bit down, so both return the same phase; this holds for
// salts 1 and 18. A salt with higher bits would make trial and applied rounding differ.
double window_row_phase(uint32_t row, uint32_t salt) {
    uint32_t s = (row * kGoldenRatio) ^ salt;
    s ^= s >> 16;
    return mixTail(s) * kTwoToMinus32;
}

double application_row_phase(uint32_t row, uint32_t salt) {
    uint32_t s = row * kGoldenRatio;
    s ^= s >> 16;
    s ^= salt;
    return mixTail(s) * kTwoToMinus32;
}

// Each output is the difference of two successive floors of the running sum plus phase, so
// unsaturated outputs add up to the last floor. With four values of 0.3, 3 fraction bits and phase
// 0.5, each value becomes 0.25, the floors are 0, 1, 1, 1 and the outputs 0, 1, 0, 0. What
// saturation cuts off is not carried to the next column.
void quantize_row(const double* values, int count, int fractionBits, double phase, int16_t* out) {
    // Counts below 1 give whole-number steps and larger ones wrap at 32: 3 gives steps of 1/8, 35
    // also means 3, and 32 means 0.
    const int bits = fractionBits < 1 ? 0 : fractionBits % 32;
    const double g = std::ldexp(1.0, bits);
    double sum = 0.0;
    double previousFloor = 0.0;  // floor(S(-1) + p) taken as 0
    for (int j = 0; j < count; ++j) {
        sum += std::nearbyint(values[j] * g) / g;
        const double currentFloor = std::floor(sum + phase);
        out[j] = saturateToInt16(currentFloor - previousFloor);
        previousFloor = currentFloor;
    }
}

// The phase depends on the absolute row number, not the position in the window, so a row keeps its
// rounding phase from pass to pass. Rows before boundaryRow are skipped and keep the zeros from
// assign.
QuantizedWindow quantize_window(const std::vector<double>& values, int firstRow, int rowCount,
                                int boundaryRow, int fractionBits, uint32_t salt) {
    QuantizedWindow window;
    window.firstRow = firstRow;
    window.rowCount = std::max(rowCount, 0);
    window.columns = static_cast<int>(values.size());
    window.values.assign(static_cast<size_t>(window.rowCount) * values.size(), 0);
    for (int i = 0; i < window.rowCount; ++i) {
        const int row = firstRow + i;
        if (row < boundaryRow) continue;
        quantize_row(values.data(), window.columns, fractionBits,
                     window_row_phase(static_cast<uint32_t>(row), salt),
                     window.values.data() + static_cast<size_t>(i) * values.size());
    }
    return window;
}

namespace {

// Window row whose quantisation channel k sees at channel row i: G1 and R see nothing at row H
// (mapped to the unquantised row H - 1), B and G2 see row H's pattern at row H - 1.
int windowRowFor(int channel, int i, int H) {
    if ((channel == 0 || channel == 1) && i == H) return H - 1;
    if ((channel == 2 || channel == 3) && i == H - 1) return H;
    return i;
}

// Returns 0 on success and -1 for rejected arguments, which leave dst untouched. A disabled config
// still copies the frame and clears the debug record.
int integerServo(const uint16_t* src, uint16_t* dst, int height, int width, uint16_t white,
                 const FieldServoConfig_t* config, FieldServoDebug_t* debug) {
    if (src == nullptr || dst == nullptr || !valid_servo_geometry(height, width) ||
        (config != nullptr && !valid_servo_config(*config))) {
        fail_debug(debug);
        return -1;
    }
    const size_t count = static_cast<size_t>(height) * static_cast<size_t>(width);
    if (config != nullptr && config->enabled == 0) {
        if (dst != src) std::memmove(dst, src, count * sizeof(uint16_t));
        if (debug != nullptr) std::memset(debug, 0, sizeof(*debug));
        return 0;
    }
    FieldServoConfig_t cfg = config != nullptr ? *config : field_servo_default_config_c();
    if (config == nullptr) {
        cfg.passes = 1;
        cfg.quantBits = kDefaultFractionBits;
    }
    const int chW = width / 2;
    const int chH = height / 2;
    const int H = height / 4;

    ServoEstimate estimate;
    estimate_field_servo(src, height, width, static_cast<double>(white), cfg, estimate);
    const BoundaryResult& b = estimate.result;
    const int W = estimate.geometry.halfWindow;
    const int zones = cfg.zones;

    std::vector<double> zoneCorrection(static_cast<size_t>(zones));
    for (size_t z = 0; z < zoneCorrection.size(); ++z) zoneCorrection[z] = b.estimate[z] * b.gain[z];
    std::vector<double> rowsG1G2 = interpolate_zones(zoneCorrection, chW);
    // Both row sets start equal and part only through their own deltas; with passes at 0 or less
    // the loop is skipped and they are applied as they are.
    std::vector<double> rowsRB = rowsG1G2;

    std::vector<double> deltaG(static_cast<size_t>(zones));
    std::vector<double> deltaRB(static_cast<size_t>(zones));
    for (int pass = 0; pass < cfg.passes; ++pass) {
        // The window covers channel rows H - W - 1 to H + W: with H = 4 and W = 2 that is six
        // rows, 1 to 6.
        const QuantizedWindow qG = quantize_window(rowsG1G2, H - W - 1, 2 * W + 2, H, cfg.quantBits, kSaltG1G2);
        const QuantizedWindow qRB = quantize_window(rowsRB, H - W - 1, 2 * W + 2, H, cfg.quantBits, kSaltRB);
        for (int z = 0; z < zones; ++z) {
            double predicted[4] = {0.0, 0.0, 0.0, 0.0};
            bool valid[4] = {false, false, false, false};
            for (int first : {0, 2}) {
                // G1 and G2 read the G1/G2 quantisation, R and B the R/B one.
                auto valueFor = [&](int k, const QuantizedWindow& q) {
                    // k is copied since the returned lambda outlives that parameter; q refers to a
                    // window that lives for the whole pass.
                    return [&, k](int i, int m) {
                        const int windowRow = windowRowFor(k, i, H) - q.firstRow;
                        // Rows outside the window count as uncorrected.
                        if (windowRow < 0 || windowRow >= q.rowCount) return 0.0;
                        return static_cast<double>(kFieldEdge[k]) *
                               q.values[static_cast<size_t>(windowRow) * static_cast<size_t>(q.columns) +
                                        static_cast<size_t>(m)];
                    };
                };
                const int ka = first;
                const int kb = first + 1;
                auto valueA = valueFor(ka, ka == 0 ? qG : qRB);
                auto valueB = valueFor(kb, kb == 3 ? qG : qRB);
                double nAbove = 0.0;
                double nBelow = 0.0;
                valid[ka] = valid[kb] = fit_edge_step_pair(estimate, z, H + kFieldEdge[ka], valueA, valueB,
                                                           predicted[ka], predicted[kb], nAbove, nBelow);
            }
            const size_t zi = static_cast<size_t>(z);
            servo_zone_deltas(b, zi, predicted, valid, deltaG[zi], deltaRB[zi]);
        }
        add_zone_steps(deltaG, deltaRB, chW, rowsG1G2, rowsRB);
    }

    if (dst != src) std::memmove(dst, src, count * sizeof(uint16_t));
    // The margin is not checked beforehand; if it is NaN, every comparison below fails and no
    // sample changes.
    const double protect = static_cast<double>(white) - cfg.saturationMargin;
    const int whiteInt = white;
    // Only samples whose source value is below the protect level change; dst may alias src, but
    // every sample is read before it is written.
    auto correct = [&](size_t at, int delta) {
        const int value = src[at];
        if (!(value < protect)) return;
        // The sum is formed in int, so it can pass either end before the clamp: with white 1023,
        // 1010 + 20 gives 1023 and 3 - 5 gives 0.
        dst[at] = static_cast<uint16_t>(std::clamp(value + delta, 0, whiteInt));
    };
    std::vector<int16_t> qG(static_cast<size_t>(chW));
    std::vector<int16_t> qRB(static_cast<size_t>(chW));
    auto quantizeFor = [&](int row) {
        quantize_row(rowsG1G2.data(), chW, cfg.quantBits, application_row_phase(static_cast<uint32_t>(row), kSaltG1G2),
                     qG.data());
        quantize_row(rowsRB.data(), chW, cfg.quantBits, application_row_phase(static_cast<uint32_t>(row), kSaltRB),
                     qRB.data());
    };
    // Channel rows H - 1 and H: B and G2 only, one shared quantisation (that of row H).
    quantizeFor(H);
    // For height 16, H is 4 and this changes pixel rows 7 and 9. Row 8, holding G1 and R of
    // channel row 4, stays as it is, just as windowRowFor assumes.
    for (int i = H - 1; i <= H; ++i) {
        const size_t odd = static_cast<size_t>(2 * i + 1) * static_cast<size_t>(width);
        for (int j = 0; j < chW; ++j) {
            correct(odd + static_cast<size_t>(2 * j), qRB[static_cast<size_t>(j)]);
            correct(odd + static_cast<size_t>(2 * j + 1), qG[static_cast<size_t>(j)]);
        }
    }
    for (int i = H + 1; i < chH; ++i) {
        quantizeFor(i);
        const size_t even = static_cast<size_t>(2 * i) * static_cast<size_t>(width);
        const size_t odd = even + static_cast<size_t>(width);
        for (int j = 0; j < chW; ++j) {
            // Widened to int so that negating -32768 gives 32768 instead of overflowing int16.
            const int g = qG[static_cast<size_t>(j)];
            const int rb = qRB[static_cast<size_t>(j)];
            correct(even + static_cast<size_t>(2 * j), -g);
            correct(even + static_cast<size_t>(2 * j + 1), -rb);
            correct(odd + static_cast<size_t>(2 * j), rb);
            correct(odd + static_cast<size_t>(2 * j + 1), g);
        }
    }
    copy_debug(debug, b, zoneCorrection, cfg, W);
    return 0;
}

}  // namespace

}  // namespace quorvex::core

extern "C" {

// Turns a failed allocation into -2, distinct from the -1 of rejected arguments, so that bad_alloc
// does not cross the C interface.
int field_stream_servo_c(const uint16_t* src, uint16_t* dst, int height, int width, uint16_t white,
                         const FieldServoConfig_t* config, FieldServoDebug_t* debug) {
    try {
        return quorvex::core::integerServo(src, dst, height, width, white, config, debug);
    } catch (const std::bad_alloc&) {
        quorvex::core::fail_debug(debug);
        return -2;
    }
}

}  // extern "C"
