// The timeline strip under the preview: a thin groove for the frame range, the selection between
// an in- and an out-marker, the played part in the accent colour, the playhead line, and the
// current and total time at the two ends. Setters never emit signals; only mouse edits do
// (scrubbing the playhead and dragging the markers). GUI thread only.
#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

namespace quorvex::app::ui {

class TimeRangeBar : public QWidget {
    Q_OBJECT
public:
    enum class DragMode { None = 0, StartHandle = 1, EndHandle = 2, Playhead = 3 };
    enum class HoverHandle { None = 0, Start = 1, End = 2 };

    explicit TimeRangeBar(QWidget* parent = nullptr);

    // The range in either order; the selection and the playhead are clamped into it (the
    // playhead not to the selection, even when restricted).
    void setRange(int a, int b);
    // Clamped into the range, the end not below the start. The playhead stays where it is.
    void setSelection(int start, int end);
    // Clamped into the range, or into the selection while restricted to it.
    void setPlayhead(int frame);
    // The rate the time labels use; 0.1 or less counts as 24.
    void setFps(double fps);
    void setRestrictToSelection(bool restrict);
    void setStartEnabled(bool enabled);
    void setEndEnabled(bool enabled);
    // Fixes the appearance; until then the application's appearance decides.
    void setDarkTheme(bool dark);
    // Range, selection and playhead 0, no restriction, both handles enabled; rate and theme stay.
    void reset();

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int selectionStart() const { return m_selectionStart; }
    int selectionEnd() const { return m_selectionEnd; }
    int playhead() const { return m_playhead; }
    double fps() const { return m_fps; }
    bool restrictToSelection() const { return m_restrictToSelection; }
    bool isStartEnabled() const { return m_startEnabled; }
    bool isEndEnabled() const { return m_endEnabled; }
    bool isDarkTheme() const;
    DragMode dragMode() const { return m_dragMode; }
    HoverHandle hoverHandle() const { return m_hoverHandle; }

    // Geometry in widget coordinates, for painting, hit testing and callers that place things
    // against the bar.
    QRect grooveRect() const;
    int valueToX(int value) const;
    int xToValue(int x) const;
    QRect startHandleRect() const;
    QRect endHandleRect() const;

    QSize minimumSizeHint() const override;

signals:
    void scrubStarted(int value);
    void scrubMoved(int value);
    void scrubFinished(int value);
    void selectionChanged(int start, int end);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Marker {
        QPixmap normal;
        QPixmap disabled;
        int tipX = -1;
        int tipY = -1;
        int leftExtent = -1;
        int rightExtent = -1;
    };

    void updateTimeDisplay();
    void ensureMarkerIcons();
    int labelWidthInUse() const;
    QSize markerSize(const Marker& marker) const;
    // The marker's tip in its icon; the bottom centre while the icon is not loaded.
    QPoint markerTip(const Marker& marker) const;
    QRect handleRect(const Marker& marker, int value) const;
    bool inStartZone(QPoint pos) const;
    bool inEndZone(QPoint pos) const;
    bool inPlayheadZone(QPoint pos) const;
    bool inGrooveBand(QPoint pos) const;
    // The handle whose zone holds pos, the end handle winning right of the selection's middle.
    HoverHandle handleAt(QPoint pos) const;
    int clampPlayhead(int frame) const;
    void dragTo(int x);
    void paintEmphasis(QPainter& painter, const Marker& marker, int markerX, bool enabled,
                       bool active, const QColor& glow) const;

    int m_minimum = 0;
    int m_maximum = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    int m_playhead = 0;
    double m_fps = 24.0;
    QLabel* m_currentLabel = nullptr;
    QLabel* m_totalLabel = nullptr;
    int m_labelWidth = 0;
    bool m_markerIconsValid = false;
    bool m_markerIconsDark = true;
    bool m_themeExplicit = false;
    bool m_darkTheme = false;
    Marker m_startMarker;
    Marker m_endMarker;
    DragMode m_dragMode = DragMode::None;
    int m_grabOffset = 0;
    bool m_restrictToSelection = false;
    bool m_startEnabled = true;
    bool m_endEnabled = true;
    HoverHandle m_hoverHandle = HoverHandle::None;
};

}  // namespace quorvex::app::ui
