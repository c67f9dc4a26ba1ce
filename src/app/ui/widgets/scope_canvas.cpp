/*
 * Paints video level statistics as waveform traces or histogram curves over a grid of level lines.
 * The setters store their input and schedule a repaint; paintEvent draws the background and grid,
 * then picks one of four draw methods from the source flag and the display mode. Waveforms go
 * through paintTrace, which turns per-column level counts into coloured pixels in one cached image
 * and draws it before the next channel reuses it. The image, its row tables, the colour ramps and
 * the sums are shared scratch members, so traces must be painted one after another.
 */
#include "app/ui/widgets/scope_canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvex::app::ui {
namespace {

const QColor kColors[3] = {QColor(0xff, 0x00, 0x00), QColor(0x00, 0xff, 0x00), QColor(0x00, 0x66, 0xff)};
const QColor kRawColors[4] = {QColor(0xff, 0x28, 0x28), QColor(0x46, 0xdc, 0x5a), QColor(0x23, 0xff, 0x7d),
                              QColor(0x28, 0x64, 0xff)};
// Each level is twice the one before plus one, on the 0..255 scale that the grid maps to the
// plot's width or height.
constexpr int kStopLevels[] = {0, 1, 3, 7, 15, 31, 63, 127, 255};
constexpr int kPlotInset = 5;

// Traces add up where they overlap, so levels on which the channels agree read white instead of
// showing only the channel drawn last.
constexpr QPainter::CompositionMode kTraceComposition = QPainter::CompositionMode_Plus;

// Band of a RAW channel when separated: R on top, both greens in the middle, B at the bottom.
int rawBand(int channel) { return channel == 0 ? 0 : (channel == 3 ? 2 : 1); }

}  // namespace

ScopeCanvas::ScopeCanvas(QWidget* parent) : QWidget(parent) {}

void ScopeCanvas::setScopeData(const core::ScopeData& data) {
    m_preview = data;
    update();
}

void ScopeCanvas::setRawScopeData(const core::RawScopeData& data) {
    m_raw = data;
    update();
}

// Switches which record is painted; both stay stored, so switching back needs no new data.
void ScopeCanvas::setRawSource(bool raw) {
    m_rawSource = raw;
    update();
}

void ScopeCanvas::setDisplayMode(int mode) {
    // The order of the modes matters: paintEvent takes values below 2 as waveforms.
    m_mode = std::clamp(mode, 0, 3);
    update();
}

// One set of switches serves both sources, but the indices differ: 2 is blue in the preview and
// the second green in RAW, where blue is 3. The preview does not use index 3.
void ScopeCanvas::setChannelEnabled(int channel, bool enabled) {
    if (channel < 0 || channel > 3) return;
    m_channelEnabled[channel] = enabled;
    update();
}

bool ScopeCanvas::channelEnabled(int channel) const {
    return channel >= 0 && channel <= 3 && m_channelEnabled[channel];
}

void ScopeCanvas::setBrightness(int brightness) {
    m_brightness = std::clamp(brightness, 0, 100);
    update();
}

// Source, mode, channel switches and brightness survive; only the data goes.
void ScopeCanvas::clearData() {
    m_preview = core::ScopeData();
    m_raw = core::RawScopeData();
    update();
}

// Two exponentials that meet at 1 for brightness 50, with a wider span below than above: 30 gives
// 10^-0.4, about 0.4, and 75 gives 3^0.5, about 1.73.
double ScopeCanvas::brightnessFactor(int b) {
    const double t = (b - 50) / 50.0;
    return b > 50 ? std::pow(3.0, t) : std::pow(10.0, t);
}

uint32_t ScopeCanvas::histogramPeak(const core::ScopeData& data, const bool (&enabled)[4]) {
    // Starting at 1 keeps log1p of the peak above zero, so drawHistogram can divide by it even
    // when the bins are empty or no channel is enabled.
    uint32_t peak = 1;
    for (int c = 0; c < 3; ++c) {
        if (!enabled[c]) continue;
        for (uint32_t v : data.histogram[c]) peak = std::max(peak, v);
    }
    return peak;
}

// Sums equal slices of the code range into 256 bins: with 4096 codes each bin takes 16, so bin 1
// holds codes 16 to 31. Codes past the end of a short histogram count as zero, and a range of zero
// or less gives empty bins.
std::array<uint64_t, 256> ScopeCanvas::reduceRawHistogram(const std::vector<uint64_t>& histogram, int codeRange) {
    std::array<uint64_t, 256> bins{};
    if (codeRange <= 0) return bins;
    const int64_t range = codeRange;
    const int64_t size = static_cast<int64_t>(histogram.size());
    for (int64_t i = 0; i < 256; ++i) {
        const int64_t first = range * i / 256;
        // Below 256 codes a slice can be empty, so it is widened to one code: with a range of 128,
        // bins 0 and 1 both read code 0.
        const int64_t last = std::max(first, range * (i + 1) / 256 - 1);
        uint64_t sum = 0;
        for (int64_t code = first; code <= last && code < size; ++code) sum += histogram[static_cast<size_t>(code)];
        bins[static_cast<size_t>(i)] = sum;
    }
    return bins;
}

uint64_t ScopeCanvas::rawHistogramReference(const std::array<uint64_t, 256>& bins) {
    // nth_element reorders its input, so it works on a copy. At most five bins can exceed the
    // result, which keeps a few spikes from flattening the curve; with five or fewer non-empty
    // bins it is zero.
    std::array<uint64_t, 256> sorted = bins;
    std::nth_element(sorted.begin(), sorted.begin() + 250, sorted.end());
    return sorted[250];
}

void ScopeCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), QColor(0x1c, 0x1c, 0x1c));
    const QRectF plot = QRectF(rect()).adjusted(kPlotInset, kPlotInset, -kPlotInset, -kPlotInset);
    const bool waveform = m_mode < 2;
    const bool separate = m_mode == WaveformSeparate || m_mode == HistogramSeparate;
    drawGrid(painter, plot, waveform, separate);
    // The RAW methods check their own record and return early, leaving just the grid; the preview
    // record is checked here for both of its modes.
    if (m_rawSource) {
        if (waveform) {
            drawRawWaveform(painter, plot, separate);
        } else {
            drawRawHistogram(painter, plot, separate);
        }
    } else if (m_preview.columns > 0 && !m_preview.waveform.empty()) {
        if (waveform) {
            drawWaveform(painter, plot, separate);
        } else {
            drawHistogram(painter, plot, separate);
        }
    }
}

void ScopeCanvas::drawGrid(QPainter& painter, const QRectF& plot, bool waveform, bool separate) {
    QPen dashed(QColor(255, 255, 255, 64), 1, Qt::DashLine, Qt::SquareCap);
    painter.setPen(dashed);
    const double left = plot.left();
    const double top = plot.top();
    const double width = plot.width();
    const double height = plot.height();
    if (waveform) {
        for (int k : kStopLevels) {
            // Level 0 lies on the bottom edge and 255 on the top one, matching the traces, where
            // brighter levels are higher. These lines span the whole width, so separated waveforms
            // need no grid of their own.
            const double y = top + height - height * k / 255.0;
            painter.drawLine(QPointF(left, y), QPointF(left + width, y));
        }
        return;
    }
    for (int k : kStopLevels) {
        const double x = left + width * k / 255.0;
        painter.drawLine(QPointF(x, top), QPointF(x, top + height));
    }
    const int bands = separate ? 3 : 1;
    int divisions = 4;
    if (!separate) {
        // Taller plots get more rows: 2 below a height of 100, 4 from 100, 8 from 350 and 16 from
        // 600. The floor matters for small heights, since a plain cast would turn -0.2 into 0 and
        // give 4 rows at height 50.
        const int exponent = static_cast<int>(std::floor((height - 100.0) / 250.0)) + 2;
        divisions = std::min(16, 1 << std::clamp(exponent, 0, 4));
    }
    const double bandHeight = height / bands;
    for (int band = 0; band < bands; ++band) {
        const double bandTop = top + band * bandHeight;
        // Starts at 1 to leave the band borders free for the solid lines drawn afterwards.
        for (int i = 1; i < divisions; ++i) {
            const double y = bandTop + bandHeight * i / divisions;
            painter.drawLine(QPointF(left, y), QPointF(left + width, y));
        }
    }
    if (separate) {
        painter.setPen(QPen(QColor(255, 255, 255, 80), 1, Qt::SolidLine, Qt::SquareCap));
        for (int band = 1; band < 3; ++band) {
            const double y = top + height * band / 3.0;
            painter.drawLine(QPointF(left, y), QPointF(left + width, y));
        }
    }
}

void ScopeCanvas::drawWaveform(QPainter& painter, const QRectF& plot, bool separate) {
    painter.save();
    painter.setCompositionMode(kTraceComposition);
    // Rounded up so that the whole-pixel image covers a fractional width: a third of 500 is 166.67
    // and becomes 167. The minimum of 1 keeps a tiny widget from asking for an empty image.
    const int traceWidth = std::max(1, static_cast<int>(std::ceil(separate ? plot.width() / 3.0 : plot.width())));
    const int traceHeight = std::max(1, static_cast<int>(std::ceil(plot.height())));
    const double gain = brightnessFactor(m_brightness);
    const size_t plane = static_cast<size_t>(m_preview.columns) * 256;
    for (int c = 0; c < 3; ++c) {
        // The counts lie channel after channel, 256 levels per column. With 100 columns a plane
        // has 25600 entries, so channel 2 starts at 51200 and is skipped unless 76800 are present.
        if (!m_channelEnabled[c] || m_preview.waveform.size() < plane * (c + 1)) continue;
        const QPointF origin(plot.left() + (separate ? c * plot.width() / 3.0 : 0.0), plot.top());
        paintTrace(painter, origin, traceWidth, traceHeight, m_preview.waveform.data() + plane * c,
                   m_preview.columns, m_preview.rows, kColors[c], gain);
    }
    painter.restore();
}

void ScopeCanvas::drawHistogram(QPainter& painter, const QRectF& plot, bool separate) {
    // One peak for all enabled channels keeps their heights comparable. Heights are logarithmic:
    // with a peak of 999, a bin of 99 reaches 4.605 / 6.908, or two thirds of the band. Brightness
    // has no effect here.
    const double peak = histogramPeak(m_preview, m_channelEnabled);
    const double logPeak = std::log1p(peak);
    const double bandHeight = separate ? plot.height() / 3.0 : plot.height();
    const int fillAlpha = separate ? 150 : 95;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int c = 0; c < 3; ++c) {
        if (!m_channelEnabled[c]) continue;
        const double base = separate ? plot.top() + (c + 1) * bandHeight : plot.bottom();
        QPainterPath path(QPointF(plot.left(), base));
        for (int i = 0; i < 256; ++i) {
            const double x = plot.left() + i * plot.width() / 255.0;
            const double y = base - bandHeight * std::log1p(m_preview.histogram[c][i]) / logPeak;
            path.lineTo(x, y);
        }
        // Drops back to the base line so that the closed path encloses the area under the curve
        // for the fill.
        path.lineTo(plot.right(), base);
        path.closeSubpath();
        QColor fill = kColors[c];
        fill.setAlpha(fillAlpha);
        painter.fillPath(path, fill);
        painter.strokePath(path, QPen(kColors[c], 1.25, Qt::SolidLine));
    }
    painter.restore();
}

void ScopeCanvas::drawRawWaveform(QPainter& painter, const QRectF& plot, bool separate) {
    // The code range is also the divisor for the black and white lines below, so it must be
    // positive.
    if (m_raw.codeRange <= 0 || m_raw.histogram.empty() || m_raw.waveformColumns < 1) return;
    const int bands = separate ? 3 : 1;
    const double bandHeight = plot.height() / bands;
    const int traceWidth = std::max(1, static_cast<int>(std::ceil(plot.width())));
    const int traceHeight = std::max(1, static_cast<int>(std::ceil(bandHeight)));
    const double gain = brightnessFactor(m_brightness);
    const size_t plane = static_cast<size_t>(m_raw.waveformColumns) * 256;
    painter.save();
    painter.setCompositionMode(kTraceComposition);
    for (int c = 0; c < 4; ++c) {
        if (!m_channelEnabled[c] || m_raw.waveform.size() < plane * (c + 1)) continue;
        // When separated, both greens land in the same band and add up there.
        const double bandTop = plot.top() + (separate ? rawBand(c) : 0) * bandHeight;
        paintTrace(painter, QPointF(plot.left(), bandTop), traceWidth, traceHeight, m_raw.waveform.data() + plane * c,
                   m_raw.waveformColumns, m_raw.sampledRows, kRawColors[c], gain);
    }
    // Ends the additive mode before the guide lines, which are blended normally over the traces.
    painter.restore();

    painter.setPen(QPen(QColor(210, 210, 210, 170), 1, Qt::DashLine));
    const double range = m_raw.codeRange;
    // Black is stored per channel, so each channel gets its line, even a disabled one: black 256
    // in a range of 4096 sits 10 pixels above the bottom of a 160 pixel band. White is a single
    // code and needs one line per band.
    for (int c = 0; c < 4; ++c) {
        const double bandTop = plot.top() + (separate ? rawBand(c) : 0) * bandHeight;
        const double y = bandTop + bandHeight - m_raw.blackCode[c] * bandHeight / range;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (int band = 0; band < bands; ++band) {
        const double bandTop = plot.top() + band * bandHeight;
        const double y = bandTop + bandHeight - m_raw.whiteCode * bandHeight / range;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
}

void ScopeCanvas::drawRawHistogram(QPainter& painter, const QRectF& plot, bool separate) {
    if (m_raw.codeRange <= 0 || m_raw.histogram.empty()) return;
    const double bandHeight = separate ? plot.height() / 3.0 : plot.height();
    const double gain = brightnessFactor(m_brightness);
    // Brightness sets the curve's opacity, held between 24 and 255: 0 gives 15, raised to 24; 50
    // gives 150; 100 gives 450, cut to 255.
    const int alpha = std::max(24, std::min(255, static_cast<int>(std::floor(150.0 * gain))));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int c = 0; c < 4; ++c) {
        if (!m_channelEnabled[c]) continue;
        const std::array<uint64_t, 256> bins =
            reduceRawHistogram(m_raw.channelHistogram[static_cast<size_t>(c)], m_raw.codeRange);
        const uint64_t reference = rawHistogramReference(bins);
        // A zero reference would make the logarithm below a zero divisor, so such a channel draws
        // no curve.
        if (reference == 0) continue;
        const double logReference = std::log1p(static_cast<double>(reference));
        const double bandTop = plot.top() + (separate ? rawBand(c) : 0) * bandHeight;
        QPainterPath path;
        for (int i = 0; i < 256; ++i) {
            const double x = plot.left() + i * plot.width() / 255.0;
            // Each channel is scaled to its own reference, not to a common peak. Bins above it are
            // cut to 1, and the factor 0.9 leaves the top tenth of the band free: with a reference
            // of 999, a bin of 99 reaches 0.6 of the band.
            const double level = std::min(1.0, std::log1p(static_cast<double>(bins[static_cast<size_t>(i)])) / logReference);
            const double y = bandTop + bandHeight - 0.9 * bandHeight * level;
            if (i == 0) {
                path.moveTo(x, y);
            } else {
                path.lineTo(x, y);
            }
        }
        QColor colour = kRawColors[c];
        colour.setAlpha(alpha);
        painter.strokePath(path, QPen(colour, 1.2, Qt::SolidLine));
    }
    painter.restore();
    painter.setPen(QPen(QColor(210, 210, 210, 170), 1, Qt::SolidLine));
    const double range = m_raw.codeRange;
    // The two lines cross all bands at once, with black taken from channel 0.
    for (const double code : {static_cast<double>(m_raw.blackCode[0]), static_cast<double>(m_raw.whiteCode)}) {
        const double x = plot.left() + code * plot.width() / range;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
}

// Rebuilds the image and its row tables only when the size changes. The stored row pointers lead
// into the image's own buffer, so whatever replaces m_traceLayer must refresh them too. New pixels
// are not cleared, because paintTrace writes each one. Both sizes must be positive.
void ScopeCanvas::prepareTraceLayer(int width, int height) {
    if (m_traceLayer.width() == width && m_traceLayer.height() == height) return;
    m_traceLayer = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    m_scanLines.resize(static_cast<size_t>(height));
    // One entry more than there are rows, so that a row can look up where the next one starts.
    m_rowToBin.resize(static_cast<size_t>(height) + 1);
    // Row r shows the levels from 255 - floor(256 r / H) downwards to the next row's; a trace lower
    // than 256 pixels gives some rows two levels, so no level falls between rows.
    for (int r = 0; r <= height; ++r) {
        if (r < height) m_scanLines[static_cast<size_t>(r)] = reinterpret_cast<uint32_t*>(m_traceLayer.scanLine(r));
        const int64_t level = 256LL * r / height;
        m_rowToBin[static_cast<size_t>(r)] = 255 - static_cast<int32_t>(std::min<int64_t>(255, level));
    }
}

void ScopeCanvas::paintTrace(QPainter& painter, QPointF origin, int width, int height, const uint32_t* counts,
                             int columns, int rows, QColor colour, double gain) {
    if (width <= 0 || height <= 0 || columns <= 0 || counts == nullptr) return;
    // A pixel column gathers either the rounded-down or the rounded-up number of source columns:
    // 500 columns on 200 pixels give 2 or 3. One colour table is built for each case, and a single
    // one when they agree.
    const int gatheredLow = std::max(1, columns / width);
    const int gatheredHigh = (columns + width - 1) / width;
    const int rampCount = gatheredHigh > gatheredLow ? 2 : 1;
    for (int ramp = 0; ramp < rampCount; ++ramp) {
        const int gathered = gatheredLow + ramp;
        // Opacity added per counted sample. Dividing by the rows and the gathered columns keeps
        // the trace equally bright at other sizes: gain 1, 816 rows and one column give 10 per
        // count, two columns give 5.
        const double perCount = gain * 32.0 * 255.0 / std::max(1, rows) / gathered;
        // The first count that reaches full opacity, 26 in the case of 10 per count. The cap of
        // 4095 is the last index of a ramp, and higher counts reuse the last entry.
        const uint32_t limit = static_cast<uint32_t>(std::clamp(std::ceil(255.0 / perCount), 1.0, 4095.0));
        m_rampLimits[ramp] = limit;
        for (uint32_t j = 0; j <= limit; ++j) {
            const int o = std::min(255, static_cast<int>(std::floor(j * perCount)));
            // The image format is premultiplied, so the colour is scaled by its opacity: 3 counts
            // at 10 give 30, and blue 0, 102, 255 becomes 0, 12, 30.
            m_ramps[ramp][j] = qRgba(colour.red() * o / 255, colour.green() * o / 255, colour.blue() * o / 255, o);
        }
    }

    prepareTraceLayer(width, height);
    for (int i = 0; i < width; ++i) {
        const int first = static_cast<int>(static_cast<int64_t>(i) * columns / width);
        // A trace wider than the data repeats columns, since at least one is always read: with 100
        // columns on 200 pixels, pixels 0 and 1 both show column 0. The products are 64-bit to
        // avoid overflow.
        const int end = std::max(static_cast<int>(static_cast<int64_t>(i + 1) * columns / width), first + 1);
        std::memset(m_columnAccumulator, 0, sizeof(m_columnAccumulator));
        for (int column = first; column < end && column < columns; ++column) {
            const uint32_t* levels = counts + static_cast<size_t>(column) * 256;
            for (int b = 0; b < 256; ++b) m_columnAccumulator[b] += levels[b];
        }
        // Running sums from the top level down, so a row reads its span of levels in one step.
        m_levelSums[0] = 0;
        for (int b = 0; b < 256; ++b) m_levelSums[b + 1] = m_levelSums[b] + m_columnAccumulator[255 - b];
        // Pixels that gathered the extra column use the second table, which would otherwise make
        // them look brighter than their neighbours.
        const int ramp = (end - first) > gatheredLow && rampCount == 2 ? 1 : 0;
        const uint32_t* colours = m_ramps[ramp];
        const uint32_t limit = m_rampLimits[ramp];
        for (int r = 0; r < height; ++r) {
            const int top = 255 - m_rowToBin[static_cast<size_t>(r)];
            // Levels are counted from 255 downwards here. In a trace taller than 256 pixels
            // several rows share a level, and the minimum span of one keeps them from reading
            // zero: at height 512, rows 0 and 1 both show level 255.
            const int below = std::max(top + 1, 255 - m_rowToBin[static_cast<size_t>(r) + 1]);
            // The last row sums to the very end because the row table stops at level 0 itself: at
            // height 128 row 127 starts at index 254, the table would end it at 255, and level 0
            // would be lost.
            const uint32_t count = r + 1 < height ? m_levelSums[below] - m_levelSums[top]
                                                  : m_levelSums[256] - m_levelSums[top];
            m_scanLines[static_cast<size_t>(r)][i] = colours[std::min(count, limit)];
        }
    }
    // Drawn with the composition mode the caller has set, which is what makes overlapping channels
    // add up.
    painter.drawImage(origin, m_traceLayer);
}

}  // namespace quorvex::app::ui
