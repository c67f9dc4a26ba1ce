// The render-settings dialog's encoding choices (format, container, profile, quality) from the
// format matrix, the export size and rate of its drafts, and the bitrate hint.
#include <QComboBox>
#include <QLabel>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>
#include <array>

#include "app/export/export_format.h"
#include "app/ui/dialogs/encoding_hint.h"
#include "app/ui/dialogs/render_settings_dialog.h"

namespace quorvex::app::ui {
namespace {

// Display texts by id; the matrix's own labels are not shown.
QString containerText(int id) {
    // The array index is the ContainerType value, so the order of the texts must follow the enum;
    // an id outside 0 to 3 gives "Unknown" instead of reading past the end.
    static const std::array<const char*, 4> kTexts = {"MP4", "MOV", "DNG", "QVXC"};
    return id >= 0 && id < static_cast<int>(kTexts.size()) ? QString::fromLatin1(kTexts[id])
                                                           : QStringLiteral("Unknown");
}

QString profileText(int id) {
    // Indexed by the ProfileType value. Two codecs can share a text: ids 1 and 4 both read "Main",
    // so code must tell profiles apart by the item's data and not by its label.
    static const std::array<const char*, 14> kTexts = {
        "High", "Main",   "Baseline", "Main10",  "Main",         "422 Proxy",          "422 LT",
        "422",  "422 HQ", "4444",     "4444 XQ", "DNG Sequence", "QUORVEX Legacy DNG", "N/A"};
    return id >= 0 && id < static_cast<int>(kTexts.size()) ? QString::fromLatin1(kTexts[id])
                                                           : QStringLiteral("Unknown");
}

QString qualityText(int id) {
    // Indexed by the QualityType-like id of the option; ids 1 and 4 both show "High", so here too
    // the text does not identify the choice.
    static const std::array<const char*, 6> kTexts = {"Very High",  "High", "Medium",
                                                      "Small File", "High", "N/A"};
    return id >= 0 && id < static_cast<int>(kTexts.size()) ? QString::fromLatin1(kTexts[id])
                                                           : QStringLiteral("Unknown");
}

// The item a list shows when it has nothing to offer; it carries no data.
void addPlaceholder(QComboBox* combo) { combo->addItem(QStringLiteral("N/A")); }

// Refills a combo without firing its change handlers.
class ComboRefill {
public:
    // Signals are blocked before the list is cleared, because clear() changes the current index.
    // Nothing that listens to the combo runs during a refill, so the caller must refresh dependent
    // controls itself.
    explicit ComboRefill(QComboBox* combo) : combo_(combo), wasBlocked_(combo->blockSignals(true)) {
        combo_->clear();
    }
    // Puts back the earlier state rather than plain false, so a combo the caller had already
    // blocked stays blocked. Being a destructor, it also covers the early returns in the populate
    // methods.
    ~ComboRefill() { combo_->blockSignals(wasBlocked_); }
    ComboRefill(const ComboRefill&) = delete;
    ComboRefill& operator=(const ComboRefill&) = delete;

private:
    QComboBox* combo_;
    bool wasBlocked_;
};

// One item per option, the last default option current (the first when none is); the
// placeholder when there are no options.
template <typename Option>
void fillOptions(QComboBox* combo, const std::vector<Option>& options, QString (*text)(int)) {
    // The combo must be empty on entry, since count() before addItem is taken as the index of the
    // item about to be added. With the default in second place, count() is 1 and row 1 becomes
    // current.
    int current = 0;
    for (const Option& option : options) {
        if (option.isDefault) current = combo->count();
        combo->addItem(text(static_cast<int>(option.id)), static_cast<int>(option.id));
    }
    if (combo->count() == 0) addPlaceholder(combo);
    combo->setCurrentIndex(current);
}

bool isHintedFormat(FormatType format) {
    return format == FormatType::H264 || format == FormatType::H265;
}

}  // namespace

// An empty combo, or an item without data, gives the format whose value is 0, so callers get a
// usable enum value before the list is filled.
FormatType RenderSettingsDialog::currentFormat() const {
    const QVariant data = formatCombo != nullptr ? formatCombo->currentData() : QVariant();
    return static_cast<FormatType>(data.isValid() ? data.toInt() : 0);
}

// Width and height are maximised separately, so the pair need not belong to one clip: drafts of
// 3840x2160 and 2160x3840 give 3840x3840. An output width below 1 means the source width counts;
// no drafts give 0.
int RenderSettingsDialog::effectiveExportWidth() const {
    int width = 0;
    for (const RenderTaskDraft& draft : drafts_)
        width = std::max(width, draft.outputWidth >= 1 ? draft.outputWidth : draft.sourceWidth);
    return width;
}

int RenderSettingsDialog::effectiveExportHeight() const {
    int height = 0;
    for (const RenderTaskDraft& draft : drafts_)
        height =
            std::max(height, draft.outputHeight >= 1 ? draft.outputHeight : draft.sourceHeight);
    return height;
}

double RenderSettingsDialog::effectiveExportFps() const {
    // The starting value is the floor: a single 23.976 fps draft, or no draft, gives 24, while
    // drafts of 30 and 60 give 60.
    double fps = 24.0;
    for (const RenderTaskDraft& draft : drafts_)
        fps = std::max(fps, static_cast<double>(draft.uiParams.getActualFPS()));
    return fps;
}

void RenderSettingsDialog::populateFormats() {
    ComboRefill refill(formatCombo);
    for (const FormatDefinition& definition : GetFormatMatrix()) {
        const ExportFormat* row = FindExportFormat(definition.exportFormatIndex);
        // An entry without an export format row is skipped. An unavailable row hides only video
        // entries; a non-video entry stays listed.
        if (row == nullptr || (!row->available && definition.isVideo)) continue;
        formatCombo->addItem(QString::fromUtf8(definition.name), static_cast<int>(definition.type));
    }
    // Index -1 leaves no current data, which currentFormat() turns into the value 0.
    formatCombo->setCurrentIndex(formatCombo->count() > 0 ? 0 : -1);
}

// The order matters: the hint inspects which quality rows are enabled, and the file name takes its
// extension from the container, so both come after the lists they read.
void RenderSettingsDialog::onFormatChanged(int) {
    populateContainers();
    populateProfiles();
    populateQualities();
    updateEncodingHint();
    updateFilenameField();
}

void RenderSettingsDialog::populateContainers() {
    ComboRefill refill(containerCombo);
    const FormatDefinition* definition = FindFormat(currentFormat());
    if (definition != nullptr) {
        for (const ContainerOption& option : definition->containers)
            containerCombo->addItem(containerText(static_cast<int>(option.id)),
                                    static_cast<int>(option.id));
    }
    // The placeholder has no data, so filenameExtension() then falls back to the first draft's
    // container.
    if (containerCombo->count() == 0) addPlaceholder(containerCombo);
    containerCombo->setEnabled(definition != nullptr && containerCombo->count() > 1);
    containerCombo->setCurrentIndex(0);
}

void RenderSettingsDialog::populateProfiles() {
    ComboRefill refill(profileCombo);
    // Cleared first because only the High-only branch sets a tooltip; without this it would linger
    // after a switch to another format.
    profileCombo->setToolTip(QString());
    const FormatType format = currentFormat();
    // The test uses the largest size over all drafts, so one oversized clip restricts the profile
    // for the whole batch.
    if (format == FormatType::H264 && !drafts_.empty() &&
        H264AllowsHighProfileOnly(effectiveExportWidth(), effectiveExportHeight())) {
        profileCombo->addItem(profileText(static_cast<int>(ProfileType::H264High)),
                              static_cast<int>(ProfileType::H264High));
        profileCombo->setCurrentIndex(0);
        profileCombo->setEnabled(false);
        profileCombo->setToolTip(
            tr("Resolution over 4K (4096\u00D72304): H.264 only supports the High profile at "
               "this size. Main and Baseline are unavailable and have been hidden."));
        return;
    }
    const FormatDefinition* definition = FindFormat(format);
    if (definition == nullptr) {
        addPlaceholder(profileCombo);
        profileCombo->setEnabled(false);
        return;
    }
    fillOptions(profileCombo, definition->profiles, &profileText);
    profileCombo->setEnabled(profileCombo->count() > 1);
}

void RenderSettingsDialog::populateQualities() {
    ComboRefill refill(qualityCombo);
    const FormatType format = currentFormat();
    const FormatDefinition* definition = FindFormat(format);
    if (definition == nullptr) {
        addPlaceholder(qualityCombo);
        qualityCombo->setEnabled(false);
        return;
    }
    fillOptions(qualityCombo, definition->qualities, &qualityText);

    // A tier that would encode at the same bitrate as the next lower one adds nothing; the
    // current item stays even when disabled, and the hint update moves it.
    auto* model = qobject_cast<QStandardItemModel*>(qualityCombo->model());
    // The row number is used as the tier number below, which holds only when the list has exactly
    // one row per tier.
    if (isHintedFormat(format) && qualityCombo->count() == kEncodingTierCount && model != nullptr) {
        std::array<int64_t, kEncodingTierCount> estimates{};
        for (int tier = 0; tier < kEncodingTierCount; ++tier) {
            estimates[static_cast<std::size_t>(tier)] =
                EstimateTierBitrate(format, tier, effectiveExportWidth(), effectiveExportHeight(),
                                    effectiveExportFps());
        }
        // Each tier is compared with the row below it and the upper one is disabled. Estimates of
        // 40, 40, 40 and 10 disable rows 0 and 1 and keep row 2. The last row is never disabled,
        // so one choice always remains.
        for (int tier = 0; tier + 1 < kEncodingTierCount; ++tier) {
            if (estimates[static_cast<std::size_t>(tier)] ==
                estimates[static_cast<std::size_t>(tier + 1)])
                model->item(tier)->setEnabled(false);
        }
    }
    qualityCombo->setEnabled(qualityCombo->count() > 1);
}

void RenderSettingsDialog::updateEncodingHint() {
    // The flag stops a nested call from entering while the quality row is being moved.
    if (encodingHint == nullptr || updatingEncodingHint) return;
    updatingEncodingHint = true;
    const FormatType format = currentFormat();
    QStringList lines;
    if (isHintedFormat(format)) {
        // Never leave a disabled tier chosen.
        auto* model = qobject_cast<QStandardItemModel*>(qualityCombo->model());
        const int current = qualityCombo->currentIndex();
        // An index of -1 or past the end is handled like a disabled row, and is tested first
        // because item() would have nothing to return for it.
        if (model != nullptr &&
            (current < 0 || current >= model->rowCount() || !model->item(current)->isEnabled())) {
            // The search starts at the top, so the first enabled row wins: with rows 0 and 1
            // disabled, row 2 is chosen. Signals stay blocked during the move, so it does not
            // count as a user's change.
            for (int row = 0; row < model->rowCount(); ++row) {
                if (!model->item(row)->isEnabled()) continue;
                const bool wasBlocked = qualityCombo->blockSignals(true);
                qualityCombo->setCurrentIndex(row);
                qualityCombo->blockSignals(wasBlocked);
                break;
            }
        }
        lines = BuildEncodingHintLines(format, effectiveExportWidth(), effectiveExportHeight(),
                                       effectiveExportFps());
    }
    updatingEncodingHint = false;

    if (!lines.isEmpty()) {
        const QString newline = QStringLiteral("\n");
        encodingHint->setToolTip(lines.join(newline));
        // The label shows at most two lines, the first and the last, and the tooltip has them all:
        // lines A, B and C show as A and C.
        encodingHint->setText(lines.size() == 1 ? lines.first()
                                                : lines.first() + newline + lines.last());
        encodingHint->show();
    } else {
        encodingHint->clear();
        encodingHint->setToolTip(QString());
        encodingHint->hide();
    }
    // The height follows the hint once the layout has taken it in.
    QTimer::singleShot(0, this, [this] { fitHeightToContent(); });
}

}  // namespace quorvex::app::ui
