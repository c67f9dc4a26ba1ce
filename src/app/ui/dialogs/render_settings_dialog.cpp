// Construction, widget tree, clip list, actions and edit mode of the render-settings dialog.
// The encoding choices, the output names and the window behaviour live in the
// render_settings_*.cpp files beside this one.
#include "app/ui/dialogs/render_settings_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

#include "app/ui/export_root_paths.h"
#include "app/ui/held_key_guard.h"
#include "app/ui/widget_restyle.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/dialog_host_overlay.h"
#include "app/ui/widgets/focus_ring.h"

namespace quorvex::app::ui {
namespace {

// Used for the item's size hint, the row widget and the table's height alike. They have to agree
// for whole rows to fit in the table.
constexpr int kRowHeight = 36;
constexpr int kMaxVisibleRows = 4;
constexpr int kTitlePixelSize = 12;

// The four choices of the last accepted dialog, restored by the next one.
constexpr char kLastFormatKey[] = "renderSettings/lastFormat";
constexpr char kLastContainerKey[] = "renderSettings/lastContainer";
constexpr char kLastProfileKey[] = "renderSettings/lastProfile";
constexpr char kLastQualityKey[] = "renderSettings/lastQuality";

const QString kBrowseIcon = QStringLiteral(":/QUORVEX/icon/action_folder.svg");
const QString kCancelIcon = QStringLiteral(":/QUORVEX/icon/action_close.svg");
const QString kQueueAddIcon = QStringLiteral(":/QUORVEX/icon/action_queue_add.svg");

// Texts that change at run time keep a gap before their icon: an em space for secondary
// buttons, a plain space for primary ones.
const QString kSecondaryGap = QStringLiteral("\u2003");
const QString kPrimaryGap = QStringLiteral(" ");

QLabel* makeSectionTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setFixedHeight(24);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return title;
}

// The margins put 8 pixels above and 2 below the 1-pixel line, so the divider asks for 11 pixels
// of height.
QWidget* makeSectionDivider(QWidget* parent) {
    auto* container = new QWidget(parent);
    container->setObjectName(QStringLiteral("sectionDividerContainer"));
    container->setAttribute(Qt::WA_StyledBackground);
    container->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 8, 0, 2);
    auto* line = new QFrame(container);
    line->setObjectName(QStringLiteral("sectionDivider"));
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    layout->addWidget(line);
    return container;
}

// A label over its field, added to the section's layout.
void addFieldColumn(QBoxLayout* section, const QString& text, QWidget* field, int stretch = 0) {
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    // Label and field share a parent, as widgets in one layout must, so the field has to have its
    // parent before this call.
    auto* label = new QLabel(text, field->parentWidget());
    label->setObjectName(QStringLiteral("fieldLabel"));
    column->addWidget(label);
    column->addWidget(field);
    section->addLayout(column, stretch);
}

// Width-following containers of the encoding section: they never ask for more width than the
// dialog gives them.
void makeWidthFollowing(QWidget* widget, bool styled) {
    widget->setMinimumWidth(0);
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With this attribute a widget paints the background that the style sheet gives it.
    if (styled) {
        widget->setAttribute(Qt::WA_StyledBackground);
        widget->setAutoFillBackground(false);
    }
}

QComboBox* makeCombo(const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    // Reached with Tab; a click leaves the focus where it is.
    combo->setFocusPolicy(Qt::TabFocus);
    return combo;
}

QPushButton* makeActionButton(const QString& text, bool primary, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in a line edit
    // would then press one of them.
    button->setAutoDefault(false);
    button->setDefault(false);
    // Reached with Tab and pressed with Return (see eventFilter); a click leaves the focus.
    button->setFocusPolicy(Qt::TabFocus);
    button->setMinimumHeight(36);
    button->setMinimumWidth(primary ? 156 : 100);
    return button;
}

// Gives the current item's data as an integer. The fallback covers a null combo, a combo with no
// current item and an item without data.
int comboDataOr(const QComboBox* combo, int fallback) {
    const QVariant data = combo != nullptr ? combo->currentData() : QVariant();
    return data.isValid() ? data.toInt() : fallback;
}

// Makes the item with that data current when the combo holds one.
void selectData(QComboBox* combo, const QVariant& data) {
    const int index = combo->findData(data, Qt::UserRole, Qt::MatchExactly);
    if (index >= 0) combo->setCurrentIndex(index);
}

// A key that was never saved, or a saved value that the list does not offer now, leaves the
// current item alone. toInt is needed because a settings store may hand a number back as text,
// which would not match integer item data exactly.
void selectSavedData(QComboBox* combo, const QSettings& settings, const char* key) {
    if (settings.contains(key)) selectData(combo, settings.value(key).toInt());
}

}  // namespace

// Builds the widgets, picks a starting size, then fills the fields. The first draft alone supplies
// the initial folder, file name and encoding, although the choices made here are later written to
// all drafts. A new export then prefers the choices of the last accepted dialog, while edit mode
// keeps to the draft. With no drafts the fields are not filled at all.
RenderSettingsDialog::RenderSettingsDialog(std::vector<RenderTaskDraft> drafts, bool dark,
                                           QWidget* parent, bool editMode)
    : QDialog(parent), drafts_(std::move(drafts)), darkTheme(dark), editMode(editMode) {
    setObjectName(QStringLiteral("DialogRenderSettings"));
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(tr("Render Settings"));
    setMinimumSize(640, 480);
    overlay = new DialogHostOverlay(this);

    // Has to come before the rest of the constructor, which uses the scroll area, the edits and
    // the combos created here.
    buildUi();

    // Falls back to the primary screen when the dialog has none. If that is missing too,
    // startingSize gets an invalid QSize and has to cope with it.
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    bool needsScroll = false;
    const QSize start = startingSize(
        drafts_.size(), screen != nullptr ? screen->availableGeometry().size() : QSize(),
        &needsScroll);
    // buildUi turned the vertical bar off. It is allowed only when startingSize reports that the
    // content needs scrolling at this size.
    if (needsScroll) scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    resize(start);

    if (!drafts_.empty()) {
        const RenderTaskDraft& first = drafts_.front();
        QSettings settings;
        // The draft's own folder wins. The saved one is read only when the draft has none, and
        // only that path passes outputAuthExpired on to be set.
        if (!first.outputDir.empty()) {
            outputRootEdit->setText(QString::fromStdString(first.outputDir));
        } else {
            const QString saved = LoadExportRootPath(settings, &outputAuthExpired);
            if (!saved.isEmpty()) outputRootEdit->setText(saved);
        }
        // Must follow the setText calls above: they emit textChanged, which is connected to
        // clearOutputRootError and would act on the hint just shown.
        if (outputAuthExpired) showOutputAuthExpiredHint();

        // setText emits textChanged, so the signals are blocked while the draft's name is put in
        // the field. The earlier blocking state is put back rather than simply switched off.
        if (first.useOutputName && !first.outputName.empty()) {
            const bool wasBlocked = filenameCardEdit->blockSignals(true);
            filenameCardEdit->setText(QString::fromStdString(first.outputName));
            filenameCardEdit->blockSignals(wasBlocked);
        }

        populateFormats();
        // Not blocked: a different format refills the other lists.
        if (!editMode) selectSavedData(formatCombo, settings, kLastFormatKey);
        // Selecting the format that is already current emits no change signal, so the lists that
        // depend on the format are filled here in any case.
        populateContainers();
        populateProfiles();
        populateQualities();
        updateEncodingHint();
        updateFilenameField();

        // The format comes first because changing it refills the other lists, and selections made
        // in them before that would be lost. A new export skips this line and keeps the saved
        // format, or the one populateFormats left current.
        if (editMode) selectData(formatCombo, static_cast<int>(first.format));
        selectData(containerCombo, static_cast<int>(first.container));
        selectData(profileCombo, static_cast<int>(first.profile));
        selectData(qualityCombo, first.quality);
        // These run after the draft's values and so override them. Where a saved value is missing
        // or not in the list for this format, selectData changes nothing and the draft's choice
        // stands.
        if (!editMode) {
            selectSavedData(containerCombo, settings, kLastContainerKey);
            selectSavedData(profileCombo, settings, kLastProfileKey);
            selectSavedData(qualityCombo, settings, kLastQualityKey);
        }
        // The selections above may have changed the container and the quality since the first
        // calls, so the file name and the hint are brought up to date once more.
        updateFilenameField();
        updateEncodingHint();
    }

    // Comes last because the texts and hints set above affect how much height the content needs.
    fitHeightToContent();
}

RenderSettingsDialog::~RenderSettingsDialog() { destroyOverlay(); }

// Makes the ordinary dialog with a single draft in edit mode, then turns its add-to-queue button
// into the save button and hides the export button. The parent owns the result; with a null parent
// the caller has to delete it.
RenderSettingsDialog* RenderSettingsDialog::createForEdit(const RenderTaskDraft& draft, bool dark,
                                                          QWidget* parent) {
    auto* dialog =
        new RenderSettingsDialog(std::vector<RenderTaskDraft>{draft}, dark, parent, true);
    QPushButton* save = dialog->addToQueueButton;
    SetStyleProperty(save, "primaryAction", true);
    dialog->titleLabel->setText(tr("Edit Render Task"));
    dialog->exportNowButton->hide();
    save->setText(kPrimaryGap + tr("Save Changes"));
    dialog->applyTheme(dark);
    save->setIconSize(QSize(14, 14));
    // buildButtonBar connected this button to onAddToQueueClicked. Without the disconnect a click
    // would run that handler as well as the save handler. The call drops whatever is connected to
    // the button's signals, so further connections belong after it. The event filter is not a
    // connection and stays.
    disconnect(save, nullptr, nullptr, nullptr);
    connect(save, &QPushButton::clicked, dialog, &RenderSettingsDialog::onSaveChangesClicked);
    return dialog;
}

// Stacks a fixed header, a scrolling body and a button bar that stays in view while the body
// scrolls. The order matters: the sections create the fields, the connections need the fields, and
// the theme is applied once the widgets exist.
void RenderSettingsDialog::buildUi() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("headerWidget"));
    header->setFixedHeight(34);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setAutoFillBackground(false);
    header->installEventFilter(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 0, 20, 0);
    headerLayout->setSpacing(8);
    titleLabel = new QLabel(editMode ? tr("Edit Render Task") : tr("Export / Render"), header);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(kTitlePixelSize);
    titleFont.setWeight(QFont::Normal);
    titleLabel->setFont(titleFont);
    headerLayout->addWidget(titleLabel, 1);
    // The text is set once from the number of drafts. One draft has its own wording; three give "3
    // Clips" and none gives "0 Clips".
    clipCountLabel = new QLabel(drafts_.size() == 1
                                    ? tr("1 Clip")
                                    : tr("%1 Clips").arg(static_cast<qulonglong>(drafts_.size())),
                                header);
    clipCountLabel->setObjectName(QStringLiteral("clipCountLabel"));
    clipCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headerLayout->addWidget(clipCountLabel);
    root->addWidget(header);

    auto* headerDivider = new QFrame(this);
    headerDivider->setObjectName(QStringLiteral("headerDivider"));
    headerDivider->setFrameShape(QFrame::NoFrame);
    headerDivider->setFixedHeight(1);
    root->addWidget(headerDivider);

    scrollArea = new QScrollArea(this);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Off to begin with; the constructor switches it to as-needed when the starting size cannot
    // show the whole body.
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fields inside are the Tab stops; the area scrolls to the one that has the focus.
    scrollArea->setFocusPolicy(Qt::NoFocus);
    bodyWidget = new QWidget(scrollArea);
    bodyWidget->setObjectName(QStringLiteral("bodyWidget"));
    // There is no horizontal scroll bar, so the body must accept whatever width the viewport has.
    // A body that insisted on its content's width would be cut off at the right.
    bodyWidget->setMinimumWidth(0);
    bodyWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* body = new QVBoxLayout(bodyWidget);
    body->setContentsMargins(20, 6, 20, 8);
    body->setSpacing(6);
    // Without drafts the section is left out and clipsTable is not created, so code that uses the
    // table has to allow for its absence.
    if (!drafts_.empty()) body->addWidget(buildClipsSection(bodyWidget));
    body->addWidget(buildOutputSection(bodyWidget));
    body->addWidget(buildEncodingSection(bodyWidget));
    body->addStretch(1);
    scrollArea->setWidget(bodyWidget);
    root->addWidget(scrollArea, 1);

    // Must be built before the findChildren pass below, which reaches only the buttons that
    // already exist.
    root->addWidget(buildButtonBar(this));

    connect(outputRootEdit, &QLineEdit::textChanged, this,
            &RenderSettingsDialog::clearOutputRootError);
    // textEdited comes only from the user's typing, so names that the program puts in the field do
    // not count as edits. The textChanged connection below reacts to both.
    connect(filenameCardEdit, &QLineEdit::textEdited, this,
            &RenderSettingsDialog::onFilenameEdited);
    connect(filenameCardEdit, &QLineEdit::editingFinished, this,
            &RenderSettingsDialog::onFilenameEditingFinished);
    connect(filenameCardEdit, &QLineEdit::textChanged, this,
            &RenderSettingsDialog::clearOutputFilenameError);

    // Return presses the button that has the focus (eventFilter); the ring shows where it is.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->installEventFilter(this);
    focusRing = new FocusRing(this, darkTheme);
    // A held Return adds or exports once and opens nothing in the window once the dialog is gone.
    HeldKeyGuard::keepHeldKeysIn(this);

    // Runs after the buttons and the ring exist, because applyTheme skips the ones it does not
    // find and they would stay without an icon.
    applyTheme(darkTheme);
}

// Builds the heading and a list with one row per draft, then selects the first. The list's current
// row is what decides which draft the file name field belongs to.
QWidget* RenderSettingsDialog::buildClipsSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("renderClipsSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSectionTitle(tr("RENDER CLIPS"), section));

    auto* tableHeader = new QWidget(section);
    tableHeader->setObjectName(QStringLiteral("clipsTableHeader"));
    tableHeader->setAttribute(Qt::WA_StyledBackground);
    tableHeader->setAutoFillBackground(true);
    tableHeader->setFixedHeight(32);
    auto* headerLayout = new QHBoxLayout(tableHeader);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    headerLayout->setSpacing(8);
    auto* nameHeading = new QLabel(tr("FILENAME"), tableHeader);
    nameHeading->setObjectName(QStringLiteral("clipsTableHeaderLabel"));
    headerLayout->addWidget(nameHeading, 3);
    auto* createdHeading = new QLabel(tr("CREATED"), tableHeader);
    createdHeading->setObjectName(QStringLiteral("clipsTableHeaderLabel"));
    createdHeading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headerLayout->addWidget(createdHeading, 2);
    layout->addWidget(tableHeader);

    auto* frame = new QFrame(section);
    frame->setObjectName(QStringLiteral("clipsTableFrame"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 1, 1);
    frameLayout->setSpacing(0);
    clipsTable = new QListWidget(frame);
    clipsTable->setObjectName(QStringLiteral("clipsTable"));
    clipsTable->setFrameShape(QFrame::NoFrame);
    clipsTable->setContentsMargins(0, 0, 0, 0);
    clipsTable->setSpacing(0);
    clipsTable->setStyleSheet(QStringLiteral("QListWidget::item { margin: 0px; padding: 0px; }"));
    clipsTable->setUniformItemSizes(true);
    clipsTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    clipsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Up and Down pick the clip whose file name the field shows.
    clipsTable->setFocusPolicy(Qt::TabFocus);
    // The table grows with the clips between one and four rows. Two clips give 2 * 36 = 72 pixels;
    // six give 4 * 36 = 144, and the other two rows are reached by scrolling.
    const int rows = std::min(std::max(static_cast<int>(drafts_.size()), 1), kMaxVisibleRows);
    clipsTable->setFixedHeight(kRowHeight * rows);
    // The frame is 2 pixels taller than the list, for example 74 around 72, of which its layout's
    // bottom margin takes one.
    frame->setFixedHeight(kRowHeight * rows + 2);
    frameLayout->addWidget(clipsTable);
    layout->addWidget(frame, 0, Qt::AlignTop);

    populateClipList();
    {
        // Makes the first row current without emitting a signal. populateClipList has already
        // marked that same row as selected.
        const bool wasBlocked = clipsTable->blockSignals(true);
        clipsTable->setCurrentRow(0);
        clipsTable->blockSignals(wasBlocked);
    }
    // Connected only after the first selection. The handler works with the file name field, which
    // does not exist yet: buildOutputSection creates it after this section is done.
    connect(clipsTable, &QListWidget::currentRowChanged, this,
            &RenderSettingsDialog::onClipSelectionChanged);
    layout->addWidget(makeSectionDivider(section));
    return section;
}

// Builds the folder row and the file name card with their hint and error labels. The labels start
// hidden so that they take no room until there is something to say. The Browse button is connected
// here, while the edits are connected in buildUi.
QWidget* RenderSettingsDialog::buildOutputSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("outputLocationSection"));
    section->setAttribute(Qt::WA_StyledBackground);
    section->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(makeSectionTitle(tr("OUTPUT LOCATION"), section));

    auto* rootRow = new QWidget(section);
    rootRow->setObjectName(QStringLiteral("outputRootRow"));
    auto* rowLayout = new QHBoxLayout(rootRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    outputRootEdit = new QLineEdit(rootRow);
    outputRootEdit->setObjectName(QStringLiteral("outputRootEdit"));
    outputRootEdit->setPlaceholderText(tr("Choose an export folder..."));
    outputRootEdit->setReadOnly(false);
    rowLayout->addWidget(outputRootEdit, 1);
    browseButton = new QPushButton(kSecondaryGap + tr("Browse"), rootRow);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setIconSize(QSize(14, 14));
    browseButton->setCursor(Qt::PointingHandCursor);
    // Keeps Return in the folder field from opening the folder chooser, which an auto-default
    // button in a dialog would allow.
    browseButton->setAutoDefault(false);
    browseButton->setDefault(false);
    browseButton->setFocusPolicy(Qt::TabFocus);
    connect(browseButton, &QPushButton::clicked, this, &RenderSettingsDialog::onBrowseClicked);
    rowLayout->addWidget(browseButton);
    addFieldColumn(layout, tr("Output root"), rootRow);

    // One label serves two messages: this text and the one that showOutputAuthExpiredHint puts in
    // its place. Code that shows it should therefore not count on the text set here.
    outputRootError = new QLabel(tr("Path not found"), section);
    outputRootError->setObjectName(QStringLiteral("outputRootError"));
    outputRootError->setTextFormat(Qt::PlainText);
    outputRootError->hide();
    layout->addWidget(outputRootError);

    auto* card = new QFrame(section);
    card->setObjectName(QStringLiteral("filenameCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(2);
    filenameCardEdit = new QLineEdit(card);
    filenameCardEdit->setObjectName(QStringLiteral("filenameCardEdit"));
    filenameCardEdit->setPlaceholderText(tr("Enter output filename\u2026"));
    cardLayout->addWidget(filenameCardEdit);
    filenameHint = new QLabel(card);
    filenameHint->setObjectName(QStringLiteral("filenameHint"));
    // Wrapped, so that it shows whole at the dialog's smallest width.
    filenameHint->setWordWrap(true);
    filenameHint->hide();
    cardLayout->addWidget(filenameHint);
    // Its text names the limit of the container chosen when it is shown.
    filenameError = new QLabel(card);
    filenameError->setObjectName(QStringLiteral("filenameError"));
    filenameError->setTextFormat(Qt::PlainText);
    filenameError->setWordWrap(true);
    filenameError->hide();
    cardLayout->addWidget(filenameError);
    // The whole card is passed as the field, so the hint and the error appear under the edit
    // within the same column.
    addFieldColumn(layout, tr("Output file"), card);

    layout->addWidget(makeSectionDivider(section));
    return section;
}

// Puts the format on its own line and, indented below it, a panel with the container, profile and
// quality side by side over the hint. The combos are created empty; the constructor fills them
// once the widgets exist.
QWidget* RenderSettingsDialog::buildEncodingSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("encodingSettingsSection"));
    section->setAttribute(Qt::WA_StyledBackground);
    section->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(makeSectionTitle(tr("ENCODING SETTINGS"), section));
    auto* formatLabel = new QLabel(tr("Format"), section);
    formatLabel->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(formatLabel);
    formatCombo = makeCombo("formatCombo", section);
    connect(formatCombo, &QComboBox::currentIndexChanged, this,
            &RenderSettingsDialog::onFormatChanged);
    layout->addWidget(formatCombo);

    auto* optionsRow = new QWidget(section);
    optionsRow->setObjectName(QStringLiteral("encodingOptionsRow"));
    makeWidthFollowing(optionsRow, true);
    auto* rowLayout = new QHBoxLayout(optionsRow);
    rowLayout->setContentsMargins(16, 0, 0, 0);
    rowLayout->setSpacing(0);
    auto* panel = new QFrame(optionsRow);
    panel->setObjectName(QStringLiteral("encodingOptionsPanel"));
    makeWidthFollowing(panel, false);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 10, 12, 10);
    panelLayout->setSpacing(12);
    // A 3-pixel bar along the left edge of the panel. Its expanding height policy lets it follow
    // the panel when the hint appears or wraps.
    auto* accent = new QFrame(panel);
    accent->setObjectName(QStringLiteral("encodingOptionsAccent"));
    accent->setFixedWidth(3);
    accent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    panelLayout->addWidget(accent);
    auto* content = new QWidget(panel);
    content->setObjectName(QStringLiteral("encodingContentWidget"));
    makeWidthFollowing(content, true);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(6);
    auto* fields = new QWidget(content);
    fields->setObjectName(QStringLiteral("encodingFieldsWidget"));
    makeWidthFollowing(fields, true);
    auto* fieldsLayout = new QHBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(8);
    containerCombo = makeCombo("containerCombo", fields);
    // The three columns have the same stretch of 1, so they share the spare width evenly.
    addFieldColumn(fieldsLayout, tr("Container"), containerCombo, 1);
    profileCombo = makeCombo("profileCombo", fields);
    addFieldColumn(fieldsLayout, tr("Type / Profile"), profileCombo, 1);
    qualityCombo = makeCombo("qualityCombo", fields);
    addFieldColumn(fieldsLayout, tr("Quality"), qualityCombo, 1);
    contentLayout->addWidget(fields);
    encodingHint = new QLabel(content);
    encodingHint->setObjectName(QStringLiteral("encodingHint"));
    encodingHint->setTextFormat(Qt::PlainText);
    encodingHint->setWordWrap(true);
    // A newly made policy has no height-for-width, even though the label wraps. It is set here so
    // that the layout gives the wrapped hint the height its width calls for.
    QSizePolicy hintPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hintPolicy.setHeightForWidth(true);
    encodingHint->setSizePolicy(hintPolicy);
    encodingHint->hide();
    contentLayout->addWidget(encodingHint);
    panelLayout->addWidget(content, 1);
    rowLayout->addWidget(panel, 1);
    layout->addWidget(optionsRow);

    // The file name's extension follows the container; the hint follows the quality.
    connect(containerCombo, &QComboBox::currentIndexChanged, this,
            [this](int) { updateFilenameField(); });
    // A combo also emits this signal when its list is cleared, with index -1, so
    // updateEncodingHint has to cope with a combo that has no current item.
    connect(qualityCombo, &QComboBox::currentIndexChanged, this,
            [this](int) { updateEncodingHint(); });
    return section;
}

// Places Cancel at the left and the two accepting buttons at the right of the stretch.
// createForEdit later reworks addToQueueButton, so its text and click handler here hold only for a
// new export.
QWidget* RenderSettingsDialog::buildButtonBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("buttonBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 14, 20, 18);
    layout->setSpacing(10);

    cancelButton = makeActionButton(kSecondaryGap + tr("Cancel"), false, bar);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setIconSize(QSize(22, 14));
    // Goes straight to reject, so the folder and encoding choices are neither copied to the drafts
    // nor saved for the next dialog.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancelButton);
    layout->addStretch(0);

    addToQueueButton = makeActionButton(kPrimaryGap + tr("Add to Export Queue"), true, bar);
    addToQueueButton->setObjectName(QStringLiteral("addToQueueButton"));
    addToQueueButton->setIconSize(QSize(14, 14));
    connect(addToQueueButton, &QPushButton::clicked, this,
            &RenderSettingsDialog::onAddToQueueClicked);
    layout->addWidget(addToQueueButton);

    exportNowButton = makeActionButton(kPrimaryGap + tr("Export Now"), true, bar);
    exportNowButton->setObjectName(QStringLiteral("exportNowButton"));
    exportNowButton->setIconSize(QSize(30, 16));
    connect(exportNowButton, &QPushButton::clicked, this,
            &RenderSettingsDialog::onExportNowClicked);
    layout->addWidget(exportNowButton);
    return bar;
}

// Refills the list from drafts_ with one custom row widget per draft, and sets the scroll bar to
// suit the number of rows.
void RenderSettingsDialog::populateClipList() {
    if (clipsTable == nullptr) return;
    clipsTable->clear();
    for (std::size_t i = 0; i < drafts_.size(); ++i) {
        const RenderTaskDraft& draft = drafts_[i];
        QString created = tr("Import time unavailable");
        // Zero stands for an unknown time. Other values are seconds since the epoch, shown in
        // local time: 86400 on a machine set to UTC reads "Imported 1970-01-02 00:00:00", or
        // "Copied ..." when sourceImportIndex is above zero.
        if (draft.importedAt != 0) {
            const QString when = QDateTime::fromSecsSinceEpoch(draft.importedAt)
                                     .toLocalTime()
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Both values go in with a single arg call, so a percent sign in a translated word
            // cannot be taken for a place marker.
            created = QStringLiteral("%1 %2").arg(
                draft.sourceImportIndex > 0 ? tr("Copied") : tr("Imported"), when);
        }

        // Giving the list as parent appends the item. Row numbers therefore equal indexes into
        // drafts_, which onClipSelectionChanged relies on; sorting the list would break that.
        auto* item = new QListWidgetItem(clipsTable);
        item->setSizeHint(QSize(0, kRowHeight));
        auto* row = new QWidget(clipsTable);
        row->setObjectName(QStringLiteral("clipTableRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setAutoFillBackground(false);
        row->setFixedHeight(kRowHeight);
        // Clicks select the list item under the row.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 0, 12, 0);
        rowLayout->setSpacing(8);
        rowLayout->setAlignment(Qt::AlignVCenter);
        auto* name = new QLabel(QString::fromStdString(draft.fileName), row);
        name->setObjectName(QStringLiteral("clipTableFilename"));
        // File names are shown as written; a name that looks like markup would otherwise be
        // rendered as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // A long file name is cut off instead of widening the row, while the time next to it keeps
        // its preferred width.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        rowLayout->addWidget(name, 3);
        auto* cell = new QLabel(created, row);
        cell->setObjectName(QStringLiteral("clipTableCell"));
        cell->setTextFormat(Qt::PlainText);
        cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cell->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        rowLayout->addWidget(cell, 2);
        row->setProperty("selectedClip", i == 0);
        // The list takes ownership of the row widget and deletes it together with the item.
        clipsTable->setItemWidget(item, row);
    }
    // Four rows fit without scrolling and the fifth does not. The 5 is kMaxVisibleRows plus one,
    // so the two have to change together.
    clipsTable->setVerticalScrollBarPolicy(drafts_.size() < 5 ? Qt::ScrollBarAlwaysOff
                                                              : Qt::ScrollBarAsNeeded);
}

// Brings currentClipIndex into the range of drafts_: with three drafts, 7 becomes 2 and -1 becomes
// 0. For an empty list it returns 0, which is not a valid index, so callers still have to check
// for that. The early return is needed because std::clamp must not get an upper bound of -1 below
// its lower bound of 0.
int RenderSettingsDialog::boundedClipIndex() const {
    if (drafts_.empty()) return 0;
    return std::clamp(currentClipIndex, 0, static_cast<int>(drafts_.size()) - 1);
}

// Moves the file name field from one draft to another. The list reports -1 when no row is current;
// that, a row out of range, the same row again and a change made while updatingFilename is set are
// all ignored.
void RenderSettingsDialog::onClipSelectionChanged(int row) {
    if (row < 0 || row >= static_cast<int>(drafts_.size()) || row == currentClipIndex ||
        updatingFilename)
        return;
    // Must run before the index changes: the field still holds the old clip's name, which would
    // otherwise be stored under the new clip.
    commitFilenameToDraft(currentClipIndex);
    currentClipIndex = row;
    updateFilenameField();
}

void RenderSettingsDialog::onAddToQueueClicked() {
    acceptWithAction(RenderSettingsAction::AddToQueue, addToQueueButton);
}

void RenderSettingsDialog::onExportNowClicked() {
    acceptWithAction(RenderSettingsAction::ExportNow, exportNowButton);
}

// Passes addToQueueButton because createForEdit has turned that button into the save button.
void RenderSettingsDialog::onSaveChangesClicked() {
    acceptWithAction(RenderSettingsAction::SaveChanges, addToQueueButton);
}

// The common end of the three accepting buttons. The folder is checked first, and the file names
// only if it passes. When a check fails, the dialog stays open with nothing saved and no action
// chosen. Otherwise the drafts are updated, the choices saved and the dialog accepted.
void RenderSettingsDialog::acceptWithAction(RenderSettingsAction action, QPushButton* button) {
    if (!validateOutputRoot(button) || !validateOutputFilenames(button)) return;
    syncDraftsFromUi();
    QSettings settings;
    // A settings store that fails must not hold up the export.
    SaveUserSelectedExportRootPath(settings, outputRootEdit->text().trimmed(), QByteArray());
    // The constructor reads these four values back for the next new export. Saving an edited task
    // comes through here too, so it also changes what that export starts with.
    settings.setValue(kLastFormatKey, comboDataOr(formatCombo, 0));
    settings.setValue(kLastContainerKey, comboDataOr(containerCombo, 0));
    settings.setValue(kLastProfileKey, comboDataOr(profileCombo, 0));
    settings.setValue(kLastQualityKey, comboDataOr(qualityCombo, 0));
    // Set before accept, which ends the dialog and emits its signals, so that code reacting to
    // them finds the action already in place.
    selectedAction_ = action;
    accept();
}

// Copies what the dialog shows into the drafts. Format, container, profile, quality and folder
// become the same for all of them; only the file names stay individual.
void RenderSettingsDialog::syncDraftsFromUi() {
    const auto format = static_cast<FormatType>(comboDataOr(formatCombo, 0));
    const auto container = static_cast<ContainerType>(comboDataOr(containerCombo, 0));
    const auto profile = static_cast<ProfileType>(comboDataOr(profileCombo, 0));
    const int quality = comboDataOr(qualityCombo, 2);
    const std::string root = outputRootEdit->text().trimmed().toStdString();
    // Stores the name now in the field before the loop reads the drafts' names. Without this, the
    // last edit of the shown clip could be missed.
    commitFilenameToDraft(boundedClipIndex());
    for (RenderTaskDraft& draft : drafts_) {
        draft.format = format;
        draft.container = container;
        draft.profile = profile;
        draft.quality = quality;
        draft.outputDir = root;
        // An empty name means the draft has no custom name, so the flag is cleared before
        // generatedOutputFilename looks at the draft. The encoding fields are also set by then,
        // because the name's extension follows the container. Afterwards outputName holds the
        // generated name even where the flag is false.
        if (draft.outputName.empty()) draft.useOutputName = false;
        draft.outputName = generatedOutputFilename(draft).toStdString();
    }
}

// Reuses the folder's error label for a different message. A later change of the folder text runs
// clearOutputRootError, so this has to be called after the field is filled.
void RenderSettingsDialog::showOutputAuthExpiredHint() {
    if (outputRootError == nullptr) return;
    outputRootError->setText(
        tr("Authorization expired. Please choose the same folder again or another folder."));
    outputRootError->show();
}

// Stores the theme and reloads the icons that depend on it. It can be called again at any time, as
// createForEdit does, and the null checks let it run when some of the widgets do not exist.
void RenderSettingsDialog::applyTheme(bool dark) {
    darkTheme = dark;
    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
    if (browseButton != nullptr) browseButton->setIcon(theme::themedIcon(kBrowseIcon, dark));
    if (cancelButton != nullptr) cancelButton->setIcon(theme::themedIcon(kCancelIcon, dark));
    if (addToQueueButton != nullptr) {
        // In edit mode this button saves, so it carries the palette's check icon instead of the
        // queue icon.
        addToQueueButton->setIcon(
            theme::themedIcon(editMode ? palette.actionCheckIcon : kQueueAddIcon, dark));
    }
    if (exportNowButton != nullptr)
        exportNowButton->setIcon(theme::themedIcon(palette.actionExportCompactIcon, dark));
    if (focusRing != nullptr) focusRing->applyTheme(dark);
    update();
}

}  // namespace quorvex::app::ui
