// Pictures of the GL tests as the preview would show them: a developed texture read back, its
// area average (box) onto fewer pixels, its linear-filtered sampling onto them (what a bare
// bilinear minification shows), and the mean absolute difference of two such pictures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/gpu/gl_entry_points.h"

namespace quorvex::test {

// An RGBA float picture, row 0 first (the texture's first row).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<double> rgba;
    double at(int x, int y, int c) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + c]; }
};

inline Picture readTexture(unsigned texture, int width, int height) {
    std::vector<float> samples(static_cast<size_t>(width) * height * 4, -1.0f);
    core::QV_glBindTexture(GL_TEXTURE_2D, texture);
    core::QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    core::QV_glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, samples.data());
    core::QV_glBindTexture(GL_TEXTURE_2D, 0);
    return Picture{width, height, std::vector<double>(samples.begin(), samples.end())};
}

// The area average onto width x height pixels: each source pixel weighted by its overlap.
inline Picture boxReduce(const Picture& source, int width, int height) {
    Picture out{width, height, std::vector<double>(static_cast<size_t>(width) * height * 4, 0.0)};
    const double sx = static_cast<double>(source.width) / width;
    const double sy = static_cast<double>(source.height) / height;
    for (int oy = 0; oy < height; ++oy) {
        const double y0 = oy * sy, y1 = (oy + 1) * sy;
        for (int ox = 0; ox < width; ++ox) {
            const double x0 = ox * sx, x1 = (ox + 1) * sx;
            double sum[4] = {0, 0, 0, 0};
            double area = 0.0;
            for (int y = static_cast<int>(y0); y < std::min(source.height, static_cast<int>(std::ceil(y1))); ++y) {
                const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                for (int x = static_cast<int>(x0); x < std::min(source.width, static_cast<int>(std::ceil(x1))); ++x) {
                    const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
                    for (int c = 0; c < 4; ++c) sum[c] += w * source.at(x, y, c);
                    area += w;
                }
            }
            for (int c = 0; c < 4; ++c) out.rgba[(static_cast<size_t>(oy) * width + ox) * 4 + c] = sum[c] / area;
        }
    }
    return out;
}

// Linear filtering at the centres of width x height pixels spread over the part x0..x1, y0..y1
// of the picture (in its pixels, the edges of the part, not texel centres), clamped at its edges:
// what a linear-filtered draw of that part onto those pixels shows.
inline Picture linearSampleRegion(const Picture& source, double x0, double y0, double x1, double y1, int width,
                                  int height) {
    Picture out{width, height, std::vector<double>(static_cast<size_t>(width) * height * 4, 0.0)};
    auto at = [&](int x, int y, int c) {
        return source.at(std::clamp(x, 0, source.width - 1), std::clamp(y, 0, source.height - 1), c);
    };
    for (int oy = 0; oy < height; ++oy) {
        const double v = y0 + (oy + 0.5) / height * (y1 - y0) - 0.5;
        const int y = static_cast<int>(std::floor(v));
        const double fy = v - y;
        for (int ox = 0; ox < width; ++ox) {
            const double u = x0 + (ox + 0.5) / width * (x1 - x0) - 0.5;
            const int x = static_cast<int>(std::floor(u));
            const double fx = u - x;
            for (int c = 0; c < 4; ++c) {
                const double top = at(x, y, c) * (1 - fx) + at(x + 1, y, c) * fx;
                const double bottom = at(x, y + 1, c) * (1 - fx) + at(x + 1, y + 1, c) * fx;
                out.rgba[(static_cast<size_t>(oy) * width + ox) * 4 + c] = top * (1 - fy) + bottom * fy;
            }
        }
    }
    return out;
}

// The same over the whole picture.
inline Picture linearSample(const Picture& source, int width, int height) {
    return linearSampleRegion(source, 0.0, 0.0, source.width, source.height, width, height);
}

// Mean absolute difference of one channel (0 red, 1 green, 2 blue) in 8-bit steps.
inline double meanAbsoluteDifference255(const Picture& a, const Picture& b, int channel) {
    double sum = 0.0;
    for (size_t i = static_cast<size_t>(channel); i < a.rgba.size(); i += 4) sum += std::fabs(a.rgba[i] - b.rgba[i]);
    return 255.0 * sum / (static_cast<double>(a.rgba.size()) / 4.0);
}

// The absolute difference of one channel that `share` (0..1) of the pixels do not exceed, in
// 8-bit steps.
inline double absoluteDifferencePercentile255(const Picture& a, const Picture& b, int channel, double share) {
    std::vector<double> differences;
    differences.reserve(a.rgba.size() / 4);
    for (size_t i = static_cast<size_t>(channel); i < a.rgba.size(); i += 4) {
        differences.push_back(std::fabs(a.rgba[i] - b.rgba[i]));
    }
    if (differences.empty()) return 0.0;
    const size_t count = differences.size();
    const size_t rank = std::min(count - 1, static_cast<size_t>(share * static_cast<double>(count)));
    std::nth_element(differences.begin(), differences.begin() + static_cast<std::ptrdiff_t>(rank), differences.end());
    return 255.0 * differences[rank];
}

}  // namespace quorvex::test
