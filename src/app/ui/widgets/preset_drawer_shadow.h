// The soft shadow strip that the presets drawer casts to its left over the main window. It lets
// every mouse press through to the drawer.
#pragma once

#include <QWidget>

namespace quorvex::app::ui {

class PresetDrawerShadow : public QWidget {
    Q_OBJECT
public:
    explicit PresetDrawerShadow(QWidget* parent);

    // The opacity (0..1) of the column `distance` pixels from the sheet (1 touches it): a
    // Gaussian edge falling off over the strip.
    static double columnAlpha(int distance);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvex::app::ui
