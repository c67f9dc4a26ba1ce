/*
 * Rounds the duration once to whole hundredths of a second and cuts all fields from that integer,
 * so a carry reaches every field: 1440 frames at 24 make 6000, shown as "01:00".
 */
#include "app/export/frame_duration_text.h"

#include <cmath>
#include <limits>

namespace quorvex::app {
namespace {

constexpr double kFallbackFrameRate = 24.0;
constexpr double kSlowestFrameRate = 0.1;
constexpr quint64 kCentisecondsPerHour = 360000;
constexpr quint64 kCentisecondsPerMinute = 6000;

QString twoDigits(quint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QChar('0')); }

}  // namespace

// NaN fails the comparison too and so gets the fallback; the result is always above zero, fit to
// divide by.
double EffectiveFrameRate(double fps) { return fps > kSlowestFrameRate ? fps : kFallbackFrameRate; }

quint64 FrameDurationCentiseconds(quint64 frames, double fps) {
    const double centiseconds =
        std::round(static_cast<double>(frames) / EffectiveFrameRate(fps) * 100.0);
    // A count past the 64-bit range (an absurd clip) saturates instead of wrapping.
    constexpr double kLimit = static_cast<double>(std::numeric_limits<quint64>::max());
    // As a double the maximum rounds up to 2^64, so whatever is below it fits the cast.
    if (!(centiseconds < kLimit)) return std::numeric_limits<quint64>::max();
    return static_cast<quint64>(centiseconds);
}

QString FormatFrameDuration(quint64 frames, double fps, bool forceHours, bool fractional) {
    const quint64 cs = FrameDurationCentiseconds(frames, fps);
    const quint64 hours = cs / kCentisecondsPerHour;
    // 372550 is 3725 whole seconds: 3725 % 3600 = 125, giving 2 minutes, with 5 seconds and 1 hour
    // beside it.
    const quint64 minutes = (cs / 100 % 3600) / 60;
    const quint64 seconds = cs / 100 % 60;
    if (cs >= kCentisecondsPerHour || forceHours)
        return QStringLiteral("%1:%2:%3")
            .arg(twoDigits(hours), twoDigits(minutes), twoDigits(seconds));
    if (cs >= kCentisecondsPerMinute && !fractional)
        return QStringLiteral("%1:%2").arg(twoDigits(minutes), twoDigits(seconds));
    return QStringLiteral("%1:%2.%3")
        .arg(twoDigits(minutes), twoDigits(seconds), twoDigits(cs % 100));
}

}  // namespace quorvex::app
