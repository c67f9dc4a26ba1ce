// The application's one main window: the clips and export-queue tabs, the preview column with
// its time bar and transport, the settings panel, the menus and the About box. One class whose
// code is split by concern; each group below names the source file that implements it:
//
//   main_window.cpp                   construction order, teardown, closing
//   main_window_form_adjustments.cpp  the code-built header, footer and form adjustments
//   main_window_assembly.cpp          initUI, initMemory, shortcuts, window style
//   main_window_settings.cpp          settings load and save, window geometry
//   main_window_menus.cpp             menu bar, appearance choice, About box, colour scheme
//   main_window_combo_popups.cpp      combo popup widths and display-text fitting
//   main_window_layout.cpp            responsive layout, list-row relayout, move/resize/show
//   main_window_event_filter.cpp      the central event filter and splitter dragging
//   main_window_fullscreen.cpp        full screen, floating controls, window title
//   main_window_theme.cpp             theme application and button styles
//   main_window_import.cpp            importing clips (dialog, drops, files from the system)
//   main_window_restore.cpp           start-up restore, row removal, select mode
//   main_window_activation.cpp        clip activation, tabs, control refresh
//   main_window_queue_mirror.cpp      the hidden queue list and the queue panel's requests
//   main_window_status.cpp            status displays
//   main_window_playback.cpp          UI tick, transport, time bar, playback options
//   main_window_preview.cpp           preview ISP and GL view
//   main_window_tracking.cpp          watching and polling the source files
//   main_window_prewarm.cpp           the optional file read-ahead thread
//   main_window_settings_inputs.cpp   image-setting inputs and their validation
//   main_window_settings_hint.cpp     settings field states and the floating input hint
//   main_window_anamorphic.cpp        desqueeze ratios and the desqueeze controls
//   main_window_ratio_popup.cpp       the "Desqueeze Ratios" popup
//   main_window_resolution_choices.cpp frame and export resolution
//   main_window_output_choices.cpp    export format changes
//   main_window_export_format.cpp     the export-format list and the encoder support watcher
//   main_window_raw_correction.cpp    RAW-correction and bad-pixel settings
//   main_window_presets.cpp           preset store and the settings-header actions
//   main_window_export_actions.cpp    export one, export all, add to queue, render settings
//   main_window_queue_activation.cpp  a queued job as the current clip
//   main_window_tabs.cpp              tab switching and the list loop
//
// Everything runs on the GUI thread, except the read-ahead thread (its state is guarded by
// prewarmMutex) and the engine callbacks, which only post queued calls or log.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMetaObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QFont>

#include "app/export/export_item.h"
#include "app/ui/main_window_form.h"
#include "app/ui/qt_compat.h"
#include "core/decoder/source_type.h"
#include "core/interfaces/cinemadng_header.h"
#include "core/raw/bad_pixel_correction_params.h"
#include "core/settings/ui_params.h"

class ExportDialog;
class ExportQueueModel;
class QAbstractSpinBox;
class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QDragEnterEvent;
class QDropEvent;
class QFileSystemWatcher;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QOpenGLContext;
class QMenuBar;
class QPushButton;
class QScreen;
class QSize;
class QSlider;
class QSpinBox;
class QSplitter;
class QTimer;
class QToolButton;
class QWheelEvent;

namespace quorvex::core {
class CalibrationRawCorrector;
class Decoder;
struct FileInstance;
class FileInstanceManager;
class PlayerEngine;
class PresetStore;
class RawISPProcessorGL;
}  // namespace quorvex::core

namespace quorvex::app {
struct RenderTaskDraft;
}

namespace quorvex::app::ui {

class AnimatedKeyClick;
class BusyProgressDialog;
class TabSwitchTrace;
class ConfirmDialog;
class CustomTitleBar;
class FocusRing;
class GLViewWindow;
class ImportQueuePanelController;
class QueuePanelWidget;
class ScopeWidget;
class SpeedSamplingNotice;
class TimeRangeBar;
namespace theme {
struct BrandThemePalette;
}
enum class ImageAdjustment;

// The file read-ahead opt-in ("QUORVEX_FILE_PREWARM" exactly "1"), evaluated and logged once.
bool isFilePrewarmEnabled();

// Selects a row in code and remembers it as the list's selection anchor; nothing for a null list.
void setCurrentRowAndSelectionAnchor(QListWidget* list, int row);
// How many of the rows are rows of the list whose source is usable; a row counts each time listed.
int exportActionCheckedCount(const QListWidget* list, const QList<int>& rows);

// Settings spin-box helpers shared by the settings inputs and the event filter.
void setSpinBoxHoverState(QAbstractSpinBox* box, bool hovered);
void setSpinBoxText(QAbstractSpinBox* box, const QString& text);

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // How much file checking a control refresh does first.
    enum class FileScanPolicy { Full = 0, ActiveOnly = 1, Cached = 2 };

    // Binds the preview ISP to the GL view's context (defined with the preview code).
    struct PreviewISPOwner;

    // The address the About box and "Visit Support Page" open.
    static const char* const kSupportPageUrl;

    // Builds the complete window; it is not shown. Fast: nothing here waits on files or GL.
    explicit MainWindow(QWidget* parent = nullptr);
    // Releases without saving; closeEvent has saved.
    ~MainWindow() override;

    // Creates the clip library; replaceable so tests can make the allocation fail. An empty
    // function restores the default.
    using FileInstanceManagerFactory = std::function<core::FileInstanceManager*()>;
    static void setFileInstanceManagerFactory(FileInstanceManagerFactory factory);

    // --- Start-up setters the program entry calls after construction (main.cpp).
    void setPBOMode(const QString& mode);                 // main_window_preview.cpp
    void setShowActualFps(bool on);                       // main_window_fullscreen.cpp
    void setStartupIspFrag(const QString& fragment);      // main_window_preview.cpp
    void setStartupFrame(int frame);                      // main_window_playback.cpp
    void setStartupRawServoMode(int mode);                // main_window_raw_correction.cpp
    void setStartupRawIso(int iso);                       // main_window_raw_correction.cpp
    void setFalseColor(bool on);                          // main_window_preview.cpp
    void setTargetFps(double fps);                        // main_window_playback.cpp
    void startPlaybackWhenReady();                        // main_window_playback.cpp
    void openFilesFromOS(const QList<QString>& paths);    // main_window_import.cpp
    // As openFilesFromOS, for files a launch handed over: taken runs (while context lives) once
    // the import has dealt with every path (listed, or told as failed), so they are in the
    // library the close saves. A close accepted before that drops it: the window takes nothing
    // more, and the launch opens the files itself.
    void openHandedOverFiles(const QList<QString>& paths, QObject* context,
                             std::function<void()> taken);  // main_window_import.cpp

    // --- Window management used from outside the window's own code.
    void setFullscreen(bool on);                          // main_window_fullscreen.cpp
    void setBaseWindowTitle(const QString& title);        // main_window_fullscreen.cpp
    void applyWindowTitle();                              // main_window_fullscreen.cpp
    // Calls updateUIImpl with Full; nothing in the program calls it.
    void updateUI();                                      // main_window_assembly.cpp

signals:
    // The close goes on (confirmed, or asked by a signal): from now on the window takes no files
    // handed over.
    void closeAccepted();

public slots:
    void toggleFullscreen();                              // main_window_fullscreen.cpp
    // Closes the window for a signal ("interrupted by SIGTERM") without asking anything (an "Exit
    // Confirmation" already open is answered Confirm): running exports are cancelled and their
    // temporary files removed, then the library and the settings are saved as by a close, and the
    // program quits.
    void closeOnSignal(const QString& reason);            // main_window.cpp

protected:
    // --- Event overrides, in the order of their behaviour's files.
    bool eventFilter(QObject* watched, QEvent* event) override;  // main_window_event_filter.cpp
    void paintEvent(QPaintEvent* event) override;                // main_window_fullscreen.cpp
    void moveEvent(QMoveEvent* event) override;                  // main_window_layout.cpp
    void resizeEvent(QResizeEvent* event) override;              // main_window_layout.cpp
    void closeEvent(QCloseEvent* event) override;                // main_window.cpp
    void dragEnterEvent(QDragEnterEvent* event) override;        // main_window_import.cpp
    void dropEvent(QDropEvent* event) override;                  // main_window_import.cpp
    void showEvent(QShowEvent* event) override;                  // main_window_layout.cpp
    bool nativeEvent(const QByteArray& eventType, void* message,
                     qintptr* result) override;                  // main_window_fullscreen.cpp
    void changeEvent(QEvent* event) override;                    // main_window_fullscreen.cpp

private slots:
    // --- Form slots connected by name (the form's on_<object>_<signal>).
    // Clip lists and transport: main_window_import.cpp, main_window_restore.cpp,
    // main_window_activation.cpp, main_window_queue_mirror.cpp, main_window_playback.cpp.
    void on_pushButton_import_clicked();
    void on_pushButton_delete_import_clicked();
    void on_listWidget_import_itemClicked(QListWidgetItem* item);
    void on_pushButton_delete_queue_clicked();
    void on_listWidget_queue_itemClicked(QListWidgetItem* item);
    void on_tabWidget_currentChanged(int index);
    void on_pushButton_to1_clicked();
    void on_pushButton_is1_clicked();
    void on_pushButton_back1_clicked();
    void on_pushButton_playpause_clicked();
    void on_pushButton_forward1_clicked();
    void on_pushButton_is2_clicked();
    void on_pushButton_to2_clicked();
    // Image settings: main_window_settings_inputs.cpp.
    void on_horizontalSlider_Exposure_sliderMoved(int value);
    void on_horizontalSlider_Exposure_sliderReleased();
    void on_lineEdit_Exposure_editingFinished();
    void on_horizontalSlider_Lightness_sliderMoved(int value);
    void on_horizontalSlider_Lightness_sliderReleased();
    void on_lineEdit_Lightness_editingFinished();
    void on_horizontalSlider_WB_sliderMoved(int value);
    void on_horizontalSlider_WB_sliderReleased();
    void on_lineEdit_WB_editingFinished();
    void on_horizontalSlider_Tint_sliderMoved(int value);
    void on_horizontalSlider_Tint_sliderReleased();
    void on_lineEdit_Tint_editingFinished();
    void on_horizontalSlider_Contrast_sliderMoved(int value);
    void on_horizontalSlider_Contrast_sliderReleased();
    void on_lineEdit_Contrast_editingFinished();
    void on_horizontalSlider_Saturation_sliderMoved(int value);
    void on_horizontalSlider_Saturation_sliderReleased();
    void on_lineEdit_Saturation_editingFinished();
    void on_comboBox_FPS_currentIndexChanged(int index);
    // Presets and export entry points: main_window_presets.cpp, main_window_export_actions.cpp.
    void on_pushButton_reset_clicked();
    void on_pushButton_addtoqueue_clicked();
    void on_pushButton_exportone_clicked();
    void on_pushButton_exportall_clicked();

private:
    friend class MainWindowTestAccess;
    friend class MainWindowExportTestAccess;
    friend class MainWindowPlaybackProbe;
    friend class MainWindowSourcesProbe;

    // ================= Construction, teardown and closing (main_window.cpp) =================
    void releaseMemory();
    // No clip: no frames, no range, no current row, not playing.
    void resetClipState();
    void createClipLibrary();
    void createQueuePanel();
    void onQueueLayoutRequirementsChanged();
    // "Exit Confirmation" for a close while the export queue holds items; true for Confirm.
    bool confirmExit();
    // The question's words for what happens now. exportRun: the export dialog whose run was going
    // on when the question came (null: none, and the words are the plain queue warning).
    QString exitQuestionText(const ExportDialog* exportRun) const;
    // Stops the read-ahead and saves the current clip's state, the settings and the library.
    void saveForClose();

    // ================= Code-built widgets (main_window_form_adjustments.cpp) =================
    void buildSettingsTabHeader();
    void adjustFormWidgets();
    // The number fields as wide as the ends of their ranges need, once the ranges are set.
    void fitValueFieldsToTheirRanges();
    void buildImportHeader();
    void buildQueueHeader();
    void buildImportFooter();
    // The settings' section titles and field labels, the clip count and the clips footer's line in
    // the colours of the appearance on show: their own style sheets carry the colour, so a change
    // of appearance sets them again.
    void applyLabelColours();
    // The settings' field labels, which share one font and one measured column.
    QList<QLabel*> fieldLabels() const;

    // ================= UI assembly and timers (main_window_assembly.cpp) =================
    void initUI();
    void initMemory();
    void setupWindowStyle();
    void createEngineAndIsp();
    void wireBadPixelControls();
    void prepareVideoArea();
    void createListController();
    void adoptRightPanelIntoSplitter();
    void fitExportChoiceLabels();
    void buildPlaybackControlPanel();
    void buildTransportRow(QWidget* panel, QLayout* panelLayout);
    void fillSettingsChoices();
    void prepareOutputChoices();
    void buildPlaybackOptions();
    void restoreClipLibrary();
    void installShortcuts();

    // ================= Settings and geometry (main_window_settings.cpp) =================
    void restoreWindowGeometry();
    void loadSettings();
    void saveSettings();

    // ================= Menus, appearance and About (main_window_menus.cpp) =================
    QMenuBar* setupCustomTitleBar();
    void setupAppearanceMenu(QMenuBar* bar);
    void setupHelpMenu(QMenuBar* bar);
    void handleAboutAction(bool checked);
    void handleColorSchemeChanged(compat::ColorScheme scheme);
    void applyAppearanceChoice(const QString& mode);
    void openSupportPage();

    // ================= Combo popups (main_window_combo_popups.cpp) =================
    // The int argument is reserved and not used.
    void updateComboPopupWidth(QComboBox* combo, int reserved, bool clamp, bool contentWidthOnly);
    void fitComboDisplayText(QComboBox* combo);

    // ================= Responsive layout (main_window_layout.cpp) =================
    void applyResponsiveLayoutConstraints(bool resetToPreferred);
    void scheduleResponsiveLayoutRefresh(bool resetToPreferred);
    void reconnectScreenLayoutSignals();
    void updateImportPanelResponsiveLayout();
    // Fits "Render Selected" to its place beside "Remove" (main_window_layout.cpp).
    void fitRenderSelectedText();
    void setupRightPanelLayout();
    void applyInitialRightPanelSplit();
    void relayoutImportListItems();
    void relayoutQueueListItems();
    void centerWindowOnScreen();
    QRect safePopupBounds() const;
    QScreen* currentLayoutScreen() const;
    void updateExportDividerGeometry();
    int selectModeListsPaneWidth() const;
    void refreshVideoArea();
    // The playback panel's controls in the width the video pane leaves it.
    void fitPlaybackPanelToWidth();

    // ================= Keyboard (main_window_keyboard.cpp) =================
    // Return on the focused button, the arrows on a focused tab bar, the keyboard back from a
    // closing dialog; true when the event is used up.
    bool handleKeyboardEvent(QObject* watched, QEvent* event);
    // Tab follows the panes as they are drawn (left to right, top to bottom).
    void applyTabOrder();
    // Where the keyboard starts when the window is first activated: on the window itself, where
    // the arrows step frames.
    void placeStartingFocus();

    // ================= Event filter and splitter (main_window_event_filter.cpp) =================
    void checkSplitterDragging();
    void handleSplitterMoved(QSplitter* splitter, int pos, int index);
    void handleSplitterHandleButton(bool pressed);
    QSlider* imageSliderFor(const QObject* watched) const;
    bool handleImageSliderEvent(QSlider* slider, QEvent* event);
    bool stepImageSliderByWheel(QSlider* slider, QWheelEvent* wheel);
    QAbstractSpinBox* settingsSpinBoxFor(const QObject* watched) const;
    bool handleSettingsSpinBoxEvent(QAbstractSpinBox* box, QEvent* event);
    void checkSettingsFieldHoverLeave(QAbstractSpinBox* box);
    void moveFocusAwayFromSettingsField(QAbstractSpinBox* box);
    void clampPopup(QWidget* widget);
    void dragCustomRatioPopup(const QPoint& globalPosition);
    bool handleTooltipEvent(QObject* watched, QEvent* event);
    bool handleFullscreenMouseEvent(QObject* watched, QEvent* event);
    void updateFpsComboWidth();

    // ================= Full screen and title (main_window_fullscreen.cpp) =================
    void showFloatingControls();
    void hideFloatingControls();
    void updateFloatingControls();
    void enterFullscreen();
    void leaveFullscreen();
    void setClipInfoVisible(bool visible);
    void restoreFloatingControlsCursor();
    bool pointerOnFloatingControls() const;

    // ================= Theme (main_window_theme.cpp) =================
    void updateThemeStyle();
    void scheduleThemeRefresh();
    void updateReverseClipButtonStyle();
    void updatePlaybackModeButtonStyle();
    void refreshSettingsActionIcons();
    void refreshTransportIcons();
    void refreshActionButtonIcons();
    void styleWindowChrome(const theme::BrandThemePalette& brand);
    void repolishWindowChrome();
    void styleSectionHeaders();
    void styleSettingsCombos();
    void refitOpenExportDialogs();

    // ================= Import (main_window_import.cpp) =================
    void importFiles(const QList<QString>& paths);
    void processImportFilesBatch();
    void finishImportFilesBatch();
    // The library index of a listed clip the system or a launch asked to open at path, or -1
    // (not asked for, or not listed); the request is used up.
    int listedClipToOpen(const QString& path);
    // Tells the launches whose files the import has passed (every one once it ends: all: true).
    void answerHandOvers(bool all);
    void updateImportProgressTexts(bool importDialogOnly);
    // The one busy dialog, shared with the restore and the add-to-queue batches.
    void showBusyProgress(const QString& title, const QString& label, int max, bool cancelable);
    void hideBusyProgress();
    void onBusyProgressCanceled();

    // Appends the widget row of a clip of the library; the row index is the clip's index.
    QListWidgetItem* appendImportRow(const QString& name, const QString& sourcePath,
                                     const core::FileInstance* instance, core::SourceType kind);

    // ================= Restore, removal, select mode (main_window_restore.cpp) =================
    void startImportListRestore(int count);
    void processRestoreImportListBatch();
    void maybeShowRestoreBusyProgress();
    void finishRestoreImportListBatch();
    void setRestoreBusyProgressText();
    // Appends the row of the stored clip at index; a clip whose source is no longer usable gets a
    // marked row.
    void restoreRow(int index);
    void setImportSelectModeWidgets(bool on);
    // An import is starting while the restore runs: the remaining rows are added at once, so
    // rows and library indices stay in step, and the restore is over. Returns the paths the
    // system handed over meanwhile.
    QList<QString> endRestoreForImport();
    void showImportItemContextMenu(const QPoint& pos);
    void enterImportSelectMode();
    void exitImportSelectMode();
    // A clip library or presets file that could not be read at start was moved aside by its
    // loader; the user is told once, when the window shows and the restore is over, what was
    // lost and where the unreadable copy was kept.
    void noteUnreadableSavedData();
    void reportUnreadableSavedData();
    void onSelectAllClicked();
    void updateImportSelectionCount();
    bool clearCheckedFromActiveLeftListIfApplicable();

    // ================= Activation, tabs, refresh (main_window_activation.cpp) =================
    void activateImportItem(QListWidgetItem* item, FileScanPolicy policy);
    void activateQueueItem(QListWidgetItem* item, FileScanPolicy policy);
    void onImportCurrentRowChanged(int row);
    void onQueueCurrentRowChanged(int row);
    void onCheckedSelectionChanged();
    void syncCurrentFileState();
    // The one seek of the playback handlers: the UI range to the engine, then the clamped frame.
    void safeSeek(int frame);
    // No clip is shown: nothing of the one before stays (its header and so its sizes, scopes,
    // duration). The engine must hold no decoder already.
    void clearShownClipDetails();
    // The current row's clip cannot be shown (its file is gone or unreadable), however that was
    // found: no decoder in the engine, nothing of it left on the displays, the message (when not
    // empty) in the preview's place. The same whether the clip was just chosen or was playing.
    void unloadShownClip(const QString& message);
    // The clip on show lost its source (path) while loaded, however that was found: playback
    // stops, its decoders go, its row is marked missing when missing, and it is unloaded with
    // the message (main_window_playback.cpp).
    void detachLostClip(const QString& path, bool missing, const QString& message);
    // The current header while no clip is shown: the defaults, without picture sizes.
    static CINEMADNG_HEADER noClipHeader();

    // ================= Control refresh (main_window_refresh.cpp) =================
    void updateUIImpl(FileScanPolicy policy);
    // The clips list's header: "Clips N", the same while empty, restoring, importing or refreshed.
    void showClipCount(int count);
    // One Cached refresh on the next turn for any number of requests in this one.
    void requestSelectionUIUpdate();
    void scanListRows(QListWidget* list, FileScanPolicy policy, TabSwitchTrace& trace);

    // ================= Queue mirror and panel requests (main_window_queue_mirror.cpp) =========
    void onQueueItemAdded(int index);
    void onQueueItemsAdded(int firstIndex, int count);
    void onQueueItemRemoved(int index);
    void onQueueModelReset();
    void onQueueItemUpdated(int index);
    void onQueueRowActivated(int row);
    void onQueueRemoveRequested(QList<int> rows);
    void onQueueExportSelectedRequested(QList<int> rows);
    void onQueueEditRequested(int row, ExportItem item);
    void appendQueueMirrorRow(const ExportItem& job);
    // The queue is empty: no current row, no clip, the time bar free.
    void clearQueueClip();
    void refreshQueueHeaderCheck();
    void onExpandAllClicked();
    void setQueueItemsExpanded(bool expanded);
    void updateQueueExpandCollapseButton();

    // ================= Status displays (main_window_status.cpp) =================
    void updateStatusDisplays();
    QString formatClipDisplayName(const QString& name, const UIParams* params) const;
    // "[in, out] • Current frame - Total total" with the range of the members.
    QString formatRangeLabel(int frame, int total) const;
    void showVideoStatusMessage(const QString& text);
    // The message's colour for the appearance the window is styled for.
    void styleVideoStatusMessage();
    // Takes the message away; the preview's own, when it cannot draw (previewCannotDrawText),
    // stays.
    void hideVideoStatusMessage();

    // ================= Per-clip parameters (main_window_clip_params.cpp) =================
    UIParams getUIParams() const;
    // Applies the record to the widgets (signals blocked) and the engine; not to the ISP.
    void updateUIParams(const UIParams& params);
    // The six adjustment sliders to the preview ISP; re-renders the paused frame.
    void syncISPParams();

    // ================= Playback (main_window_playback.cpp) =================
    // The 33 ms UI tick; connected explicitly, so not a slot.
    void on_playbackUIUpdate();
    void on_reverseClipButton_toggled(bool checked);
    void handleTimeBarScrubStarted(int frame);
    void handleTimeBarScrubMoved(int frame);
    void handleTimeBarScrubFinished(int frame);
    void handleTimeBarSelectionChanged(int start, int end);
    void onPlaybackModeChanged(int index);
    void onSpeedToggleToggled(bool on);
    void onSpeedValueChanged(double value);
    void updatePlayUI();
    int currentPlaybackMode() const;
    void updatePlaybackTimelineFps();
    void positionSpeedSamplingNotice();

    // ================= Preview ISP and GL view (main_window_preview.cpp) =================
    void setupGLViewWindow();
    void provideShadersToISP();
    void preparePreviewISP(int width, int height);
    void releasePreviewISP();
    void bindPreviewISPContext(QOpenGLContext* context);
    // Initialises the engine's video pipeline on the preview context, retrying every 200 ms
    // until the context is ready or a newer activation takes over.
    void onSafeInitializeVideoPipeline(int width, int height);
    // Keeps the view's zoom and pan in the current clip or queue item.
    void storeViewTransform();
    // Deletes a preview ISP only with the context of its GL objects current.
    static void deletePreviewIsp(const std::shared_ptr<PreviewISPOwner>& owner, core::RawISPProcessorGL* isp);
    // A frame is ready: repaints the preview unless it repaints by itself (GUI thread;
    // main_window_playback.cpp).
    void onEngineFrameReady();
    void updateVideoAspectMat();

    // ================= Source-file tracking (main_window_tracking.cpp) =================
    void onFileSystemChanged(const QString& path);
    void onWatchedDirectoryChanged(const QString& path);
    void pollFileExistence();
    void refreshFileWatcherPaths();
    // Reopens the current row of a list once its vanished file is back.
    void scheduleRecoveredCurrentItemReload(bool importList, int row, const QString& path);
    // The once-a-second check of the active source and of rows waiting for their file; the UI
    // tick calls it.
    void pollActiveFileAvailability();
    void markCurrentVisibleItemMissing();
    void releaseDecoderCacheForPath(const QString& path);
    // The current clip's source path in the visible list; empty when there is none.
    QString activeSourcePath() const;
    // The path is the active clip's lost file and that loss has been shown already.
    bool isLossAlreadyHandled(const QString& path) const;

    // ================= Read-ahead thread (main_window_prewarm.cpp) =================
    // Posts a read-ahead of a clip's frames near frame; a newer request replaces a pending one.
    void scheduleFilePrewarm(const std::string& path, int frame, bool reverse);
    void ensureFilePrewarmThread();
    // Stops and joins the thread; harmless when repeated or when none runs.
    void stopFilePrewarmThread();
    void filePrewarmThreadMain();

    // ================= Tick, transport, notices, frame-ready calls (main_window_playback.cpp,
    // main_window_transport.cpp, main_window_speed_notice.cpp, main_window_frame_ready.cpp) =====
    // Item data of the playback-mode choice.
    enum PlaybackModeChoice { kPlaybackSingle = 0, kPlaybackListLoop = 1, kPlaybackLoopClip = 2 };
    // 1, or the speed value within 1..16 while the speed switch is on.
    double currentPlaybackSpeedFactor() const;
    void applyPlaybackRateToEngine();
    void syncPlaybackOptionsToActiveItem();
    void updateContinuousRenderForPlayback(bool playing);
    // Puts the playhead and the frame label on the frame.
    void showPlaybackFrame(int frame);
    void refreshFrameLabel();
    void endPlayedOutSelection(bool reverse, long long lastShown);
    void endStoppedEngine(bool reverse, bool usableSelection, int fallbackEnd);
    // How long the end of the range must have been on screen before Single parks or List Loop
    // moves on: longer than a UI tick and the screen's own lag, and too short for anyone to see the
    // end and answer it, so a press within it was meant for the playback that runs.
    static constexpr qint64 kEndOfRangeSeenMs = 100;
    // A picture the preview has not drawn this long after its development is not waited for.
    static constexpr qint64 kEndOfRangePictureWaitMs = 2000;
    // Whether the user has seen the engine's latest picture, the end of the range, for
    // kEndOfRangeSeenMs (or the preview shows nothing to wait for).
    bool endOfRangeSeen() const;
    void handlePlaybackFailure(int code);
    // The engine's frame-ready callback: safe to call on any thread, also after the window is gone.
    std::function<void()> makeFrameReadyCallback();
    void pauseIfPlaying();
    // Whether the transport shows playback: the button's look, which the user acts on, or the
    // engine playing or about to.
    bool transportShowsPlaying() const;
    // A key's click still on its way (Space, R) clicks now, on the clip and the playback it was
    // pressed for, before the window moves on from them; true when one did.
    bool landKeyClicksOnTheirWay();
    // After a pause on the user's behalf: the frame the preview shows becomes the current frame,
    // so the picture, the label, the playhead and the engine name the one the user saw.
    void holdFrameShownAtPause();
    void moveTransportTo(int frame);
    void storeSelection();
    void startEnginePlayback();
    void startReversePreviewPlayback();
    void switchOffContinuousRender();
    void showSpeedSamplingNotice();
    void dockSpeedSamplingNotice();
    void positionPerfWarningLabel();
    // The low-speed check of the UI tick; counts slow ticks while playing.
    void checkPlaybackSpeed(bool playing);
    void showPerformanceWarningDialog(double actual, double target);

    // ================= Settings inputs (main_window_settings_inputs.cpp) =================
    bool isQueueTabCurrent() const;
    void setupSettingsInputValidation();
    void prepareFrameSizeSpinBox(QSpinBox* box, const QString& hint);
    void finishFrameSizeEdit(QSpinBox* box, const QString& hint);
    void updateSettingsInputFeedback(QAbstractSpinBox* box);
    void onAdjustmentInputRejected(QAbstractSpinBox* box);
    void onAdjustmentValueChanged(QAbstractSpinBox* box);
    void commitAdjustmentField(ImageAdjustment adjustment);
    void commitSettingsSpinBox(QAbstractSpinBox* box);
    void commitActiveSettingsEdit(QObject* target);
    // The settings field that is or holds this focus widget; null for any other.
    QAbstractSpinBox* settingsFieldHolding(QWidget* focused) const;
    // Commits the field being edited as leaving it would (closing does, before it saves).
    void commitSettingsFieldBeingEdited();
    void applySettingsSliderValue(QSlider* slider, int value);
    QString currentSettingsDisplayText(QAbstractSpinBox* box) const;
    QString settingsInputGuidance(QWidget* widget) const;
    // The six adjustment fields, the custom frame size fields and the speed field.
    bool isSettingsSpinBox(const QWidget* widget) const;
    void onSpeedEditingFinished();
    void onSpeedInputRejected();

    // ================= Field states and input hint (main_window_settings_hint.cpp) =========
    void setSettingsInputState(QAbstractSpinBox* box, const QString& state);
    // durationMs below 1 keeps the hint until it is hidden.
    void showSettingsWidgetHint(QWidget* widget, const QString& text, bool isError, int durationMs);
    // A widget hides only its own hint; null hides any.
    void hideSettingsInputHint(QWidget* widget);

    // ================= Desqueeze ratios (main_window_anamorphic.cpp) =================
    void loadCustomAnamorphicFactors();
    void saveCustomAnamorphicFactors() const;
    void populateAnamorphicFactorOptions();
    QString anamorphicFactorDisplayText(const QString& value) const;
    // The ratio in force as text ("1.30"); empty without the ratio combo.
    QString currentAnamorphicFactorValue() const;
    bool commitAnamorphicFactorText(const QString& text, bool showError);
    void removeCustomAnamorphicFactor(const QString& value, bool selectNeighbour);
    // Puts a ratio in force for the current clip, the export sizes and the preview.
    void applyAnamorphicFactorChange(float factor);
    // Enables the desqueeze controls on the clips tab unless the fit rule is Fill.
    void updateAnamorphicAvailability();
    void onAnamorphicDirectionChanged(int index);
    void onAnamorphicFactorChanged(int index);

    // ================= Ratio popup (main_window_ratio_popup.cpp) =================
    void promptForCustomAnamorphicFactor();
    void closeCustomAnamorphicFactorPopup();
    void placeCustomRatioPopup(QDialog* popup);
    QString validateCustomAnamorphicFactorText(const QString& text) const;
    void showAnamorphicFactorInputError(QLineEdit* edit, QLabel* hint, const QString& message) const;
    void refreshCustomAnamorphicFactorList(QListWidget* list) const;

    // ================= Frame and export sizes (main_window_resolution_choices.cpp) ===========
    void populateFrameResolutionOptions(bool keepSelection);
    void refreshFrameResolutionControls();
    void onFrameResolutionChanged();
    void carryFrameChoiceToExport();
    void onFrameFitRuleChanged();
    void populateExportResolutionOptions(bool keepSelection);
    void refreshExportResolutionEnabled();
    void refreshWindowsH264ResolutionLimits();
    // The engine's frame size, and that size desqueezed by the chosen direction and ratio ((0, 0)
    // when there is nothing to desqueeze).
    QSize engineFrameSize() const;
    QSize desqueezedSourceSize() const;

    // ================= Export format (main_window_output_choices.cpp) =============
    void onExportFormatChanged(int index);
    void applyExportFormatChoice(int index);
    void refreshImageSettingsScopeUi();

    // ================= Export format (main_window_export_format.cpp) =================
    // Rebuilds the format combo: keepCurrent keeps the selected format, else the saved one is
    // wanted and stays pending until its encoder is found.
    void repopulateExportFormatCombo(bool keepCurrent);
    // Starts the encoder probe once and rebuilds the combo every 500 ms until it has finished.
    void startEncoderSupportWatcher();

    // ================= RAW correction and bad pixels (main_window_raw_correction.cpp) =========
    // The window holds no RAW corrector, so the hooks for one only act when a test gives it one.
    void onBadPixelSettingChanged();
    void persistBadPixelCorrectionSettings();
    void restoreBadPixelCorrectionSettings();
    void persistRawCorrectionSettings();
    void restoreRawCorrectionSettings();
    void syncBadPixelCorrection();
    core::BadPixelCorrectionParams currentBadPixelCorrectionParams() const;
    void setBadPixelCorrectionEnabled(bool on);
    void refreshRawCorrectionPreview();
    void updateRawCorrectionIndicator();
    void refreshRawCorrectionForCurrentFile();
    void loadRawCalibrationBin();
    void setRawCorrectionEnabled(bool on);
    void setCucCorrectionEnabled(bool on);

    // ================= Presets (main_window_presets.cpp) =================
    void loadPresetStore();
    void saveCurrentSettingsAsPreset();
    void openPresetPanel();
    void resetCurrentSettings();
    void applyCurrentSettingsToAll();
    std::string defaultPresetName() const;
    void applyPresetToCurrentClip(const std::string& presetId);
    // A preset can be loaded into the current import row's clip.
    bool isCurrentClipLoadable() const;

    // ================= Export entry points (main_window_export_actions.cpp) =================
    // Checked (else the current) import clips through the render-settings dialog into the queue
    // or an export run; true when either was started.
    bool openRenderSettingsForImportClips();
    std::vector<RenderTaskDraft> buildImportDrafts(const QList<int>& rows);
    void processRenderSettingsQueueBatch();
    void finishRenderSettingsQueueBatch();
    // The queued jobs of the rows, in the given order, without rows whose source is unusable.
    std::vector<ExportItem> buildQueueExportItems(const QList<int>& rows) const;
    void stopPlaybackForExport();
    ExportDialog* createQueueExportDialog();
    void runQueueExportDialog(const std::vector<ExportItem>& items, bool batch);
    void UpdateExportPath(const QString& path);
    void onExportDialogRemoveQueueItemRequested(const QString& itemId);
    void onExportDialogRemoveQueueItemsRequested(const QList<QString>& itemIds,
                                                 const QList<QString>& filePaths);
    // The row to select once the (distinct) rows are gone from a list of count rows whose
    // current row was current: the row that followed a removed current one; -1 when none is left.
    static int rowAfterQueueRemoval(int count, int current, const std::set<int>& removedRows);

    // ================= Queue-row activation (main_window_queue_activation.cpp) =================
    std::shared_ptr<core::Decoder> openQueueJobDecoder(const QString& path);

    // ================= Tabs and list loop (main_window_tabs.cpp) =================
    // Pauses and hides the clip on show; the tab's own row is activated later.
    void parkShownClip();
    void deferRowActivation(QListWidget* list, int row, int tab);
    // Returns to the clips tab once the queue is empty and no dialog is open.
    void checkAndDeferImportTabSwitch();
    // The lists pane's page on show takes the keyboard focus its hidden page had.
    void focusShownListsPage();
    // Plays the next playable row of the active list; false when there is none.
    bool activatePlaybackListNeighbor(int step);

    // ============================== Members ==============================

    // --- Form and code-built widgets (owned through Qt parenting).
    Ui_MainWindowUI ui;
    QToolButton* saveSettingsButton = nullptr;
    QToolButton* openPresetsButton = nullptr;
    QToolButton* resetSettingsButton = nullptr;
    QPushButton* clipSelectButton = nullptr;
    QPushButton* clipSelectAllButton = nullptr;
    QPushButton* clipDoneButton = nullptr;
    QLabel* importSelectionCountLabel = nullptr;
    QToolButton* queueExpandAllButton = nullptr;
    QWidget* clipsFooter = nullptr;
    QLabel* currentClipLabel = nullptr;
    QHBoxLayout* importActionRow = nullptr;
    QPushButton* renderSelectedImportButton = nullptr;
    QueuePanelWidget* queuePanel = nullptr;
    TimeRangeBar* timeRangeBar = nullptr;
    QWidget* timeRangeHeader = nullptr;
    QHBoxLayout* timeRangeHeaderLayout = nullptr;
    QWidget* playbackOptionsPanel = nullptr;
    QWidget* playbackControlPanel = nullptr;
    QWidget* perfWarningContainer = nullptr;
    QPushButton* reverseClipButton = nullptr;
    QPushButton* playbackModeButton = nullptr;
    QComboBox* playbackModeCombo = nullptr;
    QCheckBox* speedToggle = nullptr;
    QDoubleSpinBox* speedSpinBox = nullptr;
    SpeedSamplingNotice* speedSamplingNotice = nullptr;
    QLabel* speedSamplingDetailLabel = nullptr;
    QLabel* perfWarningLabel = nullptr;
    QWidget* videoAspectMat = nullptr;
    QWidget* videoEdgeLine = nullptr;
    ImportQueuePanelController* importQueuePanel = nullptr;
    QSplitter* rightPanelSplitter = nullptr;
    GLViewWindow* glViewWindow = nullptr;
    // The window container of the GL view; its object name is "glContainer".
    QWidget* glViewContainer = nullptr;
    ScopeWidget* scopeWidget = nullptr;
    ConfirmDialog* perfWarningDialog = nullptr;
    QPointer<QLabel> settingsInputHint;
    QPointer<QWidget> settingsHintTarget;
    QPointer<QTimer> settingsHintTimer;
    QPointer<QAbstractSpinBox> hoveredSettingsSpinBox;
    QPointer<BusyProgressDialog> busyProgressDialog;
    // Space on the play button: a press whose click is still to come is taken back by a pause.
    QPointer<AnimatedKeyClick> playPauseKeyClick;
    // R on the reverse button.
    QPointer<AnimatedKeyClick> reverseKeyClick;
    // A page of the lists pane was hidden while it had the keyboard focus: the tab switch under
    // way hands the focus to the page it shows.
    bool listsPageHidFocus = false;
    QPointer<QDialog> customRatioPopup;
    // Never created here; every user tests it.
    CustomTitleBar* customTitleBar = nullptr;
    // The mark around the control that has the keyboard focus.
    FocusRing* focusRing = nullptr;
    QLabel* videoPlaceholderLabel = nullptr;
    QWidget* glOverlayWidget = nullptr;
    std::array<QWidget*, 4> windowBorderOverlays{};
    // The RAW-correction menu is never created, so the bad-pixel "enabled" flag reads false.
    QAction* badPixelAction = nullptr;
    QAction* rawCorrectionAction = nullptr;
    QAction* rawCorrectionStatusAction = nullptr;
    QAction* currentCalibrationAction = nullptr;
    QAction* cucCorrectionAction = nullptr;
    QWidget* rawCorrectionIndicatorWidget = nullptr;

    // --- Timers (children of the window).
    QTimer* uiTickTimer = nullptr;
    QTimer* listRelayoutTimer = nullptr;
    QTimer* responsiveLayoutTimer = nullptr;
    QTimer* encoderSupportTimer = nullptr;
    QTimer* fileExistenceTimer = nullptr;
    QTimer* speedNoticeHideTimer = nullptr;
    QTimer* floatingControlsHideTimer = nullptr;

    // --- Core objects. The library and the preset store are owned and deleted by the
    // destructor; the engine and the ISP are shared.
    core::FileInstanceManager* fileInstanceManager = nullptr;
    core::PresetStore* presetStore = nullptr;
    QFileSystemWatcher* fileWatcher = nullptr;
    QHash<QString, bool> rowFileExistence;
    ExportQueueModel* exportQueueModel = nullptr;
    std::shared_ptr<core::PlayerEngine> playerEngine;
    std::shared_ptr<core::RawISPProcessorGL> ispProcessor;
    std::shared_ptr<PreviewISPOwner> previewIspOwner;
    std::weak_ptr<core::RawISPProcessorGL> previewIspRef;
    QMetaObject::Connection previewContextConnection;
    // Bumped at every release, refresh and activation; deferred pipeline set-ups compare it.
    std::uint64_t previewGeneration = 0;
    int previewIspWidth = 0;
    int previewIspHeight = 0;
    bool previewIspInitialized = false;
    bool previewIspResetPending = false;
    // Never set here; every user tests it.
    std::shared_ptr<core::CalibrationRawCorrector> rawCorrector;
    QString rawCalibrationPath;
    CINEMADNG_HEADER currentHeader;

    // --- Clip, playback and image state.
    int clipFrameCount = 0;
    int rangeStart = 0;
    int rangeEnd = 0;  // inclusive
    int currentFrame = 0;
    int currentImportRow = -1;
    int currentQueueRow = -1;
    bool isPlaying = false;
    bool parkedAtRangeEnd = false;
    bool pauseHoldActive = false;
    // Absolute path of the current clip when its file was found missing.
    QString missingActiveFilePath;
    int currentIso = 0;
    bool clipLoaded = false;
    // The loaded clip is a queued job (shown read-only), not an import row's clip.
    bool queueJobShown = false;
    bool listLoopActivation = false;
    bool clipResetRequested = false;
    bool forwardPlaybackActive = false;
    bool reversePreviewActive = false;
    int reversePreviewStartFrame = 0;
    bool timeBarScrubbing = false;
    int lowSpeedTickCount = 0;
    bool perfWarningDialogShown = false;
    int playbackMode = 0;  // emPlaybackMode
    bool continuousRender = false;
    bool continuousRenderActive = false;
    bool showActualFps = false;
    bool falseColorEnabled = false;
    double actualFps = -1.0;
    // The frame shown while the user's pause holds (pauseHoldActive).
    int pauseHoldFrame = 0;
    // Alive as long as the window; the engine's frame-ready calls check it before touching it.
    std::shared_ptr<char> frameReadyGuard;
    qint64 lastActiveFilePollMs = 0;
    bool videoStatusVisible = false;
    // What shows in place of the picture once the preview found it cannot draw; empty while it can.
    QString previewCannotDrawText;
    QString pendingRecoveredReloadPath;
    int isoOverride = 0;
    float currentAnamorphicFactor = 1.0f;
    QList<QString> customSqueezeFactors;
    int savedExportFormatIndex = -1;
    // The saved format id still waiting for its encoder; -1 for none.
    int pendingExportFormatId = -1;
    std::optional<QFont> exportComboFont;

    // --- Lists, batches and selection.
    struct ImportBatchState {
        QList<QString> pendingFiles;
        int nextIndex = 0;
        int addedCount = 0;
        int failedCount = 0;
        int duplicateCount = 0;
        // The clip shown when the import ends: the last one added, or a listed one asked for.
        int lastAddedIndex = -1;
        QString lastError;
        bool showScheduled = false;
        std::uint64_t generation = 0;
    };
    struct RestoreBatchState {
        QList<int> pendingRows;
        int nextIndex = 0;
        int savedRow = -1;
        bool showScheduled = false;
        std::uint64_t generation = 0;
    };
    struct QueueAddBatchState {
        QList<int> pendingRows;
        int nextIndex = 0;
        int addedCount = 0;
        bool showScheduled = false;
        std::uint64_t generation = 0;
    };
    bool importSelectMode = false;
    int leftPaneWidthBeforeSelect = -1;
    bool queueItemsExpanded = false;
    bool uiUpdateRunning = false;
    // A Full refresh asked for during a partial one has been posted and has not run yet.
    bool fullUiUpdateQueued = false;
    bool uiUpdateIsPartial = false;
    bool selectionUiUpdatePending = false;
    std::uint64_t activationGeneration = 0;
    bool importRunning = false;
    bool importCancelRequested = false;
    bool restoreRunning = false;
    bool queueAddRunning = false;
    bool queueAddCancelRequested = false;
    bool queueDeleteHadCurrent = false;
    bool queueDeleteReselect = false;
    // A settings commit or clip-parameter update is running; the event filter skips its commit
    // rules meanwhile.
    bool settingsCommitInProgress = false;
    int busyProgressKind = 0;  // 0 none, 1 restore, 2 import, 3 queue add
    ImportBatchState importBatch;
    std::uint64_t importGeneration = 0;
    QString savedImportButtonText;
    RestoreBatchState restoreBatch;
    QueueAddBatchState queueAddBatch;
    std::vector<ExportItem> pendingQueueItems;
    // Next item of pendingQueueItems to add.
    int pendingQueueIndex = 0;
    // Several exported jobs are being removed: no neighbour is re-activated meanwhile.
    bool queueRemovalSyncActive = false;
    // The start-up restore of the import list has finished; files the system opens before that
    // wait in pendingOsOpenFiles.
    bool importRestoreFinished = false;
    QList<QString> pendingOsOpenFiles;
    bool osOpenReceived = false;
    // Canonical paths the system or a launch asked to open, until the import reaches them: one
    // that is listed already opens its row instead of being listed again.
    QSet<QString> openRequestedPaths;
    // A launch waiting to hear that the import has dealt with the files it handed over: until
    // the import passes lastPath (an index into importBatch.pendingFiles); -1 while the files
    // wait in pendingOsOpenFiles.
    struct HandOverReceipt {
        QPointer<QObject> context;
        std::function<void()> taken;
        int lastPath = -1;
    };
    QList<HandOverReceipt> handOverReceipts;
    // A signal asked for the close: nothing is asked of the user.
    bool closingOnSignal = false;
    // The open "Exit Confirmation"; a signal that comes meanwhile answers it with Confirm.
    QPointer<ConfirmDialog> exitQuestion;
    // What could not be read at start, until the user has been told.
    QStringList unreadableSavedData;

    // --- Layout, screen, theme and window state.
    bool isDarkTheme = false;
    bool themeRefreshPending = false;
    bool themeUpdateRunning = false;
    QPointer<QScreen> lastLayoutScreen;
    QRect lastLayoutAvailableGeometry;
    QList<QMetaObject::Connection> screenLayoutConnections;
    QMetaObject::Connection windowScreenChangedConnection;
    bool windowScreenSignalConnected = false;
    bool responsiveLayoutResetPending = false;
    bool responsiveLayoutInitialized = false;
    bool splitterUserAdjusted = false;
    bool splitterHandlePressed = false;
    bool initialRightPanelSplitApplied = false;
    bool initialShowHandled = false;
    bool speedNoticeFloating = false;
    QString baseWindowTitle = QStringLiteral("QUORVEX Ruru");
    bool isFullscreen = false;
    QByteArray geometryBeforeFullscreen;
    bool maximizedBeforeFullscreen = false;
    // The control that had the keyboard focus when full screen began; it has it again after.
    QPointer<QWidget> focusBeforeFullscreen;
    bool floatingControlsVisible = true;
    // Hiding the floating controls pushed a blank override cursor that is still on the stack.
    bool floatingControlsCursorBlanked = false;
    QPointF lastFullscreenCursorPos;
    QWidget* controlsHomeParent = nullptr;
    int controlsHomeIndex = -1;
    QPoint customRatioPopupDragOffset;
    bool videoPlaceholderEnabled = false;
    bool glOverlayEnabled = false;

    // --- Settings and start-up options.
    QString lastImportDir;
    QString lastExportDir;
    int startupFrame = -1;
    int startupRawServoMode = -1;
    int startupRawIso = -1;
    QString startupIspFragment = QStringLiteral("3x3");
    // The pixel-buffer mode of the start-up option, for every preview ISP (RawISPProcessorGL::PBOMode).
    int pboMode = 2;
    bool pboModeChosen = false;
    bool autoPlayPending = false;
    int autoPlayPollsRemaining = 0;

    // --- Read-ahead thread. Everything but the generation is guarded by prewarmMutex.
    struct FilePrewarmRequest {
        std::string path;  // UTF-8
        int frame = 0;     // the frame the player will show, at least 0
        bool reverse = false;
        std::uint64_t generation = 0;
    };
    struct PrewarmLastDone {
        std::string path;
        int frame = -1;
        bool reverse = false;
        std::chrono::steady_clock::time_point time{};
    };
    std::thread prewarmThread;
    std::mutex prewarmMutex;
    std::condition_variable prewarmCondition;
    std::atomic<std::uint64_t> prewarmGeneration{0};
    bool prewarmStopRequested = false;
    bool prewarmPendingValid = false;
    bool prewarmActiveValid = false;
    FilePrewarmRequest prewarmPending;
    FilePrewarmRequest prewarmActive;
    PrewarmLastDone prewarmLastDone;
};

}  // namespace quorvex::app::ui
