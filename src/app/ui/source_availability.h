// Whether a listed clip's source file can be used, the short reasons shown when it cannot, and
// the row marks of the import and queue lists that record it. GUI thread only; no state.
#pragma once

#include <QString>

class QFileInfo;
class QListWidgetItem;

namespace quorvex::app::ui {

class ImportQueuePanelController;

// A file the import accepts: an existing regular ".qvxc" file (any case).
bool isSupportedSourceFile(const QFileInfo& info);

// Empty for a usable source, else why it cannot be used ("File not found", "Hidden file
// unsupported", "Name is not valid UTF-8" for a name fileNameText made of bytes, ...). The path is
// examined exactly as given.
QString sourceFileUnavailableReason(const QString& path);
bool isSourceFileActionable(const QString& path);

// Reasons that go away when the file comes back or is replaced.
bool isTransientSourceUnavailableReason(const QString& reason);

// The overlay text for a clip whose file is gone: "File Not Found" or "File Not Found:\n<name>".
QString buildFileNotFoundMessage(const QString& fileName);

// Writes a row's usability; the row stays selectable, checkable and enabled either way.
void setListItemActionAvailable(QListWidgetItem* item, bool available, const QString& reason);
// Records a failed open of the row's source ("Failed to open file" when no reason is given) and
// makes the row unusable.
void markListItemOpenFailed(QListWidgetItem* item, const QString& reason = QString());
// Forgets a recorded open failure; the next refresh re-derives the usability.
void clearListItemOpenFailed(QListWidgetItem* item);

// The display name of a row: the widget row's name role, else the item text.
QString listItemName(const QListWidgetItem* item);
bool isListItemMarkedMissing(const QListWidgetItem* item);
// Puts the "[Missing] " prefix, red text and the missing icon on a row, or takes the prefix and
// icon off again (the colour then follows `stillUnavailable`). A widget row is re-bound through
// the controller when one is given.
void setListItemMissingMark(QListWidgetItem* item, bool missing, bool stillUnavailable,
                            ImportQueuePanelController* controller);

}  // namespace quorvex::app::ui
