// Colour statistics of a developed frame (float RGBA read back from the ISP) and the small JSON
// file the headless render writes them to.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace quorvex::app {

struct RenderStatistics {
    int width = 0;
    int height = 0;
    double meanRgb[3] = {0.0, 0.0, 0.0};
    float maxRgb[3] = {0.0f, 0.0f, 0.0f};
    double superWhiteRatio = 0.0;       // any channel above 1.0
    double clipRatioRgb[3] = {0.0, 0.0, 0.0};  // channel at or above 0.99
    double brightMagentaRatio = 0.0;    // luma above 0.75 and (R + B) / 2 - G above 0.06
    double brightYellowRatio = 0.0;     // luma above 0.75 and G - (R + B) / 2 above 0.06
};

// rgba holds width x height pixels of four floats; alpha is ignored.
RenderStatistics computeRenderStatistics(const std::vector<float>& rgba, int width, int height);

// The JSON text: one key per line in a fixed order, numbers in QTextStream's default notation.
QString renderStatisticsJson(const RenderStatistics& stats);

}  // namespace quorvex::app
