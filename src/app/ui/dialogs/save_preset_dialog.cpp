/*
 * Builds the preset-name card and keeps one verdict on the typed name up to date. Edits, both
 * setters and the click on the save button all lead to validateInput(), which compares the trimmed
 * name with existingNames and drives the error line and the button together. A changed error line
 * causes a layout request, on which the dialog takes the height its wrapped text needs. Mouse
 * events on the card go through the event filter to the drag helper.
 */
#include "app/ui/dialogs/save_preset_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvex::app::ui {
namespace {

constexpr int kDialogWidth = 440;
// The field takes no more than a name may hold.
constexpr int kNameMaxLength = 30;

}  // namespace

SavePresetDialog::SavePresetDialog(QWidget* parent, bool dark) : QDialog(parent), dark(dark) {
    setObjectName(QStringLiteral("DialogSavePreset"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The window itself stays transparent, so only what the content widget paints is seen.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setFixedWidth(kDialogWidth);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("contentWidget"));
    // A plain QWidget paints a style sheet background only with this attribute.
    content->setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 28, 28, 24);
    layout->setSpacing(0);
    auto* title = new QLabel(tr("Save current settings as preset"), content);
    title->setObjectName(QStringLiteral("titleLabel"));
    layout->addWidget(title);
    layout->addSpacing(15);
    auto* field = new QLabel(tr("Preset name"), content);
    field->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(field);
    layout->addSpacing(10);
    nameEdit = new QLineEdit(content);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    // Cuts pasted text and text set by setDefaultName() as well as typing.
    nameEdit->setMaxLength(kNameMaxLength);
    nameEdit->setPlaceholderText(tr("Preset name"));
    layout->addWidget(nameEdit);
    layout->addSpacing(13);
    hintLabel = new QLabel(content);
    hintLabel->setObjectName(QStringLiteral("hintLabel"));
    hintLabel->setWordWrap(true);
    layout->addWidget(hintLabel);
    errorLabel = new QLabel(content);
    errorLabel->setObjectName(QStringLiteral("errorLabel"));
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setWordWrap(true);
    errorLabel->hide();
    layout->addWidget(errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    auto* cancelButton = new QPushButton(tr("CANCEL"), content);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancelButton, 1);
    buttons->addSpacing(10);
    saveButton = new QPushButton(tr("SAVE PRESET"), content);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setProperty("primaryAction", true);
    // Return in the name field presses this button, but not while validateInput() has it disabled.
    saveButton->setDefault(true);
    buttons->addWidget(saveButton, 1);
    layout->addLayout(buttons);

    connect(nameEdit, &QLineEdit::textChanged, this, &SavePresetDialog::validateInput);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        // The constructor runs no check, so an untouched empty field is first caught here.
        validateInput();
        // isHidden() tells whether the label was hidden explicitly, whatever the state of its
        // parents.
        if (errorLabel->isHidden()) accept();
    });

    content->installEventFilter(this);
    applyTheme(dark);
}

void SavePresetDialog::setExistingNames(const QList<QString>& names) {
    existingNames = names;
    // The text already in the field may clash with the new names.
    validateInput();
}

void SavePresetDialog::setDefaultName(const QString& name) {
    nameEdit->setText(name);
    nameEdit->selectAll();
    // setText() emits textChanged only for a different text, so the check is also made directly.
    validateInput();
}

QString SavePresetDialog::presetName() const { return nameEdit->text().trimmed(); }

void SavePresetDialog::applyTheme(bool dark) {
    this->dark = dark;
    setProperty("darkTheme", dark);
}

void SavePresetDialog::validateInput() {
    const QString name = presetName();
    QString error;
    if (name.isEmpty()) {
        error = tr("Preset name cannot be empty.");
    } else if (name.size() > kNameMaxLength) {
        error = tr("Preset name must be at most %1 characters.").arg(kNameMaxLength);
    } else {
        // Both sides are case-folded: " Studio A " is trimmed, folds to "studio a" and clashes
        // with a stored "STUDIO A".
        const QString folded = name.toCaseFolded();
        for (const QString& existing : existingNames) {
            if (existing.toCaseFolded() == folded) {
                error = tr("A preset with this name already exists. Choose a different name.");
                break;
            }
        }
    }
    errorLabel->setText(error);
    // A hidden label takes no room in the layout, so the card shrinks again once the name is
    // valid.
    errorLabel->setVisible(!error.isEmpty());
    saveButton->setEnabled(error.isEmpty());
}

bool SavePresetDialog::event(QEvent* event) {
    // The base class's answer is returned unchanged; fitting the height does not consume the
    // event.
    const bool handled = QDialog::event(event);
    // Qt grows a window only to its layout's minimum, which counts a wrapped label as one line:
    // an error that comes while the dialog is open would be squeezed into one line's height.
    if (event->type() == QEvent::LayoutRequest) fitHeightToContent();
    return handled;
}

void SavePresetDialog::fitHeightToContent() {
    const int needed = heightForWidth(width());
    // A fixed height causes another layout request; comparing with the current height ends that
    // loop. heightForWidth() gives -1 when the layout has no such dependence.
    if (needed > 0 && needed != height()) setFixedHeight(needed);
}

bool SavePresetDialog::eventFilter(QObject* watched, QEvent* event) {
    // No limit is passed, so the card can be dragged anywhere.
    if (watched->isWidgetType() && drag.handle(this, event)) return true;
    return QDialog::eventFilter(watched, event);
}

}  // namespace quorvex::app::ui
