/*
 * Turns a settings struct into display text in one pass, with no state kept between calls.
 * presetSummary fills an image, a frame and a lens template, each looked up through translated,
 * and joins the results. Numbers are formatted before they go in, so rounding and the explicit
 * plus sign do not depend on the translation.
 */
#include "app/ui/widgets/preset_summary.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>
#include <limits>

namespace quorvex::app::ui {
namespace {

// The context string is part of the lookup key: texts filed under another context would come back
// untranslated.
QString translated(const char* text) {
    return QCoreApplication::translate("PresetPanelDialog", text);
}

// Zero and negative values get no added sign: 0.5 with 2 decimals gives "+0.50", 0 gives "0.00".
QString signedFixed(double value, int decimals) {
    const QString text = QString::number(value, 'f', decimals);
    return value > 0 ? QStringLiteral("+") + text : text;
}

}  // namespace

int roundHalfAwayFromZero(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined; infinities end here too. -2.5 rounds to -3.
    if (rounded <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (rounded >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(rounded);
}

QString presetSummary(const quorvex::core::VadoSettings& s, bool detailed) {
    // Each chained arg fills the lowest-numbered marker left, so the calls must stay in the order
    // %1 to %6.
    const QString image =
        (detailed
             ? translated("Image: Exposure %1 EV · Lightness %2 · WB %3K · Tint %4 · Contrast %5 · "
                          "Saturation %6")
             : translated("Image: %1 EV · %2 · %3K · %4 · %5 · %6"))
            .arg(signedFixed(s.exposureCompensation, 2))
            .arg(s.lightness)
            .arg(s.wb)
            .arg(signedFixed(s.tint, 1))
            .arg(roundHalfAwayFromZero(s.contrast))
            .arg(roundHalfAwayFromZero(s.saturation));

    QString frame = s.outputWidth < 1 || s.outputHeight < 1
                        ? translated("Frame: Source")
                        : translated("Frame: %1 × %2").arg(s.outputWidth).arg(s.outputHeight);
    // A rule other than 1 or 2 reads as Fit.
    frame += s.fitRule == 2   ? translated(" · Crop")
             : s.fitRule == 1 ? translated(" · Fill")
                              : translated(" · Fit");

    // A direction that is neither 0 nor 1 reads as Horizontal.
    const QString lens = s.anamorphicDirection == 0
                             ? translated("Lens: Off")
                             : translated("Lens: %1 %2")
                                   .arg(s.anamorphicDirection == 1 ? translated("Vertical")
                                                                   : translated("Horizontal"))
                                   .arg(QString::number(s.anamorphicSqueezeFactor, 'f', 2));

    return QStringList{image, frame, lens}.join(QLatin1Char('\n'));
}

}  // namespace quorvex::app::ui
