#include "app/ui/widgets/preset_drawer_shadow.h"

#include <QPainter>
#include <cmath>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

// The edge sits 10 px out from the sheet and blurs with a 14 px sigma; at full strength the
// shadow is a faint 16 % of the text colour.
constexpr double kEdgeOffset = 10.0;
constexpr double kSigma = 14.0;
constexpr double kStrength = 0.16;

}  // namespace

PresetDrawerShadow::PresetDrawerShadow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("presetDrawerShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

double PresetDrawerShadow::columnAlpha(int distance) {
    return 0.5 * std::erfc((distance - 0.5 - kEdgeOffset) / (kSigma * std::sqrt(2.0))) * kStrength;
}

void PresetDrawerShadow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The light palette's text colour in both appearances: a shadow never glows.
    QColor color = theme::activeBrandThemePalette(false).TEXT;
    for (int x = 0; x < width(); ++x) {
        color.setAlphaF(static_cast<float>(columnAlpha(width() - x)));
        painter.fillRect(QRect(x, 0, 1, height()), color);
    }
}

}  // namespace quorvex::app::ui
