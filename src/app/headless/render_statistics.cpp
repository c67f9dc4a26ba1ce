/*
 * Walks the float pixels once to gather sums, peaks and threshold counts, divides these by the
 * frame's pixel count, and formats the finished struct as JSON text in memory. No state is kept
 * between calls, and putting the text into a file is left to the caller.
 */
#include "app/headless/render_statistics.h"

#include <QTextStream>

#include <algorithm>

namespace quorvex::app {

RenderStatistics computeRenderStatistics(const std::vector<float>& rgba, int width, int height) {
    RenderStatistics stats;
    stats.width = width;
    stats.height = height;
    const size_t count = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    // At least 1, so an empty frame gives zeros instead of a division by zero.
    const double n = static_cast<double>(std::max<size_t>(count, 1));
    // A short buffer is read only as far as it holds whole pixels: 4 x 2 with 20 floats reads
    // min(8, 5) = 5. The divisor stays 8, so the other three weigh in as black.
    const size_t pixels = std::min(count, rgba.size() / 4);
    double sum[3] = {0.0, 0.0, 0.0};
    uint64_t superWhite = 0, magenta = 0, yellow = 0;
    uint64_t clipped[3] = {0, 0, 0};
    for (size_t i = 0; i < pixels; ++i) {
        const float r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
        const float channel[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            sum[c] += channel[c];
            // Peaks start at 0, so a channel negative throughout reports 0 here while its mean is
            // negative.
            stats.maxRgb[c] = std::max(stats.maxRgb[c], channel[c]);
            if (channel[c] >= 0.99f) ++clipped[c];
        }
        if (r > 1.0f || g > 1.0f || b > 1.0f) ++superWhite;
        const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        if (luma > 0.75f) {
            // For (1.0, 0.8, 1.0) luma is about 0.86 and the gap 1.0 - 0.8 = 0.2, so it counts.
            if ((r + b) / 2.0f - g > 0.06f) ++magenta;
            if (g - (r + b) / 2.0f > 0.06f) ++yellow;
        }
    }
    for (int c = 0; c < 3; ++c) {
        stats.meanRgb[c] = sum[c] / n;
        stats.clipRatioRgb[c] = static_cast<double>(clipped[c]) / n;
    }
    stats.superWhiteRatio = static_cast<double>(superWhite) / n;
    stats.brightMagentaRatio = static_cast<double>(magenta) / n;
    stats.brightYellowRatio = static_cast<double>(yellow) / n;
    return stats;
}

QString renderStatisticsJson(const RenderStatistics& stats) {
    QString text;
    QTextStream out(&text);
    out << "{\n";
    out << "  \"width\": " << stats.width << ",\n";
    out << "  \"height\": " << stats.height << ",\n";
    out << "  \"mean_rgb\": [" << stats.meanRgb[0] << ", " << stats.meanRgb[1] << ", " << stats.meanRgb[2] << "],\n";
    out << "  \"max_rgb\": [" << stats.maxRgb[0] << ", " << stats.maxRgb[1] << ", " << stats.maxRgb[2] << "],\n";
    out << "  \"super_white_ratio\": " << stats.superWhiteRatio << ",\n";
    out << "  \"clip_ratio_rgb\": [" << stats.clipRatioRgb[0] << ", " << stats.clipRatioRgb[1] << ", "
        << stats.clipRatioRgb[2] << "],\n";
    out << "  \"bright_magenta_ratio\": " << stats.brightMagentaRatio << ",\n";
    out << "  \"bright_yellow_ratio\": " << stats.brightYellowRatio << "\n";
    out << "}\n";
    out.flush();
    return text;
}

}  // namespace quorvex::app
