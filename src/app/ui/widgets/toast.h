// A short message bubble that fades in at the top centre of its window and fades out again. At
// most one is on screen; a new one replaces the old at once.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace quorvex::app::ui {

class Toast : public QWidget {
    Q_OBJECT
public:
    explicit Toast(QWidget* parent = nullptr, const QString& text = QString());

    // Replaces any toast on screen by one showing text for durationMs milliseconds.
    static void showToast(QWidget* parent, const QString& text, int durationMs);
    // The toast on screen, or null.
    static Toast* current();

    void showToast(int durationMs);
    void applyTheme(bool dark);
    // The rectangle, in global coordinates, the toast is centred against.
    QRect anchorGeometry() const;
    void reposition();

    QString text() const;
    QColor background() const { return backgroundColor; }
    QColor border() const { return borderColor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label = nullptr;
    QPointer<QWidget> anchor;
    QColor backgroundColor;
    QColor borderColor;
};

}  // namespace quorvex::app::ui
