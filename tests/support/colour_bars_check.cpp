/*
 * Judges a developed picture through a pixel callback, so it is tied to no image type. It samples
 * the centre of eight equal bars in the upper two thirds, then nine points along the ramp below,
 * and gathers the faults in one text instead of stopping at the first. Blocks reach two pixels to
 * each side of their centre without clamping, so the picture must be large enough to hold them.
 */
#include "tests/support/colour_bars_check.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace quorvex::test {

namespace {

// The mean of a 5 x 5 block, so that demosaicing and compression speckle do not decide.
DisplayRgb blockMean(const std::function<DisplayRgb(int, int)>& pixel, int cx, int cy) {
    DisplayRgb sum{};
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const DisplayRgb p = pixel(cx + dx, cy + dy);
            for (int c = 0; c < 3; ++c) sum[c] += p[c] / 25.0;
        }
    return sum;
}

double maxOf(const DisplayRgb& p) { return std::max({p[0], p[1], p[2]}); }
double chromaOf(const DisplayRgb& p) { return maxOf(p) - std::min({p[0], p[1], p[2]}); }

// Hue in degrees, 0..360.
double hueOf(const DisplayRgb& p) {
    const double chroma = chromaOf(p);
    // Grey has no hue, and dividing by its chroma would be a division by zero. The 0 returned is
    // also red's hue, so callers must test chroma as well.
    if (chroma <= 0.0) return 0.0;
    const double top = maxOf(p);
    double hue = 0.0;
    // The largest channel picks the third of the circle. Adding 6 keeps hues just below red
    // positive: (1, 0, 0.5) gives -0.5 + 6 = 5.5, which is 330 degrees.
    if (top == p[0]) {
        hue = std::fmod((p[1] - p[2]) / chroma + 6.0, 6.0);
    } else if (top == p[1]) {
        hue = (p[2] - p[0]) / chroma + 2.0;
    } else {
        hue = (p[0] - p[1]) / chroma + 4.0;
    }
    return hue * 60.0;
}

double hueDistance(double a, double b) {
    // Hue wraps round: 350 and 10 differ by 340 one way and 20 the other, and the smaller counts.
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

std::string text(const DisplayRgb& p) {
    std::ostringstream out;
    out << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
    return out.str();
}

}  // namespace

std::string CheckDevelopedBars(const std::function<DisplayRgb(int x, int y)>& pixel, int width,
                               int height) {
    std::ostringstream faults;
    // Clearing the lowest bit puts the edge on an even row: a height of 50 gives 33, then 32.
    const int rampTop = (height * 2 / 3) & ~1;
    static const char* const kNames[8] = {"white",   "yellow", "cyan", "green",
                                          "magenta", "red",    "blue", "black"};
    static const double kHues[8] = {0, 60, 180, 120, 300, 0, 240, 0};
    for (int bar = 0; bar < 8; ++bar) {
        // The odd sixteenths of the width are the bar centres: at width 1600, bar 0 is read at 100
        // and bar 7 at 1500.
        const DisplayRgb p = blockMean(pixel, (2 * bar + 1) * width / 16, rampTop / 2);
        // White and black are judged by level, not hue, so their entries in kHues are never read.
        if (bar == 0) {
            if (std::min({p[0], p[1], p[2]}) < 0.85 || chromaOf(p) > 0.08)
                faults << "white bar is " << text(p) << "\n";
        } else if (bar == 7) {
            if (maxOf(p) > 0.1) faults << "black bar is " << text(p) << "\n";
        } else if (hueDistance(hueOf(p), kHues[bar]) > 20.0 || chromaOf(p) < 0.6 * maxOf(p) ||
                   maxOf(p) < 0.5) {
            faults << kNames[bar] << " bar is " << text(p) << " (hue " << hueOf(p) << ")\n";
        }
    }
    const int rampY = (rampTop + height) / 2;
    // Starts below any real mean, so the first step has nothing to rise above.
    double previous = -1.0;
    for (int step = 1; step <= 9; ++step) {
        const DisplayRgb p = blockMean(pixel, step * (width - 1) / 10, rampY);
        const double mean = (p[0] + p[1] + p[2]) / 3.0;
        if (chromaOf(p) > 0.06)
            faults << "ramp at " << step * 10 << "% is not neutral: " << text(p) << "\n";
        // Each point must be at least 0.02 lighter than its left neighbour; a flat stretch is a
        // fault.
        if (mean < previous + 0.02)
            faults << "ramp at " << step * 10 << "% does not rise: " << text(p) << "\n";
        previous = mean;
    }
    return faults.str();
}

}  // namespace quorvex::test
