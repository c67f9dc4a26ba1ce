// Construction order, teardown and closing of the main window. The steps run in a fixed order
// because later steps rely on what earlier ones made: the form before its adjustments, the
// geometry before the menus, the clip library and the preset store before initUI, the settings
// after initMemory, and the export queue last.
#include "app/ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileSystemWatcher>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <initializer_list>
#include <new>

#include "app/export/export_queue_model.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/rich_text_escape.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/speed_sampling_notice.h"
#include "app/ui/widgets/time_range_bar.h"
#include "core/file/file_instance_manager.h"
#include "core/player/player_engine.h"
#include "core/settings/preset_store.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

constexpr int kFileExistencePollMs = 2000;
const char* const kBaseTitle = "QUORVEX Ruru";

MainWindow::FileInstanceManagerFactory& fileInstanceManagerFactory() {
    static MainWindow::FileInstanceManagerFactory factory;
    return factory;
}

// The header of a clip before any is loaded: a 4608 x 3072 10-bit frame at 24 fps, ISO 400.
CINEMADNG_HEADER defaultClipHeader() {
    return CINEMADNG_HEADER(3072, 4608, 10, 1, 0, 32, 1023, 24, 0.334881f, 1.0f, 0.548187f, 0.0f,
                            1.0f, 1.0f, 4.0f, 1.3731f, 0.0004f, 400, 45,
                            {0.000194286099348386, 1.21954958389397e-07}, 6500, 360, 0.0f,
                            {0x09, 0x31, 0x07, 0x18, 0x00, 0x00, 0x00, 0x00},
                            {2025, 9, 17, 0, 0, 0}, "", "", "", "", "", "", "");
}

// Continuous repainting while playing is on by default; "QUORVEX_CONTINUOUS_RENDER", when set
// at all, switches it by its integer value (decimal, "0x" hexadecimal or octal; not a number
// counts as 0).
bool continuousRenderFromEnvironment() {
    if (!qEnvironmentVariableIsSet("QUORVEX_CONTINUOUS_RENDER")) return true;
    return qEnvironmentVariableIntValue("QUORVEX_CONTINUOUS_RENDER") != 0;
}

}  // namespace

void MainWindow::setFileInstanceManagerFactory(FileInstanceManagerFactory factory) {
    fileInstanceManagerFactory() = std::move(factory);
}

CINEMADNG_HEADER MainWindow::noClipHeader() {
    CINEMADNG_HEADER header = defaultClipHeader();
    header.width = header.height = 0;
    header.cropWidth = header.cropHeight = 0;
    return header;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), currentHeader(noClipHeader()) {
    // Appearance at construction, and the window background behind everything.
    QStyleHints* styleHints = QGuiApplication::styleHints();
    isDarkTheme = theme::isDarkAppearance();
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, isDarkTheme ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    setPalette(windowPalette);

    ui.setupUi(this);
    buildSettingsTabHeader();
    qApp->installEventFilter(this);
    if (ui.listWidget_import != nullptr) {
        ui.listWidget_import->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(ui.listWidget_import, &QWidget::customContextMenuRequested, this,
                &MainWindow::showImportItemContextMenu);
    }
    adjustFormWidgets();
    restoreWindowGeometry();
    continuousRender = continuousRenderFromEnvironment();

    QMenuBar* bar = setupCustomTitleBar();
    setupAppearanceMenu(bar);
    setupHelpMenu(bar);
    if (styleHints != nullptr)
        compat::connectColorSchemeChanged(
            this, [this](compat::ColorScheme scheme) { handleColorSchemeChanged(scheme); });

    createClipLibrary();
    loadPresetStore();
    initUI();
    noteUnreadableSavedData();
    initMemory();
    isFilePrewarmEnabled();
    loadSettings();
    updateUIImpl(FileScanPolicy::Full);
    setAcceptDrops(true);
    setupWindowStyle();
    exportQueueModel = new ExportQueueModel(this);
    createQueuePanel();
    const QString formTitle = windowTitle();
    baseWindowTitle = formTitle.isEmpty() ? QString::fromLatin1(kBaseTitle) : formTitle;
    focusRing = new FocusRing(this, isDarkTheme);
    applyTabOrder();
    placeStartingFocus();
}

void MainWindow::createClipLibrary() {
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString legacyDir =
        QDir::homePath() + QStringLiteral("/Library/Application Support/Quorvex Technology Co.,Ltd/vado");
    try {
        const FileInstanceManagerFactory& factory = fileInstanceManagerFactory();
        fileInstanceManager = factory ? factory() : new core::FileInstanceManager();
    } catch (const std::bad_alloc& error) {
        LogBuilder(Logger::Error) << "[MainWindow] new FileInstanceManager bad_alloc: " << error.what();
        fileInstanceManager = nullptr;
    }

    fileWatcher = new QFileSystemWatcher(this);
    connect(fileWatcher, &QFileSystemWatcher::fileChanged, this, &MainWindow::onFileSystemChanged);
    connect(fileWatcher, &QFileSystemWatcher::directoryChanged, this,
            &MainWindow::onWatchedDirectoryChanged);
    fileExistenceTimer = new QTimer(this);
    fileExistenceTimer->setInterval(kFileExistencePollMs);
    connect(fileExistenceTimer, &QTimer::timeout, this, &MainWindow::pollFileExistence);
    fileExistenceTimer->start();

    if (fileInstanceManager == nullptr) {
        LogBuilder(Logger::Warning) << "[MainWindow] FileInstanceManager allocation failed";
        return;
    }
    try {
        fileInstanceManager->setConfigDir(configDir.toStdString());
        if (!legacyDir.isEmpty()) fileInstanceManager->addLegacyConfigDir(legacyDir.toStdString());
    } catch (const std::exception& error) {
        LogBuilder(Logger::Error) << "[MainWindow] Exception in setConfigDir: " << error.what();
    }
    LogBuilder(Logger::Info) << "[MainWindow] FileInstanceManager initialized with config dir: "
                             << configDir.toStdString() << " ptr="
                             << reinterpret_cast<std::uintptr_t>(fileInstanceManager);
}

void MainWindow::createQueuePanel() {
    if (ui.verticalLayout_8 == nullptr || ui.tab_queue == nullptr) return;
    // The form's queue list stays as the hidden mirror of the model; the panel is what shows.
    for (QWidget* hidden : std::initializer_list<QWidget*>{ui.checkBox_queue_all, ui.label_queue_name,
                                                           queueExpandAllButton, ui.listWidget_queue,
                                                           ui.pushButton_delete_queue, ui.pushButton_exportall})
        if (hidden != nullptr) hidden->hide();

    queuePanel = new QueuePanelWidget(ui.tab_queue);
    ui.verticalLayout_8->addWidget(queuePanel, 0);
    ui.verticalLayout_8->setContentsMargins(0, 0, 0, 0);
    ui.verticalLayout_8->setSpacing(0);
    queuePanel->setModel(exportQueueModel);
    connect(queuePanel, &QueuePanelWidget::layoutRequirementsChanged, this,
            &MainWindow::onQueueLayoutRequirementsChanged);
    connect(queuePanel, &QueuePanelWidget::rowActivated, this, &MainWindow::onQueueRowActivated);
    connect(queuePanel, &QueuePanelWidget::removeRequested, this, &MainWindow::onQueueRemoveRequested);
    connect(queuePanel, &QueuePanelWidget::exportSelectedRequested, this,
            &MainWindow::onQueueExportSelectedRequested);
    connect(queuePanel, &QueuePanelWidget::exportAllRequested, this,
            &MainWindow::on_pushButton_exportall_clicked);
    connect(queuePanel, &QueuePanelWidget::editRequested, this, &MainWindow::onQueueEditRequested);

    connect(exportQueueModel, &ExportQueueModel::ItemAdded, this, &MainWindow::onQueueItemAdded);
    connect(exportQueueModel, &ExportQueueModel::ItemsAdded, this, &MainWindow::onQueueItemsAdded);
    connect(exportQueueModel, &ExportQueueModel::ItemRemoved, this, &MainWindow::onQueueItemRemoved);
    connect(exportQueueModel, &ExportQueueModel::ModelReset, this, &MainWindow::onQueueModelReset);
    connect(exportQueueModel, &ExportQueueModel::ItemUpdated, this, &MainWindow::onQueueItemUpdated);
}

void MainWindow::onQueueLayoutRequirementsChanged() {
    if (!splitterHandlePressed) checkSplitterDragging();
}

MainWindow::~MainWindow() {
    // Frame-ready calls still in flight on the engine's threads must not reach this window.
    frameReadyGuard.reset();
    // While it floats the speed notice is a window of its own, which no parent takes along.
    if (speedSamplingNotice != nullptr && speedSamplingNotice->parent() == nullptr) {
        delete speedSamplingNotice;
        speedSamplingNotice = nullptr;
        speedSamplingDetailLabel = nullptr;
        speedNoticeHideTimer = nullptr;
    }
    // A field that keeps the focus would finish its edit while the QWidget base deletes it, and
    // that would call into this window after its members are gone; it finishes now instead.
    if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && isAncestorOf(focused))
        focused->clearFocus();
    // A window that goes without being closed (the event loop quit, or its owner let it go) would
    // be hidden by the QWidget base, and the hide and destroy events of its children would reach
    // handlers of this window after its members are gone; the list filters stop and the window
    // hides while it is still whole.
    if (importQueuePanel != nullptr) importQueuePanel->shutdown();
    hide();
    closeCustomAnamorphicFactorPopup();
    stopFilePrewarmThread();
    releaseMemory();
    // The library saves itself once when it is released; closeEvent has saved it already.
    delete fileInstanceManager;
    fileInstanceManager = nullptr;
    delete presetStore;
    presetStore = nullptr;
}

void MainWindow::releaseMemory() {
    ++previewGeneration;
    syncCurrentFileState();
    releasePreviewISP();
    if (uiTickTimer != nullptr) {
        uiTickTimer->stop();
        uiTickTimer = nullptr;
    }
    if (playerEngine) {
        if (playerEngine->isReversePlayback()) playerEngine->pause();
        playerEngine->setFrameReadyCallback({});
        playerEngine->pause();
        playerEngine.reset();
    }
    delete timeRangeBar;
    timeRangeBar = nullptr;
    delete videoPlaceholderLabel;
    videoPlaceholderLabel = nullptr;
    resetClipState();
}

void MainWindow::resetClipState() {
    clipFrameCount = 0;
    rangeStart = 0;
    rangeEnd = 0;
    currentFrame = 0;
    currentImportRow = -1;
    currentQueueRow = -1;
    isPlaying = false;
    clipResetRequested = false;
    clipLoaded = false;
}

void MainWindow::closeOnSignal(const QString& reason) {
    if (closingOnSignal) return;
    closingOnSignal = true;
    LogBuilder(Logger::Info) << "[MainWindow] " << reason.toStdString()
                             << ": cancelling exports, saving and closing";
    // A close that is asking takes the signal for Confirm; one past its question ends by itself.
    if (exitQuestion != nullptr) {
        exitQuestion->done(1);
        return;
    }
    close();
}

bool MainWindow::confirmExit() {
    QPointer<ExportDialog> exportRun;
    for (ExportDialog* dialog : findChildren<ExportDialog*>())
        if (dialog->isRunUnderway()) exportRun = dialog;
    ConfirmDialog confirm(this, isDarkTheme);
    exitQuestion = &confirm;
    confirm.setTitle(tr("Exit Confirmation"));
    const auto showWords = [this, &confirm, exportRun] {
        confirm.setMessage(EscapeForRichText(exitQuestionText(exportRun)), false);
    };
    showWords();
    // The export goes on under the question: when it ends, and as it takes its finished items
    // out of the queue, the words follow.
    if (exportRun != nullptr) {
        connect(exportRun, &ExportDialog::ExportRunEnded, &confirm, showWords);
        connect(exportQueueModel, &ExportQueueModel::ItemRemoved, &confirm, showWords);
        connect(exportQueueModel, &ExportQueueModel::ModelReset, &confirm, showWords);
    }
    return confirm.exec() == 1;
}

QString MainWindow::exitQuestionText(const ExportDialog* exportRun) const {
    if (exportRun == nullptr)
        return tr(
            "There are items in the Export Queue.\nThe queue will not be saved and all items "
            "will be lost.\nAre you sure you want to quit?");
    QStringList lines;
    if (exportRun->isRunUnderway() &&
        exportRun->currentViewState() == ExportDialog::ViewState::Paused)
        lines << tr("An export is paused; quitting cancels it.");
    else if (exportRun->isRunUnderway())
        lines << tr("An export is running; quitting cancels it.");
    else if (exportRun->currentViewState() == ExportDialog::ViewState::Finished)
        lines << tr("The export has finished.");
    else if (exportRun->currentViewState() == ExportDialog::ViewState::Failed)
        lines << tr("The export has finished with errors.");
    else
        lines << tr("The export has been cancelled.");
    if (exportQueueModel != nullptr && exportQueueModel->Size() > 0)
        lines << tr(
            "There are items in the Export Queue.\nThe queue will not be saved and all "
            "items will be lost.");
    lines << tr("Are you sure you want to quit?");
    return lines.join(QLatin1Char('\n'));
}

void MainWindow::saveForClose() {
    try {
        stopFilePrewarmThread();
        syncCurrentFileState();
        saveSettings();
        if (fileInstanceManager != nullptr) fileInstanceManager->saveToSettings();
    } catch (const std::exception& error) {
        LogBuilder(Logger::Error) << "Exception in closeEvent: " << error.what();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closingOnSignal && exportQueueModel != nullptr && exportQueueModel->Size() > 0 &&
        !confirmExit()) {
        event->ignore();
        return;
    }
    // From here on the window takes no more files handed over; a launch not answered yet opens
    // its files itself once this program has ended.
    handOverReceipts.clear();
    emit closeAccepted();
    // A value typed into a field and not yet confirmed is what the user sees: it is kept.
    commitSettingsFieldBeingEdited();
    if (importQueuePanel != nullptr) importQueuePanel->shutdown();
    // Saved before any wait for an export below: a second signal during that wait ends the
    // program at once and then loses only the export's temporary file.
    saveForClose();
    // An export dialog closed while its run goes on ends the run as its Cancel does and waits for
    // its end (at most its safety timeout), handling events meanwhile; so whatever closes the
    // window, no export outlives it.
    QList<QPointer<QDialog>> dialogs;
    bool waitsForExport = false;
    for (QDialog* dialog : findChildren<QDialog*>()) {
        dialogs << dialog;
        if (const auto* exportRun = qobject_cast<const ExportDialog*>(dialog))
            waitsForExport = waitsForExport || exportRun->isRunUnderway();
    }
    for (const QPointer<QDialog>& dialog : dialogs)
        if (dialog != nullptr) dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // What changed while the export ended (an import's turns went on) is saved too.
    if (waitsForExport) saveForClose();
    // The clip's state is stored; the stopped engine's position (frame 0) must not be taken for it
    // by anything that stores the clip's state later, up to the window's release.
    clipLoaded = false;
    if (playerEngine) {
        playerEngine->pause();
        playerEngine->stop();
    }
    QMainWindow::closeEvent(event);
    // The program ends with its window, also while another of its windows is up or shows after
    // this close (the summary toast of an import the close cancelled): Qt drops its own quit on
    // the last window closed whenever a window shows.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

}  // namespace quorvex::app::ui
