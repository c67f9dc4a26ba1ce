// The render-settings dialog's output location: the export root with its browse button and
// write test, and the per-clip output file names with their checks.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "app/export/output_naming.h"
#include "app/ui/dialogs/render_settings_dialog.h"
#include "app/ui/export_root_paths.h"
#include "app/ui/widget_restyle.h"

namespace quorvex::app::ui {
namespace {

// The error text in setOutputFilenameError() lists these same characters, so a change here needs
// one there as well.
const QString kForbiddenNameCharacters = QStringLiteral("/\\:*?\"<>|");

// Both sides include the leading dot, and case is ignored, so ".DNG" matches ".dng".
bool sameExtension(const QString& extension, const char* other) {
    return extension.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
}

// A folder without any write permission bit refuses exports even to a user whose privileges
// would let the write test pass.
bool hasWritePermissionBit(const QFileInfo& folder) {
    // One bit of any class is enough here; whether this user may really write is left to the probe
    // file in validateOutputRoot().
    return (folder.permissions() &
            (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)) != 0;
}

// Anything other than the two special extensions counts as a video file, which covers both ".mp4"
// and ".mov".
TargetType targetForExtension(const QString& extension) {
    if (sameExtension(extension, ".dng")) return ExportFormat::DngFolder;
    if (sameExtension(extension, ".qvxc")) return ExportFormat::QvxcFile;
    return ExportFormat::VideoFile;
}

// The longest name before the extension that an export with this extension can complete once it
// has added its timestamp (and, for a file, the extension).
int maxOutputNameBytes(const QString& extension) {
    const TargetType target = targetForExtension(extension);
    return static_cast<int>(MaxExportNamePreviewBytes(target, extension.toStdString()));
}

// Whether a name (the extension put on later) leaves room for what the export adds.
bool fitsExport(const QString& text, const QString& extension) {
    // A leading dot belongs to the name (".hidden"), not to an extension.
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // Length is counted in UTF-8 bytes, so "é" takes two. Only the part before the last dot
    // counts: "clip.v2.mp4" is measured as "clip.v2", 7 bytes, and ".hidden" is measured whole.
    return (dot > 0 ? text.left(dot) : text).toUtf8().size() <= maxOutputNameBytes(extension);
}

// The comparison with QFileInfo::fileName() refuses a text that the platform would read as a path
// with a folder part. An empty text passes all these tests, so an empty field has to be handled by
// the caller.
bool isAcceptableOutputFilename(const QString& text, const QString& extension) {
    const bool forbiddenCharacter = std::any_of(
        text.cbegin(), text.cend(), [](QChar c) { return kForbiddenNameCharacters.contains(c); });
    return fitsExport(text, extension) && !forbiddenCharacter && text != QLatin1String(".") &&
           text != QLatin1String("..") && QFileInfo(text).fileName() == text;
}

}  // namespace

QString RenderSettingsDialog::filenameExtension() const {
    // The container on show wins; the first draft's container serves only while the combo is
    // missing or has no data, and MP4 is the last resort.
    const QVariant data = containerCombo != nullptr ? containerCombo->currentData() : QVariant();
    ContainerType container = ContainerType::Mp4;
    if (data.isValid()) {
        container = static_cast<ContainerType>(data.toInt());
    } else if (!drafts_.empty()) {
        container = drafts_.front().container;
    }
    switch (container) {
        case ContainerType::Mov:
            return QStringLiteral(".mov");
        case ContainerType::Dng:
            return QStringLiteral(".dng");
        case ContainerType::Qvxc:
            return QStringLiteral(".qvxc");
        case ContainerType::Mp4:
            break;
    }
    return QStringLiteral(".mp4");
}

QString RenderSettingsDialog::replaceFilenameExtension(const QString& text) const {
    // Empty stays empty, so that commitFilenameToDraft() can tell a cleared field from a name;
    // otherwise it would become a bare extension.
    if (text.isEmpty()) return text;
    // A leading dot belongs to the name (".hidden"), not to an extension.
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // With MP4 chosen, "clip.mov" becomes "clip.mp4" and ".hidden" becomes ".hidden.mp4". The text
    // after the last dot is always taken for an extension, so "clip.v2" also becomes "clip.mp4".
    return (dot > 0 ? text.left(dot) : text) + filenameExtension();
}

QString RenderSettingsDialog::generatedOutputFilename(const RenderTaskDraft& draft) const {
    // A typed name the checks refuse stays as typed, so that the check refuses it as its message
    // says; the naming rules would quietly make another name of it ("a/b" into "a_b").
    if (draft.useOutputName && !draft.outputName.empty()) {
        const QString typed = replaceFilenameExtension(QString::fromStdString(draft.outputName));
        if (!isAcceptableOutputFilename(typed, filenameExtension())) return typed;
    }
    const ExportItem item = draft.toExportItem();
    // The extension comes from the dialog's current container, not from the draft, so the same
    // draft gives another name after a container change.
    const QString extension = filenameExtension();
    const TargetType target = targetForExtension(extension);
    const bool video = target == ExportFormat::VideoFile;
    return QString::fromStdString(BuildExportNamePreview(item, target, video, false)) + extension;
}

// Stores the field's text in one draft and decides whether it counts as the user's own name. An
// index outside the drafts is ignored.
void RenderSettingsDialog::commitFilenameToDraft(int index) {
    if (filenameCardEdit == nullptr || index < 0 || index >= static_cast<int>(drafts_.size()))
        return;
    RenderTaskDraft& draft = drafts_[static_cast<std::size_t>(index)];
    const QString name = replaceFilenameExtension(filenameCardEdit->text().trimmed());
    // A copy with its name removed makes generatedOutputFilename() return the default name, while
    // the draft itself stays untouched for the comparison.
    RenderTaskDraft unnamed = draft;
    unnamed.outputName.clear();
    unnamed.useOutputName = false;
    const QString defaultName = generatedOutputFilename(unnamed);
    // The default typed back is no choice of the user's.
    const bool typed = !name.isEmpty() && name != defaultName;
    // outputName is filled in both cases; useOutputName alone tells a typed name from a default.
    // If the default is "a.mp4", typing "b" stores "b.mp4" with the flag set, while typing "a" or
    // clearing the field stores "a.mp4" with the flag off.
    draft.outputName = (typed ? name : defaultName).toStdString();
    draft.useOutputName = typed;
}

// Brings the field, placeholder, hint and clip rows in line with the current clip and container.
// It runs after a format change and after a finished edit, and does nothing until the field and
// hint exist and there is a draft.
void RenderSettingsDialog::updateFilenameField() {
    if (filenameCardEdit == nullptr || filenameHint == nullptr || drafts_.empty()) return;
    if (auto* card = qobject_cast<QFrame*>(filenameCardEdit->parentWidget()))
        SetStyleProperty(card, "multiClip", drafts_.size() > 1);

    currentClipIndex = boundedClipIndex();
    // While this is set, onFilenameEdited() and onFilenameEditingFinished() return at once, so the
    // text put in the field below is not committed as if it had been typed.
    updatingFilename = true;
    filenameCardEdit->setEnabled(true);
    filenameCardEdit->setReadOnly(false);
    RenderTaskDraft unnamed = drafts_[static_cast<std::size_t>(currentClipIndex)];
    unnamed.outputName.clear();
    unnamed.useOutputName = false;
    // Kept in a member because validateOutputFilename() checks it when the field is empty.
    defaultOutputName = generatedOutputFilename(unnamed);
    filenameCardEdit->setPlaceholderText(defaultOutputName);

    const QString extension = filenameExtension();
    if (sameExtension(extension, ".dng")) {
        filenameHint->setText(
            tr("Default output name: source name + frame range + dng. A timestamp is added at "
               "export."));
    } else if (sameExtension(extension, ".qvxc")) {
        filenameHint->setText(
            tr("Default output name: source name + frame range. A timestamp is added at export."));
    } else {
        filenameHint->setText(
            tr("Default output name: source name + frame range + recorded FPS + export FPS + "
               "optional speed. A timestamp is added at export."));
    }
    filenameHint->setToolTip(
        tr("Default names are based on the current source filename. Only complete, recognized "
           "export suffixes with a timestamp are replaced. Custom output names are preserved. A "
           "new timestamp is added at export."));
    filenameHint->show();

    filenameCardEdit->setText(
        generatedOutputFilename(drafts_[static_cast<std::size_t>(currentClipIndex)]));
    updatingFilename = false;

    // Every draft is renewed, not just the one on show, because the extension applies to all
    // clips. useOutputName is left alone, so a default name stored here still counts as a default
    // and is built afresh next time.
    for (std::size_t i = 0; i < drafts_.size(); ++i) {
        drafts_[i].outputName = generatedOutputFilename(drafts_[i]).toStdString();
        updateClipRowOutputName(static_cast<int>(i));
    }
}

// Commits on each edit but does not rewrite the field, so the text and cursor are not disturbed
// during typing; the extension is put into the field only once editing has finished.
void RenderSettingsDialog::onFilenameEdited() {
    if (updatingFilename || drafts_.empty()) return;
    const int index = boundedClipIndex();
    commitFilenameToDraft(index);
    updateClipRowOutputName(index);
}

void RenderSettingsDialog::onFilenameEditingFinished() {
    // An emptied field is left empty, so the placeholder with the default name stays visible.
    if (updatingFilename || drafts_.empty() || filenameCardEdit->text().isEmpty()) return;
    commitFilenameToDraft(boundedClipIndex());
    // Writes the stored name back, so a typed "b" now reads "b.mp4" when MP4 is chosen.
    updateFilenameField();
}

void RenderSettingsDialog::updateClipRowOutputName(int index) {
    // The list and the drafts are both checked, since the rows may not exist yet or may differ in
    // number from the drafts.
    if (clipsTable == nullptr || index < 0 || index >= clipsTable->count() ||
        index >= static_cast<int>(drafts_.size()))
        return;
    QListWidgetItem* item = clipsTable->item(index);
    QWidget* row = clipsTable->itemWidget(item);
    if (row == nullptr) return;
    const RenderTaskDraft& draft = drafts_[static_cast<std::size_t>(index)];
    const QString name = draft.outputName.empty() ? generatedOutputFilename(draft)
                                                  : QString::fromStdString(draft.outputName);
    const QString tip = tr("Output: %1").arg(name);
    // The tip is set on the row widget and on the item, because the widget covers the item in the
    // list.
    row->setToolTip(tip);
    item->setData(Qt::ToolTipRole, tip);
    // Only this row's mark is refreshed; after the current clip changes, the previous row keeps
    // its mark until it is updated as well, as the loop in updateFilenameField() does.
    SetStyleProperty(row, "selectedClip", index == currentClipIndex);
}

void RenderSettingsDialog::onBrowseClicked() {
    QString start = outputRootEdit->text();
    // The picker starts at the typed root, else at the default export root, else at the user's
    // movies folder.
    if (start.isEmpty()) start = DefaultExportRootPath();
    if (start.isEmpty()) start = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QString chosen = QFileDialog::getExistingDirectory(
        this, tr("Choose Export Folder"), start,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // An empty result means the picker was cancelled; the root and any error on show stay as they
    // are.
    if (chosen.isEmpty()) return;
    // Reset before setText(), whose change signal is delivered at once, so that whatever reacts to
    // the new text already sees the flag cleared.
    outputAuthExpired = false;
    outputRootEdit->setText(chosen);
}

void RenderSettingsDialog::clearOutputRootError() {
    // The flag survives while the field is blank, since no new root has been given.
    if (!outputRootEdit->text().trimmed().isEmpty()) outputAuthExpired = false;
    // Asked before hide(), as the height needs a refit only if the label was taking up space.
    // isHidden() looks at the label's own state, so it also works before the dialog is on screen.
    if (!outputRootError->isHidden()) fitHeightToContentLater();
    outputRootError->hide();
    for (QWidget* marked :
         {static_cast<QWidget*>(outputRootEdit), static_cast<QWidget*>(addToQueueButton),
          static_cast<QWidget*>(exportNowButton)})
        SetStyleProperty(marked, "pathError", false);
}

void RenderSettingsDialog::setOutputRootError(QPushButton* button, const QString& reason) {
    // While outputAuthExpired is set, the text already in the label is kept and the new reason is
    // dropped.
    if (!outputAuthExpired) outputRootError->setText(reason);
    outputRootError->show();
    fitHeightToContentLater();
    SetStyleProperty(outputRootEdit, "pathError", true);
    SetStyleProperty(button, "pathError", true);
}

// Tests run from cheap to costly and the first problem found is the one shown. A passing root also
// removes an earlier error.
bool RenderSettingsDialog::validateOutputRoot(QPushButton* button) {
    const QString path = outputRootEdit->text().trimmed();
    // Called before QFileInfo looks at the path, so that a default root made here is found by the
    // checks below.
    MakeDefaultExportRootIfMissing(path);
    const QFileInfo folder(path);
    QString problem;
    if (path.isEmpty() || !folder.exists()) {
        problem = tr("Path not found");
    } else if (!folder.isDir()) {
        problem = tr("Not a folder");
    } else {
        // Removed again when the probe goes out of scope.
        QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".quorvex-write-XXXXXX")));
        probe.setAutoRemove(true);
        // The permission bits are tested first, so no probe file is created in a folder they
        // already rule out. Opening the probe is the real test, since it has to create a file
        // there.
        if (!hasWritePermissionBit(folder) || !probe.open()) problem = tr("Folder is not writable");
    }
    if (!problem.isEmpty()) {
        setOutputRootError(button, problem);
        return false;
    }
    clearOutputRootError();
    return true;
}

bool RenderSettingsDialog::validateOutputFilename(QPushButton* button) {
    // A missing or disabled field has nothing to check and must not block the action.
    if (filenameCardEdit == nullptr || !filenameCardEdit->isEnabled()) return true;
    const QString text = filenameCardEdit->text().trimmed();
    // An empty field keeps the default name, the clip's own, which only has to leave room for
    // what the export adds.
    const bool acceptable = text.isEmpty() ? fitsExport(defaultOutputName, filenameExtension())
                                           : isAcceptableOutputFilename(text, filenameExtension());
    if (!acceptable) {
        setOutputFilenameError(button);
        return false;
    }
    clearOutputFilenameError();
    return true;
}

// Stops at the first bad name, so one error is shown at a time. It changes no draft.
bool RenderSettingsDialog::validateOutputFilenames(QPushButton* button) {
    const int shown = boundedClipIndex();
    const QString extension = filenameExtension();
    for (int i = 0; i < static_cast<int>(drafts_.size()); ++i) {
        // The clip on show is judged by the text in its field, through validateOutputFilename(),
        // which also sets or clears the error itself.
        if (i == shown) {
            if (!validateOutputFilename(button)) return false;
            continue;
        }
        // The other clips keep the names typed for them with the container's extension put on;
        // a default name is the clip's own, which only has to leave room for what the export adds.
        const RenderTaskDraft& draft = drafts_[static_cast<std::size_t>(i)];
        // The stored name is used whenever there is one; a name is generated only for a draft that
        // has neither a typed nor a stored name.
        const QString name = draft.useOutputName || !draft.outputName.empty()
                                 ? QString::fromStdString(draft.outputName)
                                 : generatedOutputFilename(draft);
        if (draft.useOutputName ? isAcceptableOutputFilename(name, extension) : fitsExport(name, extension)) continue;
        // The first clip with a bad name comes into view with the error.
        if (clipsTable != nullptr) clipsTable->setCurrentRow(i);
        // Raised after the row change, so the handlers run by setCurrentRow() have finished and
        // cannot overwrite the error.
        setOutputFilenameError(button);
        return false;
    }
    return true;
}

void RenderSettingsDialog::setOutputFilenameError(QPushButton* button) {
    // The limit is worked out for the extension chosen now, because the room left for a name
    // depends on the export target.
    filenameError->setText(
        tr("Invalid file name. Avoid these characters: / \\ : * ? \" < > |. It cannot be \".\" "
           "or \"..\" and, as the export adds a timestamp, must be %1 characters or fewer before "
           "the extension.")
            .arg(maxOutputNameBytes(filenameExtension())));
    filenameError->show();
    fitHeightToContentLater();
    SetStyleProperty(filenameCardEdit, "filenameError", true);
    // The button shares the "pathError" property with the root check, so clearOutputRootError()
    // takes this mark off the queue and export buttons too.
    SetStyleProperty(button, "pathError", true);
}

void RenderSettingsDialog::clearOutputFilenameError() {
    // The visible state is read before hide(), so a check that passes with no error on show causes
    // no refit.
    if (!filenameError->isHidden()) fitHeightToContentLater();
    filenameError->hide();
    SetStyleProperty(filenameCardEdit, "filenameError", false);
}

}  // namespace quorvex::app::ui
