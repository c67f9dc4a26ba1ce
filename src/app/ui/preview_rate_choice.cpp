#include "app/ui/preview_rate_choice.h"

#include <QComboBox>
#include <QRegularExpression>

#include <array>

namespace quorvex::app::ui {

double PreviewRateOfChoice(const QComboBox* combo) {
    if (combo == nullptr) return 24.0;
    const double data = combo->currentData(Qt::UserRole).toDouble();
    if (data > 0.0) return data;
    static const QRegularExpression notNumber(QStringLiteral("[^0-9.]"));
    return combo->currentText().remove(notNumber).toDouble();
}

double LowSpeedTargetRate(int choiceIndex) {
    static constexpr std::array<double, 7> kRates{24.0, 25.0, 30.0, 50.0, 60.0, 100.0, 120.0};
    if (choiceIndex < 1 || choiceIndex >= static_cast<int>(kRates.size())) return 24.0;
    return kRates[static_cast<size_t>(choiceIndex)];
}

}  // namespace quorvex::app::ui
