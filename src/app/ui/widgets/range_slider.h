// A two-handle slider for a sub-range [lower, upper] of [minimum, maximum], horizontal or
// vertical, with either handle optional. A small self-contained widget; the preview's timeline
// is the time range bar.
#pragma once

#include <QColor>
#include <QWidget>

namespace quorvex::app::ui {

class RangeSlider : public QWidget {
    Q_OBJECT
public:
    enum Option { LeftHandle = 0x1, RightHandle = 0x2, DoubleHandles = LeftHandle | RightHandle };
    Q_DECLARE_FLAGS(Options, Option)

    // Horizontal, no handles, in the application's appearance.
    explicit RangeSlider(QWidget* parent = nullptr);
    RangeSlider(Qt::Orientation orientation, Options type, QWidget* parent = nullptr,
                bool dark = false);

    QSize minimumSizeHint() const override;

    int GetMinimun() const { return m_minimum; }
    int GetMaximun() const { return m_maximum; }
    int GetLowerValue() const { return m_lowerValue; }
    int GetUpperValue() const { return m_upperValue; }

    void SetRange(int aMinimum, int aMaximum);
    void SetMinimum(int aMinimum) { setMinimum(aMinimum); }
    void SetMaximum(int aMaximum) { setMaximum(aMaximum); }
    void SetLowerValue(int aLowerValue) { setLowerValue(aLowerValue); }
    void SetUpperValue(int aUpperValue) { setUpperValue(aUpperValue); }

    // The handles' squares in widget coordinates.
    QRect firstHandleRect() const;
    QRect secondHandleRect() const;

public slots:
    void setLowerValue(int aLowerValue);
    void setUpperValue(int aUpperValue);
    void setMinimum(int aMinimum);
    void setMaximum(int aMaximum);

signals:
    void lowerValueChanged(int aLowerValue);
    void upperValueChanged(int aUpperValue);
    void rangeChanged(int aMin, int aMax);
    // After a drag: nIsLower 1 with the lower value, or 0 with the upper value.
    void releasemouse(int nIsLower, int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Stores the ordered range and moves both handles to its ends.
    void applyRange(int minimum, int maximum);
    int validLength() const;
    int handlePosition(int value) const;
    QRect handleRect(int position) const;
    // The range's width for the position formulas: an empty range counts as 1, so both
    // handles sit at its start instead of dividing by zero.
    int effectiveInterval() const;
    int axisCoordinate(QPoint point) const;
    int axisLength() const;
    int crossLength() const;

    int m_minimum = 0;
    int m_maximum = 100;
    int m_lowerValue = 0;
    int m_upperValue = 100;
    bool m_firstHandlePressed = false;
    bool m_secondHandlePressed = false;
    int m_interval = 100;
    int m_delta = 0;
    QColor m_backgroundColorEnabled = Qt::white;
    QColor m_backgroundColorDisabled = Qt::white;
    QColor m_backgroundColor = Qt::white;
    Qt::Orientation m_orientation = Qt::Horizontal;
    Options m_type;
    bool m_isDark = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RangeSlider::Options)

}  // namespace quorvex::app::ui
