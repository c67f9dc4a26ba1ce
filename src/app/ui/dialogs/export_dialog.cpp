// Export dialog: the form, the view states and the run control (start, pause and resume, cancel,
// close), theming and teardown.
#include "app/ui/dialogs/export_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/export/export_format.h"
#include "app/export/export_queue_model.h"
#include "app/manager/export_manager.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/export_dialog_text.h"
#include "app/ui/export_root_paths.h"
#include "app/ui/held_key_guard.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widget_restyle.h"
#include "app/ui/widgets/dialog_host_overlay.h"
#include "app/ui/widgets/focus_ring.h"
#include "core/utils/logger.h"

using quorvex::app::ui::RepolishWidget;
using quorvex::app::ui::SetCursorShapeIfDifferent;

namespace {

namespace theme = quorvex::app::ui::theme;

// The gap before a run-time button text.
const QString kEmSpace = QString(QChar(0x2003));
const QString kRemoveAfterExportKey = QStringLiteral("export/removeAfterExport");

// The texts are source strings, only marked for translation here and passed through tr() at use,
// so the table can be constexpr. The row order must follow ViewState, as the enum value is the
// index.
struct ViewStateLook {
    const char* name;
    const char* primary;
    bool primaryEnabled;
    const char* secondary;
    bool secondaryEnabled;
    // The header's title and the window title: what the run is doing, or how it ended.
    const char* title;
};

// Indexed by ViewState.
constexpr ViewStateLook kViewStateLooks[] = {
    {"ready", QT_TRANSLATE_NOOP("ExportDialog", "Start Export"), true,
     QT_TRANSLATE_NOOP("ExportDialog", "Cancel"), true, QT_TRANSLATE_NOOP("ExportDialog", "Ready to Export")},
    {"running", QT_TRANSLATE_NOOP("ExportDialog", "Pause"), true,
     QT_TRANSLATE_NOOP("ExportDialog", "Cancel"), true, QT_TRANSLATE_NOOP("ExportDialog", "Exporting")},
    {"paused", QT_TRANSLATE_NOOP("ExportDialog", "Resume"), true,
     QT_TRANSLATE_NOOP("ExportDialog", "Cancel"), true, QT_TRANSLATE_NOOP("ExportDialog", "Export Paused")},
    {"cancelling", QT_TRANSLATE_NOOP("ExportDialog", "Pause"), false,
     QT_TRANSLATE_NOOP("ExportDialog", "Cancelling..."), false,
     QT_TRANSLATE_NOOP("ExportDialog", "Cancelling Export")},
    {"finished", QT_TRANSLATE_NOOP("ExportDialog", "Done"), true,
     QT_TRANSLATE_NOOP("ExportDialog", "Close"), true, QT_TRANSLATE_NOOP("ExportDialog", "Export Complete")},
    {"failed", QT_TRANSLATE_NOOP("ExportDialog", "Failed"), true,
     QT_TRANSLATE_NOOP("ExportDialog", "Close"), true, QT_TRANSLATE_NOOP("ExportDialog", "Export Failed")},
};

// Reverse playback applies to video exports only.
void clearReverseOfNonVideo(std::vector<ExportItem>& items) {
    // An index without a known format is treated like a non-video format, so its playback order is
    // reset too.
    for (ExportItem& item : items) {
        const auto* format = quorvex::app::ui::FindExportFormat(item.formatIndex);
        if (format == nullptr || !format->isVideo) item.uiParams.playbackOrder = 0;
    }
}

// Counts as switched on until the user has stored a choice.
bool removeAfterExportSetting() { return QSettings().value(kRemoveAfterExportKey, true).toBool(); }

}  // namespace

ExportDialog::ExportDialog(QWidget* parent, std::shared_ptr<quorvex::core::PlayerEngine> engine,
                           bool dark)
    : QDialog(parent), darkTheme(dark) {
    ui.setupUi(this);
    setObjectName(QStringLiteral("DialogExport"));
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(760, 502);
    resize(840, 600);
    setWindowTitle(tr(kViewStateLooks[static_cast<int>(ViewState::Ready)].title));
    ui.label_title->setText(windowTitle());

    ui.verticalLayout->setContentsMargins(1, 1, 1, 1);
    ui.horizontalLayout_5->setContentsMargins(20, 14, 20, 18);
    ui.horizontalLayout_5->setSpacing(10);
    ui.scrollArea->setWidgetResizable(true);
    ui.scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui.scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The buttons and the removal switch are the Tab stops, never the body itself.
    ui.scrollArea->setFocusPolicy(Qt::NoFocus);
    ui.bodyLayout->setContentsMargins(18, 14, 18, 14);
    ui.bodyLayout->setAlignment(Qt::AlignTop);
    // The removal switch sits at the bottom of the body.
    ui.bodyLayout->insertStretch(ui.bodyLayout->count() - 1);
    ui.bodyWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui.bodyWidget->setMinimumWidth(0);

    outPath.clear();
    ui.lineEdit_path->setText(QString());
    ui.lineEdit_path->setPlaceholderText(tr("Choose an export folder…"));
    ui.headerDivider->hide();
    ui.headerDivider->setFixedHeight(0);

    ui.headerWidget->setCursor(Qt::OpenHandCursor);
    ui.headerWidget->installEventFilter(this);
    ui.horizontalLayout_header->setContentsMargins(18, 0, 18, 0);

    ui.pushButton_browse->setCursor(Qt::PointingHandCursor);
    ui.pushButton_startpause->setText(kEmSpace + ui.pushButton_startpause->text());
    ui.pushButton_startpause->setIconSize(QSize(30, 16));
    ui.pushButton_startpause->setCursor(Qt::PointingHandCursor);
    ui.pushButton_startpause->setProperty("primaryAction", true);
    ui.pushButton_cancel->setText(kEmSpace + ui.pushButton_cancel->text());
    ui.pushButton_cancel->setIconSize(QSize(16, 16));
    for (QPushButton* button :
         {ui.pushButton_browse, ui.pushButton_startpause, ui.pushButton_cancel}) {
        // With a default or auto-default button, Return pressed elsewhere in the dialog would set
        // off that button, for instance start the run.
        button->setDefault(false);
        button->setAutoDefault(false);
        // Reached with Tab and pressed with Return (see eventFilter); a click leaves the focus.
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
    }

    for (QProgressBar* bar : {ui.progressBar_current, ui.progressBar_all}) {
        bar->setRange(0, 100);
        bar->setFormat(QStringLiteral("%p%"));
        bar->setAlignment(Qt::AlignCenter);
        bar->setTextVisible(false);
    }
    ui.progressBar_current->setFixedHeight(4);
    ui.progressBar_all->setFixedHeight(8);
    ui.label_2->setText(tr("CURRENT CLIP"));
    ui.label_3->setText(tr("OVERALL PROGRESS"));

    currentClipDetailsLabel = ui.label_current_clip_details;
    currentClipDetailsLabel->setContentsMargins(0, 0, 0, 0);
    currentClipDetailsLabel->setWordWrap(false);
    // Ignored keeps the text's width out of the layout's size hint, so a long details line cannot
    // force the card wider.
    currentClipDetailsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    currentClipDetailsLabel->setVisible(true);

    auto* accent = new QFrame(ui.statusContainer);
    accent->setObjectName(QStringLiteral("currentAccent"));
    accent->setAttribute(Qt::WA_TransparentForMouseEvents);
    accent->setFixedWidth(3);
    accent->installEventFilter(this);
    ui.statusContainer->installEventFilter(this);

    taskStatusList = new QListWidget(ui.taskListFrame);
    taskStatusList->setObjectName(QStringLiteral("taskStatusList"));
    taskStatusList->setSelectionMode(QAbstractItemView::NoSelection);
    taskStatusList->setAutoFillBackground(false);
    taskStatusList->viewport()->setObjectName(QStringLiteral("taskStatusViewport"));
    taskStatusList->viewport()->setAutoFillBackground(false);
    taskStatusList->setStyleSheet(QStringLiteral(
        "QListWidget#taskStatusList, QWidget#taskStatusViewport { background: transparent; "
        "border: none; }QListWidget#taskStatusList::item { background: transparent; border: "
        "none; }"));
    taskStatusList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(taskStatusList, &QWidget::customContextMenuRequested, this,
            &ExportDialog::showTaskOutputContextMenu);
    taskStatusList->setFocusPolicy(Qt::NoFocus);
    taskStatusList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    taskStatusList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    taskStatusList->verticalScrollBar()->setFixedWidth(3);
    taskStatusList->setMinimumHeight(0);
    taskStatusList->setMaximumHeight(0);
    taskStatusList->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui.taskListFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui.taskListLayout->addWidget(taskStatusList);

    // Names come from files: they are shown as written, never as markup.
    ui.label_filename->setTextFormat(Qt::PlainText);
    ui.label_filename->setContentsMargins(0, 0, 0, 0);
    ui.label_filename->setWordWrap(false);
    ui.label_filename->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui.label_filename->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    currentClipDetailsLabel->setTextFormat(Qt::PlainText);
    ui.label_current_format->setTextFormat(Qt::PlainText);
    ui.label_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui.label_title->setContentsMargins(0, 0, 0, 0);
    for (QLabel* label :
         {ui.label_current, ui.label_timec, ui.label_timea, ui.label_overall_percent})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The elided name and details take the card's width; the numbers on the right their own.
    ui.horizontalLayout_export->setStretchFactor(ui.label_filename, 1);
    ui.currentProgressInfoRow->setStretchFactor(currentClipDetailsLabel, 1);

    // A child of the dialog only while the dialog lives: the destructor takes it out of the tree,
    // so that a run still ending is not deleted along with the form.
    exportManager = new ExportManager(std::move(engine), this);
    connect(exportManager, &ExportManager::SendSaveSig, this,
            &ExportDialog::handle_show_progressbar);
    connect(exportManager, &ExportManager::SendSaveAllSig, this,
            &ExportDialog::handle_show_all_progressbar);
    connect(exportManager, &ExportManager::SendFileCompleted, this,
            &ExportDialog::handle_file_completed);
    connect(exportManager, &ExportManager::SendExportTarget, this,
            &ExportDialog::handle_show_export_target);
    connect(exportManager, &ExportManager::SendExportError, this,
            &ExportDialog::handle_export_error);
    connect(exportManager, &ExportManager::SendExportFinished, this,
            &ExportDialog::onExportFinished);
    LogBuilder(Logger::Info) << "ExportDialog: constructed, connected ExportManager signals.";

    // Set before toggled is connected, so loading the stored value does not write it back.
    ui.checkBox_removeAfterExport->setChecked(removeAfterExportSetting());
    ui.checkBox_removeAfterExport->setCursor(Qt::PointingHandCursor);
    ui.checkBox_removeAfterExport->setFocusPolicy(Qt::TabFocus);
    ui.checkBox_removeAfterExport->installEventFilter(this);
    // The settings object is both a child of the dialog and the context of the connection, so the
    // captured pointer is valid whenever the lambda runs.
    auto* settings = new QSettings(this);
    connect(ui.checkBox_removeAfterExport, &QCheckBox::toggled, settings,
            [settings](bool checked) { settings->setValue(kRemoveAfterExportKey, checked); });
    // Shown again by AttachQueueModel, or by StartExportWithItems when the list holds queue items.
    ui.checkBox_removeAfterExport->hide();

    // The translucent window's visible surface: a styled child under everything else, as large
    // as the dialog (resizeEvent keeps it so).
    auto* surface = new QWidget(this);
    surface->setObjectName(QStringLiteral("dialogSurface"));
    surface->setAttribute(Qt::WA_StyledBackground);
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    surface->setGeometry(rect());
    surface->lower();

    overlay = new quorvex::app::ui::DialogHostOverlay(this);
    focusRing = new quorvex::app::ui::FocusRing(this, dark);
    // Return held on Export All opens the dialog and does not start the run; one held on Close
    // closes it and presses nothing in the window.
    quorvex::app::ui::HeldKeyGuard::keepHeldKeysIn(this);
    applyTheme(dark);
}

// Cuts the links to objects that may outlive the dialog before its own members go: first the queue
// model, then the tick timer, then the export manager.
ExportDialog::~ExportDialog() {
    DetachQueueModel();
    delete elapsedTickTimer;
    elapsedTickTimer = nullptr;
    if (exportManager != nullptr) {
        // Without this, the QObject destructor would delete the manager together with the dialog's
        // other children. From here on its lifetime is settled by deleteWhenFinished, which is
        // passed false when the dialog closed with closeWithoutCancel set.
        exportManager->setParent(nullptr);
        exportManager->deleteWhenFinished(!closeWithoutCancel);
        exportManager = nullptr;
    }
    destroyOverlay();
}

// runItems is the list of the current run or batch. It is empty when a single export was set up
// through SetOutPath, and the items on offer stand in for it then.
const std::vector<ExportItem>& ExportDialog::runItemsOrExportItems() const {
    return runItems.empty() ? exportItems : runItems;
}

void ExportDialog::showFolderLine() {
    QString shown = outPath.trimmed();
    // Only the display falls back to the first item's own export root; outPath stays blank, so the
    // check before a start still sees that no folder was chosen.
    if (shown.isEmpty() && !exportItems.empty()) shown = ExportRootForItem(exportItems.front(), {});
    ui.lineEdit_path->setText(shown);
    ui.lineEdit_path->setToolTip(shown);
}

void ExportDialog::applyRemovalBoxFromSettings() {
    ui.checkBox_removeAfterExport->setChecked(removeAfterExportSetting());
}

// Fills the form with the given items and leaves it in the Ready state. Nothing is exported yet:
// the run begins with the primary button, in startFirstRun.
void ExportDialog::StartExportWithItems(const std::vector<ExportItem>& items, const QString& path,
                                        bool batch, int focusIndex) {
    outPath = path;
    batchMode = batch;
    // Tells startFirstRun where to take its items from: 1 reads them again from the attached queue
    // model, 0 keeps the list passed in here.
    itemsFromQueueModel = batch ? 1 : 0;
    focusTaskIndex = focusIndex;

    exportItems = items;
    // Done before the copy into runItems, so both lists and the manager get the same playback
    // order.
    clearReverseOfNonVideo(exportItems);
    runItems = exportItems;
    if (exportManager != nullptr) exportManager->SetOutPath(outPath, batchMode, focusTaskIndex);

    showFolderLine();
    UpdateStatusLabel(-1);

    // An item with an id counts as coming from the queue. Without one there is nothing to remove
    // after the export, so the removal box stays hidden.
    const bool anyQueueItem = std::any_of(exportItems.begin(), exportItems.end(),
                                          [](const ExportItem& item) { return !item.id.empty(); });
    if (anyQueueItem) applyRemovalBoxFromSettings();
    ui.checkBox_removeAfterExport->setVisible(anyQueueItem);

    // Results of an earlier batch must go before the task list is filled and the view turns Ready,
    // as primaryIconPath also looks at batchFinished.
    if (batchMode) {
        removalRequestedIds.clear();
        successfulBatchIndices.clear();
        batchFinished = false;
        batchSummaryShown = false;
        inspectedTaskIndex = -1;
    }
    populateTaskStatusList();
    updateExportViewState(ViewState::Ready);

    updateRunCountLabel(static_cast<int>(runItemsOrExportItems().size()));
    ui.label_overall_percent->setText(QStringLiteral("0%"));
    ui.label_timea->setText(QStringLiteral("00:00 (--:--)"));
    ui.label_timec->setText(QStringLiteral("00:00 (--:--)"));

    if (exportManager != nullptr) {
        LogBuilder(Logger::Info) << "ExportDialog: SetOutPath, items=" << exportItems.size()
                                 << " outpath=" << outPath.toStdString();
        exportManager->SetExportItems(exportItems);
    }
    showFolderLine();
    ui.lineEdit_path->setPlaceholderText(tr("Choose an export folder…"));
    UpdateStatusLabel(-1);
    ui.label_3->show();
    ui.progressBar_all->show();
    ui.label_timea->show();
}

// The provider is asked now and once more in startFirstRun, so a run uses what the provider
// returns at its start, not what it returned when it was set. An empty provider clears the
// processor.
void ExportDialog::setRawPostProcessorProvider(RawPostProcessorProvider provider) {
    rawPostProcessorProvider = std::move(provider);
    if (exportManager == nullptr) return;
    exportManager->setRawPostProcessor(rawPostProcessorProvider ? rawPostProcessorProvider()
                                                                : nullptr);
}

// Works like the post-processor provider: asked here and again at the start of a run. An empty
// provider puts the default parameters back.
void ExportDialog::setBadPixelCorrectionProvider(BadPixelCorrectionProvider provider) {
    badPixelCorrectionProvider = std::move(provider);
    if (exportManager == nullptr) return;
    exportManager->badPixelParams = badPixelCorrectionProvider
                                        ? badPixelCorrectionProvider()
                                        : quorvex::core::BadPixelCorrectionParams{};
}

// Wraps a fixed processor as a provider, so both ways of setting it take the same path; the
// lambda's copy of the shared pointer keeps the processor alive.
void ExportDialog::setRawPostProcessor(std::shared_ptr<quorvex::core::RawPostProcessor> processor) {
    setRawPostProcessorProvider([processor] { return processor; });
}

// Works on a copy, so clearing the reverse playback leaves the model's own items as they are.
// Without a model the list is empty.
std::vector<ExportItem> ExportDialog::queueModelItems() const {
    if (queueModel == nullptr) return {};
    std::vector<ExportItem> items = queueModel->GetItems();
    clearReverseOfNonVideo(items);
    return items;
}

// Takes the items from the queue model, not from the list given to StartExportWithItems, so
// without an attached model the list becomes empty.
void ExportDialog::SetOutPath(QString& path, bool batch, int focusIndex) {
    outPath = path;
    batchMode = batch;
    focusTaskIndex = focusIndex;
    if (exportManager != nullptr) exportManager->SetOutPath(outPath, batchMode, focusTaskIndex);
    exportItems = queueModelItems();
    if (batchMode)
        runItems = exportItems;
    else
        runItems.clear();
    if (exportManager != nullptr) {
        LogBuilder(Logger::Info) << "ExportDialog: SetOutPath, items=" << exportItems.size()
                                 << " outpath=" << outPath.toStdString();
        exportManager->SetExportItems(exportItems);
    }
    showFolderLine();
    UpdateStatusLabel(-1);
}

void ExportDialog::AttachQueueModel(ExportQueueModel* model) {
    DetachQueueModel();
    queueModel = model;
    // Has to follow DetachQueueModel, which sets it to 0. With a null model it is still 1, which
    // is why startFirstRun also checks queueModel before reading from it.
    itemsFromQueueModel = 1;
    if (model == nullptr) {
        ui.checkBox_removeAfterExport->hide();
        return;
    }
    applyRemovalBoxFromSettings();
    ui.checkBox_removeAfterExport->show();
    connect(model, &ExportQueueModel::ItemRemoved, this, &ExportDialog::HandleQueueItemRemoved,
            Qt::UniqueConnection);
    connect(model, &ExportQueueModel::ModelReset, this, &ExportDialog::HandleQueueModelReset,
            Qt::UniqueConnection);
}

void ExportDialog::DetachQueueModel() {
    // Drops every connection from the model to this dialog, so a model that lives on no longer
    // calls in here.
    if (queueModel != nullptr) disconnect(queueModel, nullptr, this, nullptr);
    queueModel = nullptr;
    itemsFromQueueModel = 0;
    ui.checkBox_removeAfterExport->hide();
}

// Keeps the active index on an existing row: index 4 with 3 items becomes 2, and with one item or
// none it becomes 0.
void ExportDialog::clampActiveTaskInto(int count) {
    if (activeTaskIndex >= count) activeTaskIndex = count < 2 ? 0 : count - 1;
}

void ExportDialog::HandleQueueItemRemoved(int index) {
    LogBuilder(Logger::Info) << "ExportDialog::HandleQueueItemRemoved idx=" << index;
    // A batch works on its own runItems, so an entry leaving the queue does not change the run;
    // only the index and the label are refreshed.
    if (batchMode) {
        clampActiveTaskInto(static_cast<int>(runItems.size()));
        UpdateStatusLabel(activeTaskIndex);
        return;
    }
    // Outside a batch the dialog mirrors the queue, so the list is read again and passed on to the
    // manager.
    exportItems = queueModelItems();
    if (exportManager != nullptr) exportManager->SetExportItems(exportItems);
    if (exportItems.empty()) {
        activeTaskIndex = 0;
        UpdateStatusLabel(-1);
        return;
    }
    clampActiveTaskInto(static_cast<int>(exportItems.size()));
    UpdateStatusLabel(activeTaskIndex);
}

// Unlike the removal of one item, a reset replaces the list of a batch as well, and the active
// index goes back to the first row.
void ExportDialog::HandleQueueModelReset() {
    LogBuilder(Logger::Info) << "ExportDialog::HandleQueueModelReset";
    exportItems = queueModelItems();
    activeTaskIndex = 0;
    if (exportManager != nullptr) exportManager->SetExportItems(exportItems);
    if (batchMode) runItems = exportItems;
    UpdateStatusLabel(-1);
}

// Brings title, style property, icon and both buttons in line with a state. Everything is compared
// with what was last applied, so frequent calls during a run touch the widgets only on a change.
void ExportDialog::updateExportViewState(ViewState state) {
    const int index = static_cast<int>(state);
    // Values outside the table fall back to Ready, so the index into kViewStateLooks is in range.
    viewState = index >= 1 && index <= 5 ? state : ViewState::Ready;
    const ViewStateLook& look = kViewStateLooks[static_cast<int>(viewState)];
    QString primary = tr(look.primary);
    bool primaryEnabled = look.primaryEnabled;
    // Finalizing is not a state of its own but a variant of Running in which pausing is switched
    // off.
    if (viewState == ViewState::Running && currentFinalizing) {
        primary = tr("Finalizing...");
        primaryEnabled = false;
    }
    const QString secondary = tr(look.secondary);
    const QString title = tr(look.title);
    if (title != windowTitle()) {
        setWindowTitle(title);
        ui.label_title->setText(title);
    }

    const QString name = QString::fromLatin1(look.name);
    if (name != exportStateName) {
        exportStateName = name;
        // Style rules can select on exportState, and a changed property takes effect in them only
        // after a repolish.
        setProperty("exportState", name);
        RepolishWidget(this);
        // A failed run's icon is set where the failure is handled (white or themed close).
        if (viewState != ViewState::Failed && ui.pushButton_startpause != nullptr)
            ui.pushButton_startpause->setIcon(theme::themedIcon(primaryIconPath(), darkTheme));
    }

    const auto applyButton = [this](QPushButton* button, const QString& text, bool enabled,
                                    QString& cachedText, bool& cachedEnabled) {
        if (button == nullptr) return;
        if (text != cachedText) {
            cachedText = text;
            button->setText(kEmSpace + text);
        }
        if (enabled != cachedEnabled) {
            cachedEnabled = enabled;
            // Must come before setEnabled, because Qt moves the focus away from a widget at the
            // moment it is disabled.
            if (!enabled) holdFocusWhileDisabled(button);
            button->setEnabled(enabled);
        }
        SetCursorShapeIfDifferent(button, enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    };
    applyButton(ui.pushButton_startpause, primary, primaryEnabled, startPauseText,
                startPauseEnabled);
    applyButton(ui.pushButton_cancel, secondary, look.secondaryEnabled, cancelText, cancelEnabled);
}

// The bar must be a QProgressBar, as the cast is not checked. The invalid QVariant removes the
// progressState property, and the height is set again after the repolish because a style sheet may
// bring size rules of its own.
void ExportDialog::resetProgressBar(QWidget* bar, int height) {
    bar->setFixedHeight(height);
    bar->setProperty("progressState", QVariant());
    RepolishWidget(bar);
    bar->setFixedHeight(height);
    static_cast<QProgressBar*>(bar)->setValue(0);
}

// Starts a run from nothing: reads the providers and the item list afresh, clears the results and
// cancel marks of the run before, and only then starts the manager. Called when exportRunning is
// false, so a press during a run never resets its results.
void ExportDialog::startFirstRun() {
    if (rawPostProcessorProvider) exportManager->setRawPostProcessor(rawPostProcessorProvider());
    if (badPixelCorrectionProvider) exportManager->badPixelParams = badPixelCorrectionProvider();
    // A queue that changed while the dialog stood Ready is picked up here; lists that did not come
    // from the model are used as they were given.
    runItems = itemsFromQueueModel == 1 && queueModel != nullptr ? queueModelItems() : exportItems;
    removalRequestedIds.clear();
    successfulBatchIndices.clear();
    taskErrors.clear();
    batchFinished = false;
    batchSummaryShown = false;
    cancelPressed = false;
    wholeAtCancel = -1;
    keptAtCancel = false;
    inspectedTaskIndex = -1;
    activeTaskIndex = 0;
    // Must precede startPause, so the manager starts on the same list as runItems.
    exportManager->SetExportItems(runItems);
    closeWithoutCancel = false;
    resetProgressBar(ui.progressBar_current, 4);
    resetProgressBar(ui.progressBar_all, 8);
    exportManager->startPause();
    // exportRunning makes the next press a pause or resume and is cleared as soon as Cancel is
    // pressed. runUnderway is what closeEvent and endRunAndWait go by when they decide whether a
    // run has to be waited for.
    exportRunning = true;
    runUnderway = true;
    // The time shown counts from this press, also before the run has anything to report.
    overallCount.restartAt(0);
    overallRemainingSec = -1;
    startElapsedTick();
    updateOverallTimeLabel();
}

// One button carries start, pause, resume and the final close, and the view state decides which.
// Presses while cancelling are ignored.
void ExportDialog::on_pushButton_startpause_clicked() {
    if (exportManager == nullptr || viewState == ViewState::Cancelling) return;
    if (viewState == ViewState::Finished) {
        // Tells closeEvent that there is no run to cancel and wait for.
        closeWithoutCancel = true;
        close();
        return;
    }
    if (viewState == ViewState::Failed) {
        // Shows the errors of a batch before the dialog goes, unless they were shown already or
        // the close follows a cancel.
        if (batchMode && !taskErrors.empty() && !batchSummaryShown && !closeWhenFinished)
            showBatchErrorSummary();
        closeWithoutCancel = true;
        close();
        return;
    }

    // A folder is missing when at least one item has no output folder of its own. The empty list
    // is tested separately, because any_of is false for it. A chosen outPath settles the matter
    // for all items.
    const bool folderMissing =
        exportItems.empty() ||
        std::any_of(exportItems.begin(), exportItems.end(), [](const ExportItem& item) {
            return QString::fromStdString(item.outputDir).trimmed().isEmpty();
        });
    if (folderMissing && outPath.trimmed().isEmpty()) {
        quorvex::app::ui::ConfirmDialog box(this, darkTheme);
        box.setTitle(tr("Export Folder Required"));
        box.setCancelVisible(false);
        box.setMessage(tr("Please choose an export folder before exporting."), false);
        // The button is looked up by object name, and its text and width stay as they are if it is
        // not found.
        if (auto* ok = box.findChild<QPushButton*>(QStringLiteral("pushButton_confirm"))) {
            ok->setText(tr("OK"));
            ok->setFixedWidth(120);
        }
        box.exec();
        return;
    }

    // startPause is the same call for starting, pausing and resuming, so which of them took place
    // is read from isPaused() afterwards.
    if (exportRunning)
        exportManager->startPause();
    else
        startFirstRun();

    const bool paused = exportManager->isPaused();
    updateExportViewState(paused ? ViewState::Paused : ViewState::Running);
    if (paused) {
        updateElapsedDisplay();
    } else {
        // Does nothing unless the count is held, so a first start can pass through here as well.
        overallCount.resume();
        if (clockPaused) {
            clockPaused = false;
            progressClock.restart();
        }
    }
    setButtonText(ui.pushButton_cancel, tr("Cancel"));
    setButtonText(ui.pushButton_startpause, paused ? tr("Resume") : tr("Pause"));
    ui.pushButton_startpause->setEnabled(true);
}

void ExportDialog::on_pushButton_cancel_clicked() {
    // The view state is asked besides the manager, so a run the dialog still shows as running or
    // paused is cancelled and not just closed over.
    const bool activeRun = exportManager != nullptr &&
                           (exportManager->isRunning() || exportManager->isPaused() ||
                            viewState == ViewState::Running || viewState == ViewState::Paused);
    exportRunning = false;
    // trimmed() also removes the em space that stands before the button's text.
    if (ui.pushButton_cancel->text().trimmed() == QStringLiteral("Close") || !activeRun) {
        closeWithoutCancel = true;
        close();
        return;
    }
    beginCancel();
}

// Asks the run to stop and leaves the dialog open in the Cancelling state. The closing follows
// when the run reports its end, or by the timer below if it does not.
void ExportDialog::beginCancel() {
    closeWhenFinished = true;
    cancelPressed = true;
    updateExportViewState(ViewState::Cancelling);
    // Paints at once instead of at the next pass of the event loop, so the new text is visible
    // before cancelRun is called.
    ui.pushButton_cancel->repaint();
    emitPendingSuccessfulBatchRemovals();
    // A job that ended whole before the press and is shown done already needs no word.
    const int whole = exportManager->cancelRun();
    // If cancelRun returns 2 and row 2 is not shown as done, 2 is kept for a later word to the
    // user; a row already done or a negative result gives -1.
    wholeAtCancel = whole >= 0 && rowState(whole) != QLatin1String("done") ? whole : -1;
    stopElapsedTick();
    const int rows = taskStatusList != nullptr ? taskStatusList->count() : 0;
    // Only the rows after the active one are marked here, as their jobs had not begun; the active
    // row is left as it is.
    for (int row = activeTaskIndex + 1; row < rows; ++row)
        updateTaskStatusRow(row, tr("Cancelled"), QStringLiteral("cancelled"));
    QTimer::singleShot(cancelSafetyTimeoutMs, Qt::CoarseTimer, this, [this] {
        if (!closeWhenFinished) return;
        LogBuilder(Logger::Warning) << "ExportDialog: cancel safety timeout — forcing close";
        // Set before close(), as closeEvent would otherwise start waiting for the same run that
        // has just failed to end in time.
        closeWithoutCancel = true;
        closeWhenFinished = false;
        close();
    });
}

void ExportDialog::on_pushButton_browse_clicked() {
    const QString start = quorvex::app::ui::ExistingDirectoryOrParent(outPath);
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select export directory"),
                                                             start, QFileDialog::ShowDirsOnly);
    // An empty string means the folder picker was cancelled; the path, the settings and the
    // manager then stay unchanged.
    if (folder.isEmpty()) return;
    QSettings settings;
    // Stored for later exports as well, while the signal below tells the current listeners.
    quorvex::app::ui::SaveUserSelectedExportRootPath(settings, folder, QByteArray());
    outPath = folder;
    ui.lineEdit_path->setText(folder);
    ui.lineEdit_path->setToolTip(folder);
    emit OutPathSelected(outPath);
    if (exportManager != nullptr) exportManager->SetOutPath(outPath, batchMode, focusTaskIndex);
    UpdateStatusLabel(-1);
}

void ExportDialog::applyTheme(bool dark) {
    darkTheme = dark;
    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
    const QString divider = QStringLiteral("QFrame#headerDivider { background: %1; border: none; }")
                                .arg(theme::qssColor(palette.BORDER));
    // Setting a style sheet makes Qt polish the widget again even when the text is the same, hence
    // the comparison.
    if (ui.headerDivider->styleSheet() != divider) ui.headerDivider->setStyleSheet(divider);
    // The icon depends on the view state as well as the theme, so it is looked up again and not
    // just recoloured.
    ui.pushButton_startpause->setIcon(theme::themedIcon(primaryIconPath(), dark));
    ui.pushButton_cancel->setIcon(
        theme::themedIcon(QStringLiteral(":/QUORVEX/icon/action_close.svg"), dark));
    if (focusRing != nullptr) focusRing->applyTheme(dark);
    update();
}

// A failure, or a finished batch with errors, wins over the view state. Cancelling keeps the pause
// icon because its disabled button still reads Pause; Ready and Finished share the export icon.
QString ExportDialog::primaryIconPath() const {
    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(darkTheme);
    if (viewState == ViewState::Failed || (batchFinished && !taskErrors.empty()))
        return palette.actionCloseIcon;
    switch (viewState) {
        case ViewState::Running:
        case ViewState::Cancelling: return QStringLiteral(":/QUORVEX/icon/action_pause_brand.svg");
        case ViewState::Paused: return QStringLiteral(":/QUORVEX/icon/action_resume_brand.svg");
        default: return palette.actionExportCompactIcon;
    }
}

void ExportDialog::setButtonText(QPushButton* button, const QString& text) {
    const QString gapped = kEmSpace + text;
    if (button != nullptr && button->text() != gapped) button->setText(gapped);
}

// Cancels the run unless that is already under way, then blocks in a nested event loop, in which
// the manager's signals still arrive, until the run has ended or the safety time is over.
void ExportDialog::endRunAndWait() {
    if (viewState != ViewState::Cancelling) {
        exportRunning = false;
        beginCancel();
    }
    QEventLoop wait;
    connect(this, &ExportDialog::ExportRunEnded, &wait, &QEventLoop::quit);
    QTimer::singleShot(cancelSafetyTimeoutMs, Qt::CoarseTimer, &wait, &QEventLoop::quit);
    // Tested after the cancel: a run that ended inside beginCancel has already sent
    // ExportRunEnded, and the loop would then sit out the whole timeout.
    if (runUnderway) wait.exec();
}

void ExportDialog::closeEvent(QCloseEvent* event) {
    // Closed from outside while its export still writes (the main window closing, the application
    // quitting): the run ends as Cancel ends it, and the dialog goes only once it has, so no
    // export outlives the window, the application and the GL it draws with.
    if (runUnderway && !closeWithoutCancel) endRunAndWait();
    // Sent before the dialog goes, so that items exported successfully still leave the queue.
    emitPendingSuccessfulBatchRemovals();
    destroyOverlay();
    QDialog::closeEvent(event);
}

// Accepting or rejecting a dialog ends here without a closeEvent, so the same clean-up is needed.
// A close normally passes through both, as QDialog::closeEvent rejects a visible dialog, so these
// steps must bear being run twice.
void ExportDialog::done(int result) {
    if (elapsedTickTimer != nullptr) elapsedTickTimer->stop();
    emitPendingSuccessfulBatchRemovals();
    destroyOverlay();
    QDialog::done(result);
}
