// The notice above the time bar that tells the user a playback speed above 1x samples frames. It
// paints the background its style sheet gives "QWidget#speedSamplingNotice" and nothing else; its
// children carry the icon and the text.
#pragma once

#include <QWidget>

namespace quorvex::app::ui {

class SpeedSamplingNotice : public QWidget {
    Q_OBJECT
public:
    explicit SpeedSamplingNotice(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvex::app::ui
