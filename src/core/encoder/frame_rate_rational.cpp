#include "core/encoder/frame_rate_rational.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace quorvex::core {
namespace {

constexpr int kMaxTerm = 1000000;
constexpr int64_t kMaxDenominator = 1000000000;  // nine decimals
// The largest term FFmpeg's own rate parsing (av_parse_video_rate) allows: room for n x 1000/1001.
constexpr int kParseMaxTerm = 1001000;

// The shortest decimal that reads back as value, in plain notation ("23.976"), as a fraction
// of a power of ten; false when it does not fit.
bool decimalFraction(float value, int64_t& numerator, int64_t& denominator) {
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (error != std::errc()) return false;
    numerator = 0;
    denominator = 1;
    bool fraction = false;
    for (const char* c = text; c != end; ++c) {
        if (*c == '.') {
            fraction = true;
            continue;
        }
        if (*c < '0' || *c > '9') return false;
        if (numerator > (INT64_MAX - 9) / 10) return false;
        numerator = numerator * 10 + (*c - '0');
        if (fraction) {
            if (denominator >= kMaxDenominator) return false;
            denominator *= 10;
        }
    }
    return true;
}

}  // namespace

AVRational FrameRateRational(double fps) {
    if (!(fps > 0.0) || !std::isfinite(fps)) return AVRational{24, 1};
    if (fps > kMaxTerm) return av_d2q(fps, kMaxTerm);
    // A float widened to double is read as the float it was: its own shortest decimal is the
    // rate that was written, the double's is not ("23.97599983215332"). Any other double is read
    // as FFmpeg reads a rate.
    const auto single = static_cast<float>(fps);
    if (static_cast<double>(single) != fps) return av_d2q(fps, kParseMaxTerm);
    int64_t numerator = 0, denominator = 1;
    if (!decimalFraction(single, numerator, denominator)) return av_d2q(fps, kMaxTerm);
    AVRational rate{0, 1};
    av_reduce(&rate.num, &rate.den, numerator, denominator, kMaxTerm);
    return rate;
}

}  // namespace quorvex::core
