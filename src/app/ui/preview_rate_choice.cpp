/*
 * Reads a frame rate from a combo's current entry, or from a list position in kPreviewRateChoices.
 */
#include "app/ui/preview_rate_choice.h"

#include <QComboBox>
#include <QRegularExpression>

namespace quorvex::app::ui {

double PreviewRateOfChoice(const QComboBox* combo) {
    if (combo == nullptr) return 24.0;
    const double data = combo->currentData(Qt::UserRole).toDouble();
    if (data > 0.0) return data;
    static const QRegularExpression notNumber(QStringLiteral("[^0-9.]"));
    return combo->currentText().remove(notNumber).toDouble();
}

double LowSpeedTargetRate(int choiceIndex) {
    // Position -1, a combo without a selection, gives 24.0, as does 0; position 2 gives 30.0.
    if (choiceIndex < 1 || choiceIndex >= static_cast<int>(kPreviewRateChoices.size())) return 24.0;
    return kPreviewRateChoices[static_cast<size_t>(choiceIndex)];
}

}  // namespace quorvex::app::ui
