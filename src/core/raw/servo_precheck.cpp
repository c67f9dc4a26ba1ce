/*
 * Estimates how strong the half-field step in a frame is, without changing a sample.
 * servo_precheck splits the width into stripes and fits a line to the FPN-corrected green values
 * on each side of the field boundary, for G1 and G2 apart. FpnReader supplies those values on
 * demand, so only the sampled positions are corrected. The intercepts give one step per stripe,
 * and the largest step, the share of bright samples and the share of stripes without a measurement
 * add up to the score that decides the bypass.
 */
#include "core/raw/servo_precheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/raw/field_servo_estimation.h"
#include "core/raw/fpn_kernels.h"

namespace quorvex::core {

namespace {

constexpr int kDefaultStride = 4;
constexpr int kMaxStride = 16;
constexpr int kMaxStripes = 16;

// The FPN value of one sample without dither (white when saturated).
struct FpnReader {
    const uint16_t* src;
    int width;
    int half;
    const ChannelCoeffs_t* coeffs;
    double white;

    double raw(int channel, int i, int j) const {
        return src[static_cast<size_t>(2 * i + kCfaRowOffset[channel]) * static_cast<size_t>(width) +
                   static_cast<size_t>(2 * j + kCfaColOffset[channel])];
    }
    // Rows from half on use the bottom coefficients, earlier rows the top ones. j indexes the
    // coefficient arrays directly, so they must start at the frame's first channel column.
    double value(int channel, int i, int j) const {
        const double r = raw(channel, i, j);
        if (!(r < white)) return white;
        const ChannelCoeffs_t& c = coeffs[channel];
        const bool bottom = i >= half;
        return bottom ? fpn_value(r, c.c0b[j], c.c1b[j], c.c2b[j], c.mu)
                      : fpn_value(r, c.c0t[j], c.c1t[j], c.c2t[j], c.mu);
    }
};

}  // namespace

int servo_precheck_stride() {
    const char* text = std::getenv("QUORVEX_RAW_SERVO_PRECHECK_STRIDE");
    if (text == nullptr || *text == '\0') return kDefaultStride;
    char* end = nullptr;
    errno = 0;
    // Trailing text is ignored, so "7abc" gives 7. strtol saturates on overflow, so a huge number
    // still ends up at 16.
    const long value = std::strtol(text, &end, 10);
    if (end == text) return kDefaultStride;
    if (value < 1) return 1;
    if (value > kMaxStride) return kMaxStride;
    return static_cast<int>(value);
}

int servo_precheck_half_window(int height, int maxHalfWindow) {
    const long long H = height / 4;
    const long long a = height / 16 < 3 ? 2 : height / 16;
    // Scales the configured window by H / 768, rounded to nearest. For height 1024 and a maximum
    // of 64, H is 256, a is 64 and b is 21, so W is 21.
    const long long b = std::min((static_cast<long long>(maxHalfWindow) * H + 384) / 768,
                                 static_cast<long long>(maxHalfWindow));
    long long W = std::min(a, b);
    if (W < 3) W = 2;
    return static_cast<int>(W);
}

ServoPrecheckResult servo_precheck(const uint16_t* src, int height, int width, int half,
                                   const ChannelCoeffs_t coeffs[4], double white,
                                   const FieldServoConfig_t& config) {
    ServoPrecheckResult result;
    const int chW = width / 2;
    const int H = height / 4;
    const int W = servo_precheck_half_window(height, config.maxHalfWindow);
    const int S = servo_precheck_stride();
    const int N = std::clamp(std::min(chW, config.zones), 1, kMaxStripes);
    result.stripeCount = N;
    result.stripeSteps.assign(static_cast<size_t>(N), 0.0);
    const double satLevel = white - config.saturationMargin;
    const double bright = white * config.brightLevel;
    const FpnReader fpn{src, width, half, coeffs, white};
    long long samples = 0;
    long long brightSamples = 0;
    int valid = 0;

    for (int s = 0; s < N; ++s) {
        // Integer scaling makes neighbouring stripes meet without gap or overlap, even when chW is
        // not a multiple of N.
        const int x0 = static_cast<int>(static_cast<long long>(s) * chW / N);
        const int x1 = static_cast<int>(static_cast<long long>(s + 1) * chW / N);
        // Each position also reads channel column v + 1, so the last channel column cannot be a
        // starting point.
        const int columnEnd = std::min(x1, chW - 1);
        // G1 above, G1 below, G2 above, G2 below.
        LineFit fits[4];
        // The even-row channels change field one channel row below the nominal boundary, the
        // odd-row channels one row above.
        const struct {
            int channel;
            int centre;
            LineFit* above;
            LineFit* below;
        } scans[2] = {{0, H + 1, &fits[0], &fits[1]}, {3, H - 1, &fits[2], &fits[3]}};
        for (const auto& scan : scans) {
            const int n = scan.centre;
            // At height 16, H is 4 and W is 2: the first scan covers channel rows 3 to 6, and its
            // 4x4 block ends at frame row 15, the last one.
            for (int i = n - W; i < n + W; ++i) {
                // The half offset puts u = 0 between rows n - 1 and n, so both lines are compared
                // at the boundary itself.
                const double u = i - n + 0.5;
                for (int v = x0; v < columnEnd; v += S) {
                    // Counted before the checks below, so saturated positions still raise the
                    // bright fraction.
                    ++samples;
                    if (fpn.raw(scan.channel, i, v) >= bright) ++brightSamples;
                    bool usable = true;
                    for (int py = 2 * i; py < 2 * i + 4 && usable; ++py) {
                        const uint16_t* row = src + static_cast<size_t>(py) * static_cast<size_t>(width);
                        for (int px = 2 * v; px < 2 * v + 4; ++px) {
                            if (!(row[px] < satLevel)) {
                                usable = false;
                                break;
                            }
                        }
                    }
                    if (!usable) continue;
                    double greens = 0.0;
                    for (int di = 0; di < 2; ++di) {
                        for (int dj = 0; dj < 2; ++dj) {
                            greens += fpn.value(0, i + di, v + dj) + fpn.value(3, i + di, v + dj);
                        }
                    }
                    // Mean of four G1 and four G2 values; positions too close to black are left
                    // out of the fits.
                    if (!(greens / 8.0 - config.blackLevel > config.minSignal)) continue;
                    const double y = fpn.value(scan.channel, i, v);
                    (i < n ? scan.above : scan.below)->add(u, y);
                }
            }
        }
        // Each fit needs a fifth of its possible samples. The integer division rounds the column
        // count up: W = 64, 60 columns and stride 4 give 15 columns and a minimum of 192.
        const double minN = W * 0.2 * ((x1 - x0 - 1 + S) / S);
        bool stripeValid = true;
        for (const LineFit& fit : fits) {
            const double det = fit.determinant();
            if (!(fit.n >= minN) || !(det >= 1e-9 || det <= -1e-9)) {
                stripeValid = false;
                break;
            }
        }
        if (!stripeValid) continue;
        // A brightness change of the scene moves both greens alike and cancels out. If G1 jumps by
        // 13 and G2 by 7, the common 10 drops out and the step is 3.
        const double step = 0.5 * ((fits[1].intercept() - fits[0].intercept()) -
                                   (fits[3].intercept() - fits[2].intercept()));
        result.stripeSteps[static_cast<size_t>(s)] = step;
        ++valid;
        // A step against the configured polarity counts as 0 here, while stripeSteps keeps its
        // sign.
        result.maxStep = std::max(result.maxStep, std::max(step * config.polarity, 0.0));
    }
    result.brightFraction = samples > 0 ? static_cast<double>(brightSamples) / static_cast<double>(samples) : 1.0;
    // With 12 of 16 stripes valid, a largest step of 0.3 and a bright fraction of 0.04, the score
    // is 0.025 + 0.3 + 0.01 = 0.335.
    result.score = 0.1 - 0.1 * valid / N + result.maxStep + 0.25 * result.brightFraction;
    // A frame without any valid stripe is never bypassed.
    result.bypass = result.score < config.precheckThreshold && valid > 0;
    return result;
}

}  // namespace quorvex::core
