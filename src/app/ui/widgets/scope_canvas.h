// The drawing surface of the scopes panel: keeps a copy of the last display and RAW scope
// records and paints them as waveform or histogram, overlaid or separated by channel. Traces are
// rendered into one cached premultiplied image with integer table look-ups.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "core/scope/raw_scope_data.h"
#include "core/scope/scope_data.h"

namespace quorvex::app::ui {

class ScopeCanvas : public QWidget {
public:
    enum DisplayMode : int32_t { WaveformOverlay = 0, WaveformSeparate = 1, HistogramOverlay = 2, HistogramSeparate = 3 };

    static constexpr int kDefaultBrightness = 30;

    explicit ScopeCanvas(QWidget* parent = nullptr);

    void setScopeData(const core::ScopeData& data);
    void setRawScopeData(const core::RawScopeData& data);
    void setRawSource(bool raw);
    void setDisplayMode(int mode);
    void setChannelEnabled(int channel, bool enabled);
    void setBrightness(int brightness);
    // Empties both records.
    void clearData();

    const core::ScopeData& scopeData() const { return m_preview; }
    const core::RawScopeData& rawScopeData() const { return m_raw; }
    bool rawSource() const { return m_rawSource; }
    int displayMode() const { return m_mode; }
    bool channelEnabled(int channel) const;
    int brightness() const { return m_brightness; }

    // Trace gain of a brightness 0..100: 0.1 at 0, 1 at 50, 3 at 100.
    static double brightnessFactor(int brightness);
    // The preview histogram's peak: the largest bin over the enabled channels, at least 1.
    static uint32_t histogramPeak(const core::ScopeData& data, const bool (&enabled)[4]);
    // A RAW channel histogram reduced to 256 bins (codes repeat when the range is below 256).
    static std::array<uint64_t, 256> reduceRawHistogram(const std::vector<uint64_t>& histogram, int codeRange);
    // The value a RAW histogram is scaled to: the 251st smallest of the 256 bins.
    static uint64_t rawHistogramReference(const std::array<uint64_t, 256>& bins);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawGrid(QPainter& painter, const QRectF& plot, bool waveform, bool separate);
    void drawWaveform(QPainter& painter, const QRectF& plot, bool separate);
    void drawHistogram(QPainter& painter, const QRectF& plot, bool separate);
    void drawRawWaveform(QPainter& painter, const QRectF& plot, bool separate);
    void drawRawHistogram(QPainter& painter, const QRectF& plot, bool separate);
    void paintTrace(QPainter& painter, QPointF origin, int width, int height, const uint32_t* counts,
                    int columns, int rows, QColor colour, double gain);
    void prepareTraceLayer(int width, int height);

    core::ScopeData m_preview;
    core::RawScopeData m_raw;
    bool m_rawSource = false;
    int32_t m_mode = WaveformOverlay;
    bool m_channelEnabled[4] = {true, true, true, true};
    int32_t m_brightness = kDefaultBrightness;
    QImage m_traceLayer;
    std::vector<uint32_t*> m_scanLines;
    std::vector<int32_t> m_rowToBin;
    uint32_t m_columnAccumulator[256] = {};
    uint32_t m_levelSums[257] = {};
    uint32_t m_ramps[2][4096] = {};
    uint32_t m_rampLimits[2] = {};
};

}  // namespace quorvex::app::ui
