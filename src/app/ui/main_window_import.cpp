// Importing clips: the file dialog, drops of clip files, files handed over by the system or a
// second launch, the batched check and registration of the paths, and the one busy dialog that
// the import shares with the restore and the add-to-queue batches.
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include "app/export/control_character_escape.h"
#include "app/export/file_name_text.h"
#include "app/export/input_file_access_guard.h"
#include "app/ui/dialogs/busy_progress_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/source_availability.h"
#include "app/ui/widgets/check_name_item_widget.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/toast.h"
#include "core/decoder/decoder_factory.h"
#include "core/decoder/source_type.h"
#include "core/file/file_instance_manager.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// Paths a turn checks; each one is opened once by a decoder.
constexpr int kImportFilesPerTurn = 3;
// From this many paths on, the import shows its cancelable busy dialog at once.
constexpr int kBusyDialogThreshold = 6;
constexpr int kSummaryToastMs = 1800;

// A dialog that holds the window (the export and render-settings dialogs, a question): nothing
// new is activated under it. A notice that leaves the window usable behind it (the "Performance
// Warning") does not count: a clip handed over then is shown, as a click on its row would show it.
bool hasOpenModalDialog(const MainWindow* window) {
    // Without a window nothing can be held, so the answer is no.
    if (window == nullptr) return false;
    // findChildren searches the whole tree below the window, so a dialog parented to a nested
    // widget counts too. Closed dialogs may live on as hidden children, hence the visibility test
    // beside the modal one.
    for (const QDialog* dialog : window->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->isModal()) return true;
    return false;
}

// "Imported 2026-01-02 10:00:00", "Copied ..." for a repeated import of the same file.
QString importTimestampLabel(std::uint64_t importedAt, int sourceImportIndex) {
    // Zero means that no time was recorded; passed on, it would be shown as a date around 1
    // January 1970.
    if (importedAt == 0)
        return QCoreApplication::translate("MainWindow", "Import time unavailable");
    // The stored value is in seconds, not milliseconds, and is shown in local time. An index of 0
    // gives "Imported ...", 1 or more gives "Copied ...".
    const QDateTime when =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(importedAt), Qt::LocalTime);
    return QStringLiteral("%1 %2").arg(
        sourceImportIndex > 0 ? QStringLiteral("Copied") : QStringLiteral("Imported"),
        when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// The file opens as a clip with a picture and frames; it is closed again at once.
bool validatesAsClip(const QString& path) {
    const std::string utf8 = path.toStdString();
    // Decoders may throw on damaged files. Both handlers turn that into a plain false, so one bad
    // file counts as a failure and the batch goes on, instead of an exception leaving a timer
    // callback and running into Qt's event loop.
    try {
        std::shared_ptr<core::Decoder> decoder = core::CreateDecoderForSource(utf8);
        if (!decoder || !decoder->open(utf8)) return false;
        // All three must be positive: a file that opens but reports, say, 1920x1080 and 0 frames
        // is rejected.
        const bool valid =
            decoder->getWidth() > 0 && decoder->getHeight() > 0 && decoder->getFrameCount() > 0;
        decoder->close();
        return valid;
    } catch (const std::exception& error) {
        LogBuilder(Logger::Warning)
            << "[Import] Decoder validation exception path=" << utf8 << " error=" << error.what();
    } catch (...) {
        LogBuilder(Logger::Warning)
            << "[Import] Unknown decoder validation exception path=" << utf8;
    }
    return false;
}

// A name handed over in bytes that are not UTF-8 (fileNameText) as the launch's note shows it,
// the bytes written out ("\xff"); any other name as it is.
QString shownFileName(const QString& name) {
    return isUtf8(fileNameBytes(name)) ? name : escapeControlCharacters(name);
}

// The path as the clip library stores and compares it; empty when the file system cannot say.
QString libraryPathOf(const core::FileInstanceManager& library, const QString& path) {
    // normalizePath may throw; the empty result then stands for "no known path", which
    // listedClipToOpen treats as not listed.
    try {
        return QString::fromStdString(library.normalizePath(path.toStdString()));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// Sets the current row and records the same row as the selection anchor, so the two cannot drift
// apart. A row outside the list, such as -1, stores an invalid QVariant, which for a dynamic
// property means removing it.
void setCurrentRowAndSelectionAnchor(QListWidget* list, int row) {
    if (list == nullptr) return;
    list->setCurrentRow(row);
    list->setProperty(kSelectionAnchorRowProperty,
                      row >= 0 && row < list->count() ? QVariant(row) : QVariant());
}

void MainWindow::on_pushButton_import_clicked() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Please choose video file"),
                                      lastImportDir, tr("QUORVEX Clips (*.qvxc)"));
    // An empty list means that the dialog was canceled; the remembered directory stays as it was.
    if (files.isEmpty()) return;
    lastImportDir = QFileInfo(files.first()).absolutePath();
    // Done before importFiles, because that only queues the paths; they are opened in later turns
    // of the event loop.
    SaveInputFileBookmarks(files);
    importFiles(files);
}

// One supported local file among the dragged URLs is enough to accept the drag. dropEvent filters
// the list again, so the unsupported ones beside it are left out there.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data != nullptr && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && isSupportedSourceFile(QFileInfo(url.toLocalFile()))) {
                event->acceptProposedAction();
                return;
            }
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    if (const QMimeData* data = event->mimeData(); data != nullptr && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && isSupportedSourceFile(QFileInfo(url.toLocalFile())))
                paths << url.toLocalFile();
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    SaveInputFileBookmarks(paths);
    importFiles(paths);
    event->acceptProposedAction();
}

// Imports at once when the startup restore has finished, otherwise parks the paths in
// pendingOsOpenFiles. In both cases the paths are noted as requested, so that a clip already
// listed is shown instead of being imported a second time.
void MainWindow::openFilesFromOS(const QList<QString>& paths) {
    LogBuilder(Logger::Info) << "[OSOpen] MainWindow::openFilesFromOS files=" << paths.size()
                             << " initialPopulationDone=" << (importRestoreFinished ? 1 : 0)
                             << " paths="
                             << QStringList(paths).join(QStringLiteral("; ")).toStdString();
    // Stays set until finishImportFilesBatch clears it together with openRequestedPaths.
    osOpenReceived = true;
    SaveInputFileBookmarks(paths);
    // Stored in the library's normalized form, since listedClipToOpen looks them up in that form.
    // A path that cannot be normalized adds an empty entry, which is never matched.
    if (fileInstanceManager != nullptr)
        for (const QString& path : paths) openRequestedPaths.insert(libraryPathOf(*fileInstanceManager, path));
    if (importRestoreFinished) {
        LogBuilder(Logger::Info) << "[OSOpen] Importing files from OS-open path";
        importFiles(paths);
        return;
    }
    // importFiles is not called on this way, so receipts of these files keep lastPath at -1 and
    // stay unanswered for now.
    pendingOsOpenFiles += paths;
    LogBuilder(Logger::Info)
        << "[OSOpen] Deferring OS-open files until initial population finishes. pending="
        << pendingOsOpenFiles.size();
}

void MainWindow::openHandedOverFiles(const QList<QString>& paths, QObject* context,
                                     std::function<void()> taken) {
    // The receipt has to be in the list before openFilesFromOS runs: that may call importFiles
    // directly, which gives waiting receipts their lastPath. Until then -1 marks it as not queued.
    handOverReceipts.append(HandOverReceipt{context, std::move(taken), -1});
    openFilesFromOS(paths);
}

// Calls back those who handed files over once their last file has been handled, or, with all set,
// as soon as their files were queued. Receipts still at -1 are kept in either case.
void MainWindow::answerHandOvers(bool all) {
    // The receipts are taken out first and called afterwards, so a callback that hands over more
    // files cannot change the list while it is being walked.
    QList<HandOverReceipt> answered;
    for (auto it = handOverReceipts.begin(); it != handOverReceipts.end();) {
        // nextIndex is the first path not yet handled. With lastPath 4, a receipt waits while
        // nextIndex is 3 and is answered once it reaches 5 or more.
        if (it->lastPath >= 0 && (all || it->lastPath < importBatch.nextIndex)) {
            answered.append(std::move(*it));
            it = handOverReceipts.erase(it);
        } else {
            ++it;
        }
    }
    for (const HandOverReceipt& receipt : answered)
        if (receipt.context != nullptr && receipt.taken) receipt.taken();
}

// Shows the progress on the import button and in the busy dialog. With importDialogOnly the dialog
// is touched only if it is visible and belongs to the import (kind 2); without it, whichever busy
// dialog exists is updated.
void MainWindow::updateImportProgressTexts(bool importDialogOnly) {
    const int total = static_cast<int>(importBatch.pendingFiles.size());
    const int done = std::min(importBatch.nextIndex, total);
    const QString progress = tr("Importing %1/%2").arg(done).arg(total);
    if (ui.pushButton_import != nullptr) ui.pushButton_import->setText(progress);
    if (busyProgressDialog &&
        (!importDialogOnly || (busyProgressDialog->isVisible() && busyProgressKind == 2))) {
        busyProgressDialog->setRange(0, total);
        busyProgressDialog->setLabelText(progress);
        busyProgressDialog->setValue(std::max(done, 0));
    }
    showClipCount(ui.listWidget_import != nullptr ? ui.listWidget_import->count() : 0);
}

// Starts an import or adds to the one that is running. Nothing is opened here: the paths are
// queued and processImportFilesBatch takes them in later turns.
void MainWindow::importFiles(const QList<QString>& paths) {
    if (paths.isEmpty()) return;
    if (isPlaying) {
        isPlaying = false;
        updatePlayUI();
        if (playerEngine) playerEngine->stop();
    }
    lastImportDir = QFileInfo(paths.first()).absolutePath();
    QList<QString> queued = paths;
    // What the interrupted restore hands back goes in front, so the newly chosen files are handled
    // last and the clip shown at the end comes from them if any can be imported.
    if (restoreRunning || restoreBatch.showScheduled) queued = endRestoreForImport() + paths;
    // A dialog still up while no import is running belongs to another batch and is taken down
    // before this import may show its own.
    if (!importRunning && busyProgressDialog && busyProgressDialog->isVisible()) hideBusyProgress();
    QSettings().setValue(QStringLiteral("lastImportDir"), lastImportDir);
    // The state is reset only for a new import; during a running one, nextIndex and the counters
    // must survive. The button text is also saved only here, since later it reads "Importing 3/8"
    // and would be restored as such.
    if (!importRunning) {
        importRunning = true;
        importCancelRequested = false;
        importBatch = ImportBatchState{};
        ++importGeneration;
        savedImportButtonText =
            ui.pushButton_import != nullptr ? ui.pushButton_import->text() : tr("Import");
    }
    importBatch.pendingFiles += queued;
    // Counts everything queued, including what was handled already. A receipt still at -1 gets the
    // last index: with 2 files queued before and 3 added, total is 5 and lastPath becomes 4.
    const int total = static_cast<int>(importBatch.pendingFiles.size());
    // Files handed over and held back until the restore ended are queued now too.
    if (pendingOsOpenFiles.isEmpty())
        for (HandOverReceipt& receipt : handOverReceipts)
            if (receipt.lastPath < 0) receipt.lastPath = total - 1;
    LogBuilder(Logger::Info) << "[ImportProgress] import_enqueue added=" << queued.size()
                             << " total=" << total << " threshold=" << kBusyDialogThreshold
                             << " delayMs=300";
    if (ui.pushButton_import != nullptr) ui.pushButton_import->setEnabled(false);
    // Once a turn has taken files it schedules the next one itself, so files added later need no
    // timer of their own.
    if (importBatch.nextIndex == 0)
        QTimer::singleShot(0, this, &MainWindow::processImportFilesBatch);
    // The threshold applies to the whole queue, so 4 files joined by 2 more bring up the dialog. A
    // dialog already open is replaced.
    if (total >= kBusyDialogThreshold)
        showBusyProgress(tr("Import Files"), tr("Importing files"), total, true);
    // Follows showBusyProgress because that starts the new dialog at 0; this puts in the real
    // progress of an import already under way.
    updateImportProgressTexts(true);
}

// One turn of the import: handles up to kImportFilesPerTurn paths, then yields to the event loop
// so the window can paint and a cancel can get through. Seven files take turns of 3, 3 and 1, and
// a fourth turn finishes.
void MainWindow::processImportFilesBatch() {
    // Also ends a turn that was still scheduled when the import had already finished.
    if (!importRunning || fileInstanceManager == nullptr) return;
    // A cancel takes effect here, between turns. Clips registered before it stay in the list.
    if (importCancelRequested) {
        finishImportFilesBatch();
        return;
    }
    const int total = static_cast<int>(importBatch.pendingFiles.size());
    // The finish (the new clip shown) takes a turn of its own after the last files' rows: together
    // they hold the window too long, the first time above all, while the window first paints.
    if (importBatch.nextIndex >= total) {
        finishImportFilesBatch();
        return;
    }
    QListWidget* list = ui.listWidget_import;
    // Keeps the list from repainting for each row; it must be switched on again below, so the loop
    // leaves a file with continue and not with return.
    if (list != nullptr) list->setUpdatesEnabled(false);
    bool added = false;
    for (int handled = 0; handled < kImportFilesPerTurn && importBatch.nextIndex < total;
         ++handled) {
        // The index moves on before any check, so a file that is skipped is not tried again.
        const QString path = importBatch.pendingFiles.at(importBatch.nextIndex++);
        // Lives for one pass of the loop and so spans the checks, the decoder's opening and the
        // registration of this path.
        const InputFileAccessGuard access(path);
        const QString fileName = QFileInfo(path).fileName();
        if (const QString reason = sourceFileUnavailableReason(path); !reason.isEmpty()) {
            ++importBatch.failedCount;
            importBatch.lastError = tr("%1: %2").arg(shownFileName(fileName), reason);
            LogBuilder(Logger::Warning)
                << "[Import] Skipped unsupported input: " << fileNameBytes(path)
                << " reason=" << reason.toStdString();
            continue;
        }
        // A clip asked to be opened that is listed already is shown, not listed again.
        if (const int listed = listedClipToOpen(path); listed >= 0) {
            // Sets the clip to show without raising addedCount: the finish activates it, but the
            // summary does not claim an import.
            importBatch.lastAddedIndex = listed;
            LogBuilder(Logger::Info) << "[Import] Already listed, opening: " << fileName.toStdString();
            continue;
        }
        const core::SourceType kind = core::ClassifySourcePath(path.toStdString());
        if (!validatesAsClip(path)) {
            ++importBatch.failedCount;
            importBatch.lastError = tr("%1: unsupported or invalid source").arg(fileName);
            LogBuilder(Logger::Warning)
                << "[Import] Source validation failed: " << path.toStdString();
            continue;
        }
        std::string error;
        // A negative index means that the library refused the file; its message, if there is one,
        // becomes the failure text.
        const int index = fileInstanceManager->addFileInstance(path.toStdString(), error);
        if (index < 0) {
            ++importBatch.failedCount;
            if (!error.empty()) importBatch.lastError = QString::fromStdString(error);
            continue;
        }
        appendImportRow(fileName, QFileInfo(path).filePath(),
                        fileInstanceManager->getFileInstance(index), kind);
        ++importBatch.addedCount;
        // finishImportFilesBatch uses this index as a row of the list, so library entries and rows
        // must keep the same order. appendImportRow adds at the end for that reason.
        importBatch.lastAddedIndex = index;
        added = true;
        LogBuilder(Logger::Info) << "[Import] Added new file: " << fileName.toStdString();
    }
    if (list != nullptr) list->setUpdatesEnabled(true);
    updateImportProgressTexts(false);
    ImportQueuePanelController::updateHeaderCheckState(list, ui.checkBox_import_all);
    if (added && list != nullptr) list->viewport()->update();
    answerHandOvers(false);
    QTimer::singleShot(0, this, &MainWindow::processImportFilesBatch);  // files queued since count too
}

// Returns the row of a clip that was asked to be opened and is listed already, or -1 if the path
// is to be imported normally.
int MainWindow::listedClipToOpen(const QString& path) {
    if (fileInstanceManager == nullptr || openRequestedPaths.isEmpty()) return -1;
    const QString canonical = libraryPathOf(*fileInstanceManager, path);
    // The request is used up by the lookup. If the same path was handed over twice in one go, the
    // first shows the listed clip and the second is imported as a copy.
    if (canonical.isEmpty() || !openRequestedPaths.remove(canonical)) return -1;
    int index = -1;
    const QListWidget* list = ui.listWidget_import;
    if (!fileInstanceManager->isFileOpen(canonical.toStdString(), index) || list == nullptr ||
        index >= list->count())
        return -1;
    return index;
}

void MainWindow::finishImportFilesBatch() {
    // Also after a cancel: the user was shown the files and chose to stop.
    answerHandOvers(true);
    // Copied before the reset below, because the activation and the summary still need the
    // numbers. The flags are cleared first so that code called from here on sees no import
    // running.
    const ImportBatchState batch = importBatch;
    const bool canceled = importCancelRequested;
    importRunning = false;
    importCancelRequested = false;
    importBatch = ImportBatchState{};
    ++importGeneration;
    if (ui.pushButton_import != nullptr) {
        ui.pushButton_import->setEnabled(true);
        ui.pushButton_import->setText(savedImportButtonText.isEmpty() ? tr("Import")
                                                                      : savedImportButtonText);
    }
    // Comes before hasOpenModalDialog is asked, which would count a modal dialog still showing and
    // hold back the new clip.
    hideBusyProgress();

    const int last = batch.lastAddedIndex;
    QListWidget* list = ui.listWidget_import;
    // Also true after a cancel if a clip had been added by then, and when the files were only
    // found in the list.
    if (last >= 0) {
        const bool dialogOpen = hasOpenModalDialog(this);
        // The new clip is activated in the import list, so the import tab comes first whatever
        // brought the files (also a drop on the queue tab); with a dialog open nothing changes.
        if (ui.tabWidget != nullptr && ui.tabWidget->currentIndex() != 0 &&
            !(busyProgressDialog && busyProgressDialog->isVisible()) && !dialogOpen)
            ui.tabWidget->setCurrentIndex(0);
        if (!dialogOpen && list != nullptr && last < list->count()) {
            setupGLViewWindow();
            setCurrentRowAndSelectionAnchor(list, last);
            QListWidgetItem* item = list->item(last);
            list->scrollToItem(item, QAbstractItemView::EnsureVisible);
            ++activationGeneration;
            activateImportItem(item, FileScanPolicy::ActiveOnly);
            // The clip is shown but does not start playing; isPlaying and the controls are brought
            // in line with that.
            if (playerEngine) playerEngine->pause();
            isPlaying = false;
            updatePlayUI();
        }
    }
    osOpenReceived = false;
    // Drops requests left by paths that failed or were canceled. Otherwise a later ordinary import
    // of such a file could show the listed clip instead of adding a copy.
    openRequestedPaths.clear();
    if (last >= 0 && fileInstanceManager != nullptr) fileInstanceManager->saveToSettings();
    refreshFileWatcherPaths();
    updateUIImpl(FileScanPolicy::Full);
    LogBuilder(Logger::Info) << "[ImportProgress] import_finish added=" << batch.addedCount
                             << " errors=" << batch.failedCount
                             << " canceled=" << (canceled ? 1 : 0);

    QStringList fragments;
    if (batch.addedCount > 0) fragments << tr("added %1").arg(batch.addedCount);
    if (batch.duplicateCount > 0)
        fragments << tr("imported %1 duplicates as new clips").arg(batch.duplicateCount);
    // One failure is named, whatever else the import did (several are only counted).
    if (batch.failedCount == 1 && !batch.lastError.isEmpty())
        fragments << tr("1 failed (%1)").arg(batch.lastError);
    else if (batch.failedCount > 0)
        fragments << tr("%1 failed").arg(batch.failedCount);
    // With 2 added and 1 failed the text is "Import complete: added 2, 1 failed (...)"; a single
    // failure with nothing added shows its reason alone. It stays empty, and no toast appears, if
    // clips already listed were merely shown.
    QString summary;
    if (canceled)
        summary = fragments.isEmpty()
                      ? tr("Import canceled")
                      : tr("Import canceled: %1").arg(fragments.join(QStringLiteral(", ")));
    else if (batch.addedCount == 0 && batch.failedCount == 1 && !batch.lastError.isEmpty())
        summary = batch.lastError;
    else if (!fragments.isEmpty())
        summary = tr("Import complete: %1").arg(fragments.join(QStringLiteral(", ")));
    if (!summary.isEmpty()) Toast::showToast(this, summary, kSummaryToastMs);
}

QListWidgetItem* MainWindow::appendImportRow(const QString& name, const QString& sourcePath,
                                             const core::FileInstance* instance,
                                             core::SourceType kind) {
    QListWidget* list = ui.listWidget_import;
    if (list == nullptr) return nullptr;
    // Created without a parent; addItem below hands the ownership to the list.
    auto* item = new QListWidgetItem(name);
    item->setData(ListRowRole::SourcePath, sourcePath);
    item->setData(Qt::ToolTipRole, name);
    // Without an instance the row still appears, but carries no clip id and no subtitle.
    if (instance != nullptr) {
        item->setData(ListRowRole::ItemIdCopy, QString::fromStdString(instance->clipId));
        item->setData(ListRowRole::Subtitle,
                      importTimestampLabel(instance->importedAt, instance->sourceImportIndex));
    }
    list->addItem(item);
    if (importQueuePanel != nullptr) importQueuePanel->configureImportItem(item);
    // Looked up only after addItem and configureImportItem, since an item has no widget before it
    // is in the list. A row without a CheckNameItemWidget gets no badge.
    if (auto* row = qobject_cast<CheckNameItemWidget*>(list->itemWidget(item))) {
        row->setBadge(core::IsDngSource(kind) ? QStringLiteral("DNG") : QStringLiteral("QVXC"));
        if (!importSelectMode) row->setCheckboxVisible(false);
    }
    return item;
}

void MainWindow::showBusyProgress(const QString& title, const QString& label, int max,
                                  bool cancelable) {
    // There is one busy dialog at a time, shared by all batches, so the previous one goes before
    // the new one is stored.
    if (BusyProgressDialog* old = busyProgressDialog) {
        old->dismiss();
        busyProgressDialog.clear();
    }
    auto* dialog = new BusyProgressDialog(this, isDarkTheme);
    busyProgressDialog = dialog;
    connect(dialog, &BusyProgressDialog::canceled, this, &MainWindow::onBusyProgressCanceled);
    // Records whose dialog this is: 1 for the restore, 2 for the import, 0 for anything else. The
    // running flags must therefore be set before this call; onBusyProgressCanceled decides by the
    // kind what a cancel does.
    busyProgressKind = restoreRunning ? 1 : (importRunning ? 2 : 0);
    dialog->setCancelable(cancelable);
    dialog->setTitle(title);
    dialog->setLabelText(label);
    dialog->setRange(0, std::max(max, 0));
    dialog->setValue(0);
    dialog->show();
    LogBuilder(Logger::Info) << "[ImportProgress] dialog_show kind=" << busyProgressKind
                             << " title=" << title.toStdString() << " max=" << max
                             << " cancelable=" << (cancelable ? 1 : 0);
}

void MainWindow::hideBusyProgress() {
    BusyProgressDialog* dialog = busyProgressDialog;
    if (dialog == nullptr) return;
    LogBuilder(Logger::Info) << "[ImportProgress] dialog_hide kind=" << busyProgressKind;
    // The member is cleared before dismiss, so a handler triggered by the closing finds no dialog
    // and returns early.
    busyProgressDialog.clear();
    dialog->dismiss();
    busyProgressKind = 0;
}

void MainWindow::onBusyProgressCanceled() {
    BusyProgressDialog* dialog = busyProgressDialog;
    if (dialog == nullptr) return;
    // For the import a cancel is only a request. The dialog stays up with the new text until the
    // next turn sees the flag and finishImportFilesBatch takes it down.
    if (busyProgressKind == 2 && importRunning) {
        importCancelRequested = true;
        dialog->setLabelText(tr("Canceling import..."));
        dialog->setValue(std::max(importBatch.nextIndex, 0));
        dialog->show();
        return;
    }
    // For other batches the dialog is merely hidden; the pointer stays set until hideBusyProgress
    // or the next showBusyProgress clears it.
    dialog->reset();
    dialog->hide();
    busyProgressKind = 0;
}

}  // namespace quorvex::app::ui
