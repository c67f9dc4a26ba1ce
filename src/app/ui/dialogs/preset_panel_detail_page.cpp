// The drawer's detail page: one preset's name and settings, validated and saved in place, with
// a question before unsaved edits are left.
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ui/anamorphic_controls.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/drawer_modal.h"
#include "app/ui/dialogs/preset_panel_dialog.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/preset_card.h"
#include "app/ui/widgets/preset_summary.h"

namespace quorvex::app::ui {
namespace {

// The name field cuts a longer stored name to this length when showDetail fills it, and a later
// save writes the shortened name.
constexpr int kNameMaxLength = 30;
// Joins the fingerprint's fields; no field can hold it.
constexpr QChar kSnapshotSeparator(0x1F);
// Combo data that stands for the two size boxes. It must not contain an "x", because saveDetail
// splits the data at that letter and takes two parts as a width and a height.
const QString kCustomResolution = QStringLiteral("custom");
// Must equal the data of the Fill entry in fitCombo, which is also the number saved as fitRule.
constexpr int kFillRule = 1;

struct OutputSize {
    int width;
    int height;
};
// Each width occurs once, and resolutionText relies on that: it picks the label by width alone. An
// entry with a new width needs its own branch there, or it would be labelled 720p.
constexpr OutputSize kResolutions[] = {
    {3840, 2160}, {4096, 2160}, {1920, 1080}, {2048, 1080}, {1280, 720}};

// Lets the free functions here look texts up in the dialog's translation context, the one its own
// tr() calls use.
QString translated(const char* text) { return PresetPanelDialog::tr(text); }

QString resolutionText(const OutputSize& size) {
    const char* pattern = size.width == 3840   ? "4K UHD (%1x%2)"
                          : size.width == 4096 ? "DCI 4K (%1x%2)"
                          : size.width == 1920 ? "1080p (%1x%2)"
                          : size.width == 2048 ? "DCI 2K (%1x%2)"
                                               : "720p (%1x%2)";
    return translated(pattern).arg(size.width).arg(size.height);
}

// A parameter box whose minimum height leaves room for its fields however the sheets pad them.
class PresetParameterGroup : public QFrame {
public:
    PresetParameterGroup(const QString& name, int minimumContentHeight, QWidget* parent)
        : QFrame(parent), minimumContentHeight(minimumContentHeight) {
        setObjectName(name);
        setProperty("presetParameterGroup", true);
    }

    // Raises the height alone; the width stays what the layout asks for. The floor covers the
    // whole box, margins and title included, so a group given 104 whose content needs 90 still
    // gets 104.
    QSize minimumSizeHint() const override {
        QSize hint = QFrame::minimumSizeHint();
        hint.setHeight(qMax(hint.height(), minimumContentHeight));
        return hint;
    }

private:
    int minimumContentHeight;
};

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("presetSectionLabel"));
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("presetFieldLabel"));
    return label;
}

// A titled group on the page with a two-column grid of fields.
QGridLayout* addParameterGroup(QVBoxLayout* page, const QString& name, const QString& title,
                               int minimumContentHeight, QVBoxLayout** groupLayout = nullptr) {
    // The page layout must already be installed on its widget, since parentWidget() supplies the
    // group's parent here.
    auto* group = new PresetParameterGroup(name, minimumContentHeight, page->parentWidget());
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(12);
    layout->addWidget(sectionLabel(title, group));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The grid joins the group's layout before any field is added, because addField asks the grid
    // for its parent widget when it creates a label.
    layout->addLayout(grid);
    // Room beyond the fields' own height collects below them, not between title and fields.
    layout->addStretch(1);
    page->addWidget(group);
    // Handed out for callers that put more rows into the group, as the custom size row does. The
    // stretch is the last item at this point, so such rows go in at count() - 1.
    if (groupLayout != nullptr) *groupLayout = layout;
    return grid;
}

template <typename Input>
Input* addField(QGridLayout* grid, int row, int column, const QString& label, Input* input) {
    // Stacks the label over the input in one grid cell and returns the input with its own type, so
    // the caller can create, place and store it in one statement. An input created with the page
    // as parent becomes a child of the group once the cell joins the grid.
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(0, 0, 0, 0);
    cell->setSpacing(4);
    cell->addWidget(fieldLabel(label, grid->parentWidget()));
    cell->addWidget(input);
    grid->addLayout(cell, row, column);
    return input;
}

QSpinBox* spinBox(const QString& name, int minimum, int maximum, int step, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    return spin;
}

QDoubleSpinBox* doubleSpinBox(const QString& name, double minimum, double maximum, double step,
                              int decimals, QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(name);
    // The decimals come before the range because Qt rounds the limits to the number of decimals in
    // force when they are set.
    spin->setDecimals(decimals);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    return spin;
}

QComboBox* comboBox(const QString& name, const QList<QPair<QString, QVariant>>& items,
                    QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const auto& [text, data] : items) combo->addItem(text, data);
    return combo;
}

void selectData(QComboBox* combo, const QVariant& data) {
    // findData gives -1 for data the combo doesn't have, and the first entry is taken instead. A
    // stored fit rule of 7 would show as Fit, and the next save would write 0.
    combo->setCurrentIndex(qMax(combo->findData(data), 0));
}

// The desqueeze controls follow the fit rule: Fill leaves nothing to desqueeze.
void updatePresetAnamorphicControls(QComboBox* fit, QComboBox* direction, QWidget* ratio) {
    // Run by hand after building and filling the page as well as from the combo signals, since a
    // combo reports nothing when its index stays the same. The texts for Fill replace both usual
    // tooltips, so the user learns why the controls don't respond.
    const bool fill = fit->currentData().toInt() == kFillRule;
    updateAnamorphicControls(direction, ratio, !fill);
    const QString fillText =
        translated("Desqueeze is inactive in Fill mode. Choose Fit or Crop to apply desqueeze.");
    direction->setToolTip(
        fill ? fillText
             : translated("Choose which axis should be desqueezed for preview and RGB exports."));
    ratio->setToolTip(
        fill ? fillText
             : translated("Disabled while direction is Off; the stored ratio is retained."));
}

}  // namespace

// Builds the form once; showDetail then refills the same widgets for each preset. The returned
// scroll area has to sit at index 1 of the stack, with the list at 0, because showDetail and
// confirmDiscard go by these numbers.
QWidget* PresetPanelDialog::buildDetailPage(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("presetDetailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fields and buttons are the Tab stops; the area scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("presetDetailPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    backButton =
        headerToolButton(QStringLiteral("presetBackButton"), tr("Back to presets"), 15, page);
    backButton->setIcon(
        theme::themedIcon(QStringLiteral(":/QUORVEX/icon/back_to_presets.svg"), dark));
    header->addWidget(backButton);
    detailTitle = new QLabel(page);
    detailTitle->setObjectName(QStringLiteral("presetDetailTitle"));
    // The title is a preset name typed by the user, so characters that look like markup must
    // appear literally.
    detailTitle->setTextFormat(Qt::PlainText);
    detailTitle->setFixedHeight(38);
    header->addWidget(detailTitle);
    header->addStretch();
    QToolButton* remove = presetDeleteButton(page, dark);
    remove->setObjectName(QStringLiteral("presetDetailDelete"));
    remove->setProperty("presetDeleteAction", true);
    header->addWidget(remove);
    detailCloseButton =
        headerToolButton(QStringLiteral("presetPanelClose"), tr("Close presets"), 16, page);
    header->addWidget(detailCloseButton);
    layout->addLayout(header);

    auto* nameBox = new QWidget(page);
    nameBox->setFixedHeight(58);
    auto* nameLayout = new QVBoxLayout(nameBox);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(4);
    nameLayout->addWidget(sectionLabel(tr("PRESET NAME"), nameBox));
    nameEdit = new QLineEdit(nameBox);
    nameEdit->setObjectName(QStringLiteral("presetNameEdit"));
    nameEdit->setMaxLength(kNameMaxLength);
    nameLayout->addWidget(nameEdit);
    layout->addWidget(nameBox);

    QGridLayout* image =
        addParameterGroup(layout, QStringLiteral("presetRawGroup"), tr("Image"), 238);
    // The ranges and decimals of these boxes also shape what gets saved: a stored exposure of
    // 0.123 shows as 0.12, and saving writes 0.12 back. Steps affect the arrows and the wheel, not
    // typed values, so a WB of 5650 can be entered although the step is 100.
    exposureSpin =
        addField(image, 0, 0, tr("Exposure"),
                 doubleSpinBox(QStringLiteral("presetExposure"), -5.0, 12.0, 0.05, 2, page));
    lightnessSpin = addField(image, 0, 1, tr("Lightness"),
                             spinBox(QStringLiteral("presetLightness"), -100, 100, 1, page));
    wbSpin = addField(image, 1, 0, tr("WB / K"),
                      spinBox(QStringLiteral("presetWb"), 2000, 11000, 100, page));
    tintSpin = addField(image, 1, 1, tr("CC"),
                        doubleSpinBox(QStringLiteral("presetTint"), -16.0, 16.0, 0.1, 1, page));
    contrastSpin = addField(image, 2, 0, tr("Contrast"),
                            spinBox(QStringLiteral("presetContrast"), -100, 100, 1, page));
    saturationSpin = addField(image, 2, 1, tr("Saturation"),
                              spinBox(QStringLiteral("presetSaturation"), -100, 100, 1, page));

    QVBoxLayout* frameLayout = nullptr;
    QGridLayout* frame = addParameterGroup(layout, QStringLiteral("presetFrameGroup"), tr("FRAME"),
                                           104, &frameLayout);
    // Each entry's data is the size as "WxH" text, the form showDetail searches for and saveDetail
    // splits. Source is 0x0, so a preset that keeps the source size stores zero for both sides.
    QList<QPair<QString, QVariant>> resolutions{{tr("Source"), QStringLiteral("0x0")}};
    for (const OutputSize& size : kResolutions)
        resolutions.append(
            {resolutionText(size), QStringLiteral("%1x%2").arg(size.width).arg(size.height)});
    resolutions.append({tr("Custom"), kCustomResolution});
    resolutionCombo = addField(frame, 0, 0, tr("Resolution"),
                               comboBox(QStringLiteral("presetResolution"), resolutions, page));
    // Without these three settings the longest entry, such as "4K UHD (3840x2160)", would set the
    // combo's minimum width and could push the page wider than the drawer, where no horizontal
    // scroll bar is available.
    resolutionCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    resolutionCombo->setMinimumContentsLength(1);
    resolutionCombo->setMinimumWidth(0);
    fitCombo = addField(frame, 0, 1, tr("Fit"),
                        comboBox(QStringLiteral("presetFit"),
                                 {{tr("Fit"), 0}, {tr("Fill"), 1}, {tr("Crop"), 2}}, page));

    auto* customRow = new QWidget(page);
    customRow->setObjectName(QStringLiteral("presetCustomResolution"));
    auto* customLayout = new QHBoxLayout(customRow);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->setSpacing(12);
    // The step of 2 keeps the arrows on even sizes when starting from an even one; an odd number
    // can still be typed. The limits apply to stored sizes too: 800x600 would show as 1280x720.
    customWidthSpin = spinBox(QStringLiteral("presetCustomWidth"), 1280, 4608, 2, customRow);
    customWidthSpin->setValue(1920);
    customWidthSpin->setAccessibleName(tr("Custom width"));
    customHeightSpin = spinBox(QStringLiteral("presetCustomHeight"), 720, 3072, 2, customRow);
    customHeightSpin->setValue(1080);
    customHeightSpin->setAccessibleName(tr("Custom height"));
    customLayout->addWidget(customWidthSpin, 1);
    customLayout->addWidget(new QLabel(QStringLiteral("×"), customRow));
    customLayout->addWidget(customHeightSpin, 1);
    frameLayout->insertWidget(frameLayout->count() - 1, customRow);  // above the stretch
    // Matches the combo's initial entry, Source. From then on the index signal shows the row for
    // Custom and hides it for other entries.
    customRow->hide();

    QGridLayout* lens =
        addParameterGroup(layout, QStringLiteral("presetLensGroup"), tr("ANAMORPHIC LENS"), 104);
    desqueezeCombo =
        addField(lens, 0, 0, tr("Desqueeze"),
                 comboBox(QStringLiteral("presetDesqueeze"),
                          {{tr("Off"), 0}, {tr("Vertical"), 1}, {tr("Horizontal"), 2}}, page));
    ratioSpin = addField(lens, 0, 1, tr("Ratio"),
                         doubleSpinBox(QStringLiteral("presetRatio"), 1.0, 2.5, 0.01, 2, page));
    ratioSpin->setEnabled(false);
    // The signals aren't connected yet, so the first state and tooltips are set here.
    updatePresetAnamorphicControls(fitCombo, desqueezeCombo, ratioSpin);

    errorLabel = new QLabel(page);
    errorLabel->setObjectName(QStringLiteral("presetErrorLabel"));
    // Messages carry preset names and the store's error texts: shown as written.
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setWordWrap(true);
    errorLabel->hide();
    layout->addWidget(errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    auto* saveButton = new QPushButton(tr("SAVE CHANGES"), page);
    saveButton->setObjectName(QStringLiteral("presetSaveButton"));
    saveButton->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(saveButton, 1);
    detailLoadButton = new QPushButton(tr("LOAD"), page);
    detailLoadButton->setObjectName(QStringLiteral("presetDetailLoadButton"));
    detailLoadButton->setProperty("primaryAction", true);
    detailLoadButton->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(detailLoadButton, 1);
    layout->addLayout(buttons);
    layout->addStretch();
    // The page's layout must be in place before this call, as QScrollArea requires; from here on
    // the scroll area owns the page.
    scroll->setWidget(page);

    // The id is read at the click, not captured now, so one button serves whichever preset the
    // page shows at that moment.
    connect(remove, &QToolButton::clicked, this, [this] { requestDelete(detailPresetId); });
    // With the row as context object, the connection ends when the row is destroyed, so the
    // captured pointer can't outlive it.
    connect(resolutionCombo, &QComboBox::currentIndexChanged, customRow, [this, customRow] {
        customRow->setVisible(resolutionCombo->currentData().toString() == kCustomResolution);
    });
    for (QComboBox* combo : {fitCombo, desqueezeCombo})
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this] { updatePresetAnamorphicControls(fitCombo, desqueezeCombo, ratioSpin); });
    connect(backButton, &QToolButton::clicked, this, &PresetPanelDialog::showList);
    connect(detailCloseButton, &QToolButton::clicked, this, &PresetPanelDialog::animateOutAndClose);
    connect(saveButton, &QPushButton::clicked, this, &PresetPanelDialog::saveDetail);
    // Passes the id alone; values edited in the fields but not saved don't go along.
    connect(detailLoadButton, &QPushButton::clicked, this, [this] { requestLoad(detailPresetId); });
    return scroll;
}

// Fills the page from the stored record and brings it to the front. An unknown id changes nothing.
// Earlier edits are overwritten without a question, so a caller that may still have some should go
// through confirmDiscard first.
void PresetPanelDialog::showDetail(const QString& id) {
    quorvex::core::PresetRecord record;
    if (stack == nullptr || !findRecord(id, &record)) return;
    detailPresetId = id;
    selectPreset(id);

    const QString name = QString::fromStdString(record.name);
    detailTitle->setText(name);
    nameEdit->setText(name);
    const quorvex::core::VadoSettings& s = record.settings;
    // Out-of-range values from an edited file show clamped; the baseline is what is shown.
    exposureSpin->setValue(s.exposureCompensation);
    lightnessSpin->setValue(s.lightness);
    wbSpin->setValue(s.wb);
    tintSpin->setValue(s.tint);
    // The setting is a float but the box holds whole numbers. Passing 12.7 straight to setValue
    // would cut it to 12, hence the rounding first; saving then stores the whole number.
    contrastSpin->setValue(roundHalfAwayFromZero(s.contrast));
    saturationSpin->setValue(roundHalfAwayFromZero(s.saturation));

    int index =
        resolutionCombo->findData(QStringLiteral("%1x%2").arg(s.outputWidth).arg(s.outputHeight));
    // A size outside the list goes to the custom boxes: 2000x1000 has no entry, so both are filled
    // and Custom is selected. If a side is zero or negative and there is no matching entry, as
    // with 1920x0, the index stays -1 and Source is chosen below.
    if (index < 0 && s.outputWidth > 0 && s.outputHeight > 0) {
        customWidthSpin->setValue(s.outputWidth);
        customHeightSpin->setValue(s.outputHeight);
        index = resolutionCombo->findData(kCustomResolution);
    }
    resolutionCombo->setCurrentIndex(qMax(index, 0));
    selectData(fitCombo, s.fitRule);
    selectData(desqueezeCombo, s.anamorphicDirection);
    // Set even when the direction is Off or the rule is Fill, so the stored ratio survives a save
    // made while its box is disabled.
    ratioSpin->setValue(s.anamorphicSqueezeFactor);
    updatePresetAnamorphicControls(fitCombo, desqueezeCombo, ratioSpin);

    errorLabel->clear();
    errorLabel->hide();
    // Taken after the last field is filled: a snapshot made earlier would differ from the finished
    // page, and confirmDiscard would ask about edits nobody made.
    detailBaseline = detailSnapshot();
    stack->setCurrentIndex(1);
}

// Joins what the fields show into one string, so that comparing two strings tells whether anything
// was edited. The name goes in untrimmed, so an added trailing space counts as a change, while
// typing a value and then restoring it does not.
QString PresetPanelDialog::detailSnapshot() const {
    const QString resolution = resolutionCombo->currentData().toString();
    QStringList fields{nameEdit->text(),
                       QString::number(exposureSpin->value(), 'g', 16),
                       QString::number(lightnessSpin->value()),
                       QString::number(wbSpin->value()),
                       QString::number(tintSpin->value(), 'g', 16),
                       QString::number(contrastSpin->value()),
                       QString::number(saturationSpin->value()),
                       resolution,
                       fitCombo->currentData().toString(),
                       desqueezeCombo->currentData().toString(),
                       QString::number(ratioSpin->value(), 'g', 16)};
    // The custom boxes count only while Custom is selected; otherwise they may hold sizes left
    // from another preset, which a save ignores. Their text is used instead of value() because a
    // half-typed "19" leaves value() at the old width although the user has changed something.
    if (resolution == kCustomResolution)
        fields << customWidthSpin->text() << customHeightSpin->text();
    return fields.join(kSnapshotSeparator);
}

void PresetPanelDialog::showDetailError(const QString& message) {
    errorLabel->setText(message);
    errorLabel->show();
}

// Starts from the stored record, so settings without a field on this page keep their values. The
// record is a local copy: each early return before upsert leaves the store untouched and the page
// open with the user's input. Success ends on the list, which is how confirmDiscard recognises it.
void PresetPanelDialog::saveDetail() {
    quorvex::core::PresetRecord record;
    if (store == nullptr || detailPresetId.isEmpty() || !findRecord(detailPresetId, &record))
        return;

    const QString name = nameEdit->text().trimmed();
    quorvex::core::VadoSettings& s = record.settings;
    s.exposureCompensation = static_cast<float>(exposureSpin->value());
    s.lightness = lightnessSpin->value();
    s.wb = wbSpin->value();
    s.tint = static_cast<float>(tintSpin->value());
    s.contrast = static_cast<float>(contrastSpin->value());
    s.saturation = static_cast<float>(saturationSpin->value());
    const QString resolution = resolutionCombo->currentData().toString();
    // "1920x1080" gives two parts and sets both sides, and "0x0" sets both to zero. "custom" gives
    // one part, so the size comes from the boxes below.
    const QStringList size = resolution.split(QLatin1Char('x'), Qt::KeepEmptyParts);
    if (size.size() == 2) {
        s.outputWidth = size[0].toInt();
        s.outputHeight = size[1].toInt();
    }
    if (resolution == kCustomResolution) {
        // Turns text still being typed into a value, corrected to the range if needed; without it
        // value() could return the size from before the edit.
        customWidthSpin->interpretText();
        customHeightSpin->interpretText();
        s.outputWidth = customWidthSpin->value();
        s.outputHeight = customHeightSpin->value();
    }
    s.fitRule = fitCombo->currentData().toInt();
    s.anamorphicDirection = desqueezeCombo->currentData().toInt();
    s.anamorphicSqueezeFactor = static_cast<float>(ratioSpin->value());

    // The name was trimmed above, so one made of spaces alone is refused as well.
    if (name.isEmpty()) {
        showDetailError(tr("Enter a preset name."));
        return;
    }
    // Checks the complete settings, including those without a field here. Only the first message
    // is shown, so a failed result must carry at least one.
    const quorvex::core::VadoSettingsValidation validation = quorvex::core::ValidateVadoSettings(s);
    if (!validation.ok()) {
        showDetailError(
            tr("Cannot save preset: %1").arg(QString::fromStdString(validation.messages.front())));
        return;
    }
    // Names are compared without regard to case, so "Daylight" blocks "daylight" on another
    // preset. The record's own id is skipped; otherwise saving under an unchanged name, or
    // changing just its case, would be refused.
    for (const quorvex::core::PresetRecord& other : store->records()) {
        if (other.id != record.id &&
            QString::compare(QString::fromStdString(other.name), name, Qt::CaseInsensitive) == 0) {
            showDetailError(tr("A preset named “%1” already exists.").arg(name));
            return;
        }
    }

    record.name = name.toStdString();
    record.modifiedAtMs = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
    const quorvex::core::PresetStoreResult saved = store->upsert(record);
    if (!saved.ok) {
        showDetailError(tr("Failed to save preset: %1").arg(QString::fromStdString(saved.error)));
        return;
    }
    // The saved state becomes the baseline before the page is left, so a confirmDiscard call made
    // on the way to the list finds nothing unsaved.
    detailBaseline = detailSnapshot();
    rebuildCards();
    selectPreset(detailPresetId);
    showList();
}

// Returns true when the page may be left and false when the user should stay on it. The stack is
// tested first, so the snapshot is compared only while the detail page is in front.
bool PresetPanelDialog::confirmDiscard() {
    if (stack == nullptr || stack->currentIndex() != 1 || detailSnapshot() == detailBaseline)
        return true;
    ConfirmDialog question(this, dark);
    question.setTitle(tr("Unsaved preset changes"));
    question.setMessage(tr("Save your changes before leaving this preset?"), false);
    question.setCancelText(tr("CANCEL"));
    question.setAlternateText(tr("DISCARD"));
    question.setConfirmText(tr("SAVE"));
    question.setCancelDefault();
    // Brackets the modal question with the matching call below, which must run for every answer;
    // keep it ahead of the returns.
    resetModalButtonPointerState(this, false);
    const int answer = question.exec();
    resetModalButtonPointerState(this, true);
    if (answer == 0) return false;
    // An answer of 0 stays on the page, 1 saves, and any other value falls through to discarding.
    if (answer == 1) {
        saveDetail();
        // saveDetail returns nothing, so the page index tells the outcome: 0 means it saved and
        // went to the list. After a refused name or a store error the index is still 1, and the
        // caller is told to stay, with the message in view.
        return stack->currentIndex() == 0;
    }
    // Discarded: the edits stay in the fields but count as unchanged.
    detailBaseline = detailSnapshot();
    return true;
}

}  // namespace quorvex::app::ui
