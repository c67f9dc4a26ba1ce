/*
 * Examines a source path in a fixed order of checks and returns the first reason found against it,
 * already translated; an empty string means the source is usable. The row functions store such
 * results in the list item's data roles, and the missing mark is kept in the displayed name itself
 * as a prefix. A name lives in a data role for rows with their own widget and in the item text
 * otherwise, so reads and writes go through the same test.
 */
#include "app/ui/source_availability.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QListWidgetItem>
#include <QStyle>

#include "app/export/file_name_text.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/list_row_role.h"
#include "core/decoder/source_type.h"

namespace quorvex::app::ui {
namespace {

// A clip's frames start after its 4096-byte header area.
constexpr qint64 kQvxcHeaderAreaBytes = 4096;

QString tr(const char* text) { return QCoreApplication::translate("MainWindow", text); }

// The reasons that isTransientSourceUnavailableReason recognises have functions of their own, so
// both places produce the identical translated text. A reason stored before a change of language
// would no longer match.
QString fileNotFoundText() { return tr("File not found"); }
QString pathUnavailableText() { return tr("File path unavailable"); }
QString notRegularText() { return tr("Not a regular file"); }
QString unsupportedTypeText() { return tr("Unsupported file type"); }

bool hasRowWidget(const QListWidgetItem* item) {
    QListWidget* list = item != nullptr ? item->listWidget() : nullptr;
    // itemWidget takes a non-const pointer; the cast serves the lookup and the item is not
    // changed.
    return list != nullptr && list->itemWidget(const_cast<QListWidgetItem*>(item)) != nullptr;
}

// Must choose the same place as listItemName, or a name written here would not be read back.
void setListItemName(QListWidgetItem* item, const QString& name) {
    if (hasRowWidget(item))
        item->setData(ListRowRole::DisplayName, name);
    else
        item->setText(name);
}

}  // namespace

bool isSupportedSourceFile(const QFileInfo& info) {
    const core::SourceType type = core::ClassifySourcePath(info.absoluteFilePath().toStdString());
    // DNG sources are known to the classifier but refused here.
    return type != core::SourceType::Unsupported && !core::IsDngSource(type);
}

QString sourceFileUnavailableReason(const QString& path) {
    // Trimming serves only this test; a path with outer spaces is examined with them.
    if (path.trimmed().isEmpty()) return pathUnavailableText();
    const QFileInfo info(path);
    // A path handed over in bytes that are not UTF-8 (fileNameText) opens no file through Qt, which
    // would look for another name; the reason says whose name it is, the file's or a folder's.
    if (!isUtf8(fileNameBytes(path)))
        return isUtf8(fileNameBytes(info.fileName())) ? tr("Folder name is not valid UTF-8")
                                                      : tr("Name is not valid UTF-8");
    if (!info.exists()) return fileNotFoundText();
    // Catches things that exist but are neither file nor folder, such as a pipe or device. Folders
    // pass on, to get a reason of their own below.
    if (!info.isFile() && !info.isDir()) return notRegularText();
    if (!info.isReadable()) return tr("File is not readable");
    if (info.isHidden() || info.fileName().startsWith(QLatin1Char('.')))
        return tr("Hidden file unsupported");
    if (!isSupportedSourceFile(info))
        return info.isDir() ? tr("No DNG files in folder") : unsupportedTypeText();
    // A file of 4095 bytes is refused here; one of exactly 4096 passes. Only the size is checked,
    // the content is not read.
    if (core::ClassifySourcePath(info.absoluteFilePath().toStdString()) == core::SourceType::Qvxc &&
        info.size() < kQvxcHeaderAreaBytes)
        return tr("Invalid QVXC file: file is smaller than its header");
    return QString();
}

bool isSourceFileActionable(const QString& path) {
    return sourceFileUnavailableReason(path).isEmpty();
}

// Compares whole translated texts. Other reasons, such as an unreadable or hidden file, and the
// empty string give false.
bool isTransientSourceUnavailableReason(const QString& reason) {
    return !reason.isEmpty() && (reason == pathUnavailableText() || reason == fileNotFoundText() ||
                                 reason == notRegularText() || reason == unsupportedTypeText());
}

QString buildFileNotFoundMessage(const QString& fileName) {
    if (fileName.isEmpty()) return tr("File Not Found");
    return tr("File Not Found:\n%1").arg(fileName);
}

void setListItemActionAvailable(QListWidgetItem* item, bool available, const QString& reason) {
    if (item == nullptr) return;
    item->setData(ListRowRole::SourceAvailable, available);
    item->setData(ListRowRole::StatusText, reason);
    // The flags are only added to, so the row's other flags stay; an unusable row is recognised by
    // its roles, not by being disabled.
    item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsEnabled);
}

void markListItemOpenFailed(QListWidgetItem* item, const QString& reason) {
    if (item == nullptr) return;
    const QString text = reason.isEmpty() ? tr("Failed to open file") : reason;
    // Kept in its own role because StatusText is overwritten by each call of
    // setListItemActionAvailable.
    item->setData(ListRowRole::UnavailableReason, text);
    setListItemActionAvailable(item, false, text);
}

// Clears only the recorded failure; SourceAvailable and StatusText keep their values until
// setListItemActionAvailable is called again.
void clearListItemOpenFailed(QListWidgetItem* item) {
    if (item != nullptr) item->setData(ListRowRole::UnavailableReason, QVariant());
}

QString listItemName(const QListWidgetItem* item) {
    if (item == nullptr) return QString();
    return hasRowWidget(item) ? item->data(ListRowRole::DisplayName).toString() : item->text();
}

bool isListItemMarkedMissing(const QListWidgetItem* item) {
    return listItemName(item).startsWith(kMissingNamePrefix, Qt::CaseSensitive);
}

// May be called repeatedly with the same state: the prefix is added only when absent and removed
// only when present, so it never stacks up.
void setListItemMissingMark(QListWidgetItem* item, bool missing, bool stillUnavailable,
                            ImportQueuePanelController* controller) {
    if (item == nullptr) return;
    const bool widgetRow = hasRowWidget(item);
    const QString name = listItemName(item);
    const bool marked = name.startsWith(kMissingNamePrefix, Qt::CaseSensitive);
    if (missing) {
        item->setData(Qt::ForegroundRole, QColor(Qt::red));
        // A row with its own widget gets an empty icon instead of the style's warning icon.
        item->setData(Qt::DecorationRole, widgetRow ? QIcon()
                                                    : QApplication::style()->standardIcon(
                                                          QStyle::SP_MessageBoxWarning));
        if (!marked) setListItemName(item, kMissingNamePrefix + name);
    } else {
        // A file that is back but still unusable stays red; otherwise the invalid QVariant removes
        // the colour, and the view's default applies.
        item->setData(Qt::ForegroundRole,
                      stillUnavailable ? QVariant(QColor(Qt::red)) : QVariant());
        item->setData(Qt::DecorationRole, QIcon());
        if (marked) setListItemName(item, name.mid(kMissingNamePrefix.size()));
    }
    // Comes last, so the widget is refreshed from the finished name, colour and icon.
    if (widgetRow && controller != nullptr) controller->refreshListItemWidget(item);
}

}  // namespace quorvex::app::ui
