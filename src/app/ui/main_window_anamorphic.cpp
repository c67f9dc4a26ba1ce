// Desqueeze ratios: the built-in and saved custom ratios, the ratio combo box, committing and
// removing ratios, and when the desqueeze controls can be used.
#include <QComboBox>
#include <QDialog>
#include <QSettings>
#include <QTimer>

#include <algorithm>

#include "app/ui/anamorphic_controls.h"
#include "app/ui/desqueeze_ratios.h"
#include "app/ui/main_window.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"

namespace quorvex::app::ui {
namespace {

// A ratio travels as text in the combo's item data and as a float in currentAnamorphicFactor; the
// item text is for display. Picking an entry, committing typed text and removing the ratio in
// force end in the same steps: store the factor, sync the clip state, rebuild the export
// resolutions, then refresh the mat, the ISP parameters and the GL view. Selections made by code
// block the combo's signals, so they do not start those steps a second time. The custom list has
// to be loaded before the combo is filled from it.
const char* const kCustomRatiosKey = "anamorphic/customSqueezeFactors";
constexpr int kRatioErrorHintMs = 1400;
constexpr int kCustomPromptDelayMs = 120;

// The combo entry whose data is the text; -1 for none.
int ratioIndex(const QComboBox* combo, const QString& value) { return combo->findData(value); }

// A negative index means the ratio was not found, and the present selection is kept. The earlier
// blocked state is put back, so this also works inside a caller that has already blocked the
// combo.
void selectQuietly(QComboBox* combo, int index) {
    if (index < 0) return;
    const bool blocked = combo->blockSignals(true);
    combo->setCurrentIndex(index);
    combo->blockSignals(blocked);
}

}  // namespace

void MainWindow::loadCustomAnamorphicFactors() {
    customSqueezeFactors = CustomRatiosFromStored(QSettings().value(QString::fromLatin1(kCustomRatiosKey)).toStringList());
}

void MainWindow::saveCustomAnamorphicFactors() const {
    // Sorting applies to the stored copy; the list in memory keeps the order in which ratios were
    // added.
    QSettings().setValue(QString::fromLatin1(kCustomRatiosKey), SortedByRatioValue(customSqueezeFactors));
}

QString MainWindow::anamorphicFactorDisplayText(const QString& value) const {
    // A saved 1.85 that is not built in reads "1.85 (Custom)"; a value that is both saved and
    // built in stays plain.
    if (customSqueezeFactors.contains(value) && !IsBuiltInRatio(value)) return tr("%1 (Custom)").arg(value);
    return value;
}

void MainWindow::populateAnamorphicFactorOptions() {
    QComboBox* combo = ui.comboBox_AnamorphicFactor;
    if (combo == nullptr) return;
    // Read before clear(), which would take the current data with it.
    const QString remembered = currentAnamorphicFactorValue();
    const bool blocked = combo->blockSignals(true);
    combo->clear();
    for (const QString& ratio : FullRatioList(customSqueezeFactors)) combo->addItem(anamorphicFactorDisplayText(ratio), ratio);
    combo->addItem(tr("Custom..."), QString::fromLatin1(kAddCustomRatioData));
    int index = remembered.isEmpty() ? -1 : ratioIndex(combo, remembered);
    // A ratio that is no longer listed falls back to 1.00. Signals are blocked, so this moves the
    // combo alone and leaves currentAnamorphicFactor as it was.
    if (index < 0) index = ratioIndex(combo, QStringLiteral("1.00"));
    if (index >= 0) combo->setCurrentIndex(index);
    fitComboDisplayText(combo);
    combo->blockSignals(blocked);
}

void MainWindow::applyAnamorphicFactorChange(float factor) {
    if (isQueueTabCurrent()) return;
    // Stored first, so that the calls below work with the new factor.
    currentAnamorphicFactor = factor;
    syncCurrentFileState();
    populateExportResolutionOptions(true);
    updateVideoAspectMat();
    syncISPParams();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
}

// Returns true once the ratio is applied; a current queue tab, a missing combo or rejected text
// gives false. Both ends of the range are accepted.
bool MainWindow::commitAnamorphicFactorText(const QString& text, bool showError) {
    QComboBox* combo = ui.comboBox_AnamorphicFactor;
    if (isQueueTabCurrent() || combo == nullptr) return false;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value < kMinDesqueezeRatio || value > kMaxDesqueezeRatio) {
        if (showError)
            showSettingsWidgetHint(combo, tr("Ratio must be 1.00-2.50 with up to 2 decimals"), true, kRatioErrorHintMs);
        // Rejected text puts the combo back on the ratio still in force.
        selectQuietly(combo, ratioIndex(combo, CanonicalRatioText(currentAnamorphicFactor)));
        return false;
    }
    const QString canonical = CanonicalRatioText(value);
    // A new ratio is added once, and the combo is rebuilt before the lookup below, which needs its
    // entry to exist.
    if (!customSqueezeFactors.contains(canonical) && !IsBuiltInRatio(canonical)) {
        customSqueezeFactors.append(canonical);
        saveCustomAnamorphicFactors();
        populateAnamorphicFactorOptions();
    }
    if (const int index = ratioIndex(combo, canonical); index >= 0) {
        // Without the block, onAnamorphicFactorChanged would run the same update just before the
        // call below does.
        const bool blocked = combo->blockSignals(true);
        combo->setCurrentIndex(index);
        combo->setItemText(index, anamorphicFactorDisplayText(canonical));
        combo->blockSignals(blocked);
    }
    applyAnamorphicFactorChange(static_cast<float>(value));
    return true;
}

void MainWindow::removeCustomAnamorphicFactor(const QString& value, bool selectNeighbour) {
    QComboBox* combo = ui.comboBox_AnamorphicFactor;
    if (combo == nullptr) return;
    // Taken before the removal, so the same position then holds the entry that followed. With six
    // entries, removing position 2 selects the old position 3; removing position 5 is clamped to
    // 4, the new last one.
    const int position = FullRatioList(customSqueezeFactors).indexOf(value);
    if (!customSqueezeFactors.contains(value)) return;
    customSqueezeFactors.removeAll(value);
    // Asked before the rebuild, which would already have moved the combo to its fallback.
    const bool wasInForce = currentAnamorphicFactorValue() == value;
    saveCustomAnamorphicFactors();
    populateAnamorphicFactorOptions();
    if (!wasInForce || !selectNeighbour) return;
    const QStringList remaining = FullRatioList(customSqueezeFactors);
    const QString next =
        remaining.isEmpty() ? QStringLiteral("1.00") : remaining.at(std::clamp(position, 0, int(remaining.size()) - 1));
    selectQuietly(combo, ratioIndex(combo, next));
    applyAnamorphicFactorChange(next.toFloat());
}

void MainWindow::onAnamorphicDirectionChanged(int /*index*/) {
    if (settingsCommitInProgress || isQueueTabCurrent()) return;
    // Comes first because the direction also decides whether the ratio can be used.
    updateAnamorphicAvailability();
    populateExportResolutionOptions(true);
    syncCurrentFileState();
    updateVideoAspectMat();
    syncISPParams();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
}

void MainWindow::onAnamorphicFactorChanged(int index) {
    QComboBox* combo = ui.comboBox_AnamorphicFactor;
    // An index below zero means the combo has no selection, as when it is emptied.
    if (settingsCommitInProgress || index < 0 || isQueueTabCurrent() || combo == nullptr) return;
    const QString data = combo->itemData(index).toString();
    if (data == QLatin1String(kAddCustomRatioData)) {
        // The entry only opens the popup; the ratio in force stays chosen.
        const QString inForce = CanonicalRatioText(currentAnamorphicFactor);
        combo->hidePopup();
        combo->clearFocus();
        QPointer<QComboBox> guarded(combo);
        // The tab may change or the combo may go during the delay, so both are checked again.
        // Using the window as context drops the call if the window is destroyed first.
        QTimer::singleShot(kCustomPromptDelayMs, this, [this, guarded, inForce] {
            if (isQueueTabCurrent() || guarded == nullptr) return;
            int previous = ratioIndex(guarded, inForce);
            if (previous < 0) previous = ratioIndex(guarded, QStringLiteral("1.00"));
            selectQuietly(guarded, previous);
            promptForCustomAnamorphicFactor();
        });
        return;
    }
    bool ok = false;
    const float value = data.toFloat(&ok);
    if (!ok) return;
    currentAnamorphicFactor = value;
    syncCurrentFileState();
    populateExportResolutionOptions(true);
    updateVideoAspectMat();
    syncISPParams();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
}

QString MainWindow::currentAnamorphicFactorValue() const {
    const QComboBox* combo = ui.comboBox_AnamorphicFactor;
    if (combo == nullptr) return QString();
    const QVariant data = combo->currentData();
    // While the "Custom..." entry is selected, the ratio in force is reported instead of the
    // marker.
    if (data.toString() == QLatin1String(kAddCustomRatioData)) return CanonicalRatioText(currentAnamorphicFactor);
    if (!data.isValid()) return combo->currentText();
    return data.toString();
}

void MainWindow::updateAnamorphicAvailability() {
    QComboBox* direction = ui.comboBox_AnamorphicDirection;
    QComboBox* ratio = ui.comboBox_AnamorphicFactor;
    if (direction == nullptr || ratio == nullptr) return;
    QComboBox* fitRule = ui.comboBox_frame_fit_rule;
    // Item data 1 is Fill. Without a fit rule combo this is true, but usable below is then false,
    // so the controls are still disabled.
    const bool notFill = fitRule == nullptr || fitRule->currentData().toInt() != 1;
    const bool usable = !isQueueTabCurrent() && fitRule != nullptr && fitRule->isEnabled();
    updateAnamorphicControls(direction, ratio, usable && notFill);
    // The Fill explanation is shown when Fill alone makes the controls inactive.
    if (notFill || !usable) {
        direction->setToolTip(tr("Choose which axis should be desqueezed for preview and RGB exports."));
        ratio->setToolTip(tr("Desqueeze ratio presets and custom values from 1.00 to 2.50. Disabled while direction "
                             "is Off; the stored ratio is retained."));
    } else {
        const QString inactive = tr("Desqueeze is inactive in Fill mode: Fill stretches the frame to the target, so the "
                                    "desqueeze ratio has no visible effect. Choose Fit or Crop to apply desqueeze.");
        direction->setToolTip(inactive);
        ratio->setToolTip(inactive);
    }
}

}  // namespace quorvex::app::ui
