/*
 * Estimates the bitrate of each quality tier from frame size, frame rate and CRF, and turns the
 * results into hint text. The limits come first: they give the cap and the floor between which an
 * estimate is clamped. The hint lines use the same limits to mark the tiers that ended on one of
 * them. No state is kept between calls.
 */
#include "app/ui/dialogs/encoding_hint.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "app/video/encoder_settings.h"

namespace quorvex::app::ui {
namespace {

constexpr int64_t kMbps = 1000000;
constexpr int kMacroblock = 16;

const char* const kTierNames[kEncodingTierCount] = {"Very High", "High", "Medium", "Small File"};

bool isH264(FormatType format) { return format == FormatType::H264; }
bool isHintedFormat(FormatType format) {
    return format == FormatType::H264 || format == FormatType::H265;
}

// Rounds each side up to whole macroblocks: 1920 x 1080 gives 120 x 68 = 8160.
int64_t frameSizeInMacroblocks(int width, int height) {
    const auto blocks = [](int side) -> int64_t {
        return (std::max(side, 1) + kMacroblock - 1) / kMacroblock;
    };
    return blocks(width) * blocks(height);
}

QString mbpsText(double bitsPerSecond) {
    return QString::number(bitsPerSecond / static_cast<double>(kMbps), 'f', 0);
}

}  // namespace

// Levels are tried from low to high and the first that fits wins. 3840 x 2160 has 32400
// macroblocks: at 60 fps the rate is 1944000 and level 5.2 fits, at 120 fps it is 3888000 and
// level 6.0 is taken.
EncodingLimits EncodingLimitsFor(FormatType format, int width, int height, double fps) {
    EncodingLimits limits;
    if (!isH264(format)) {
        limits.maxBitrate = 240 * kMbps;
        limits.floorBitrate = 8 * kMbps;
        return limits;
    }
    limits.floorBitrate = 12 * kMbps;
    const int64_t frameSize = frameSizeInMacroblocks(width, height);
    const double macroblockRate = fps * static_cast<double>(frameSize);
    if (frameSize <= 36864 && macroblockRate <= 2073600.0) {
        limits.h264Level = QStringLiteral("5.2");
        limits.maxBitrate = 240 * kMbps;
    } else if (frameSize <= 139264 && macroblockRate <= 4177920.0) {
        limits.h264Level = QStringLiteral("6.0");
        limits.maxBitrate = 240 * kMbps;
    } else if (macroblockRate <= 8355840.0) {
        limits.h264Level = QStringLiteral("6.1");
        limits.maxBitrate = 480 * kMbps;
    } else {
        limits.h264Level = QStringLiteral("6.2");
        limits.maxBitrate = 800 * kMbps;
    }
    return limits;
}

int64_t EstimateTierBitrate(FormatType format, int tier, int width, int height, double fps) {
    const EncodingLimits limits = EncodingLimitsFor(format, width, height, fps);
    const double factor = isH264(format) ? 0.32 : 0.22;
    // The frame rate counts by its square root: motion costs less than its frame count.
    const double base =
        factor * std::max(width, 1) * std::max(height, 1) * 24.0 * std::sqrt(fps / 24.0);
    // A negative CRF is replaced by 20, the value at which the scale below is exactly 1.
    int crf = EffectiveCrfForQuality(isH264(format), tier, width, fps);
    if (crf < 0) crf = 20;
    // Each CRF step changes the estimate by 6 percent of the base: CRF 18 gives 1.12. The clamp
    // takes hold from CRF 7 down and from 26 up.
    const double scale = std::clamp(1.0 + (20 - crf) * 0.06, 0.65, 1.75);
    // H.264 at 1920 x 1080, 24 fps and CRF 20 gives 0.32 * 1920 * 1080 * 24 = 15925248 bit/s,
    // shown as 16 Mbps.
    double estimate = scale * base;
    if (estimate < static_cast<double>(limits.floorBitrate)) {
        estimate = static_cast<double>(limits.floorBitrate);
    } else if (estimate > static_cast<double>(limits.maxBitrate)) {
        estimate = static_cast<double>(limits.maxBitrate);
    }
    return static_cast<int64_t>(estimate);
}

QStringList BuildEncodingHintLines(FormatType format, int width, int height, double fps) {
    QStringList lines;
    if (!isHintedFormat(format)) return lines;
    const EncodingLimits limits = EncodingLimitsFor(format, width, height, fps);

    QStringList tiers;
    bool onALimit = false;
    for (int tier = 0; tier < kEncodingTierCount; ++tier) {
        const int64_t estimate = EstimateTierBitrate(format, tier, width, height, fps);
        QString text = QString::fromLatin1(kTierNames[tier]) + QStringLiteral(" \u2248") +
                       mbpsText(static_cast<double>(estimate)) + QStringLiteral(" Mbps");
        // Estimates arrive already clamped, so a tier that was cut equals the limit exactly and is
        // found by this comparison.
        if (estimate >= limits.maxBitrate) {
            text += QStringLiteral(" (capped)");
            onALimit = true;
        } else if (estimate <= limits.floorBitrate) {
            text += QStringLiteral(" (floor)");
            onALimit = true;
        }
        tiers << text;
    }
    // A free function has no tr() of its own, so the context under which the strings are
    // translated is named here.
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("RenderSettingsDialog", text);
    };
    lines << tr("Target bitrate: ") + tiers.join(QStringLiteral("  \u00B7  "));
    if (onALimit) {
        lines << tr(
            "Some quality tiers share the codec bitrate limit; duplicate tiers are "
            "disabled.");
    }
    const QString maxText = mbpsText(static_cast<double>(limits.maxBitrate));
    if (!isH264(format)) {
        lines << tr("H.265 \u00B7 max %1 Mbps").arg(maxText);
        return lines;
    }
    lines << tr("H.264 Level %1 \u00B7 max %2 Mbps").arg(limits.h264Level, maxText);
    if (limits.h264Level == QLatin1String("6.1") || limits.h264Level == QLatin1String("6.2")) {
        lines << tr(
            "H.264 Level 6.1+ may have limited player compatibility at high frame rates; "
            "H.265 is recommended.");
    }
    if (H264AllowsHighProfileOnly(width, height)) {
        lines << tr(
            "Above 4K (4096x2304), H.264 supports High profile only; High was selected "
            "automatically.");
    }
    return lines;
}

}  // namespace quorvex::app::ui
