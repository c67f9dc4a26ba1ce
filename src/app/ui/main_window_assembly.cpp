// initUI and initMemory: the engine and the preview ISP, the video area, the list controller,
// the right panel in the main splitter, the playback control panel with the time bar, transport,
// reverse and playback-mode buttons and the playback options, the settings choices, the clip
// library with its restore, then the UI tick, the shortcuts and the list and time-bar signals.
// Every block checks that the form widgets it needs exist and skips its work otherwise.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/animated_key_click.h"
#include "app/ui/clip_library_filter.h"
#include "app/ui/icon_button_name.h"
#include "app/ui/export_root_paths.h"
#include "app/ui/held_key_guard.h"
#include "app/ui/main_window.h"
#include "app/ui/platform/platform_window.h"
#include "app/ui/qt_compat.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/speed_sampling_notice.h"
#include "app/ui/widgets/time_range_bar.h"
#include "core/file/file_instance_manager.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// Form widgets are reused rather than recreated: the transport buttons, the frame label and the
// FPS combo move into a playback panel built here, and the form's old rows are then taken apart.
// initUI has to run before initMemory, which connects the time bar and the reverse button that the
// panel build creates. Combos that get handlers here are filled first and connected afterwards, so
// filling them sets off no handler. Several builders use a member they create as the mark that
// they have already run, and later steps check for null because a form without the needed layout
// leaves some widgets unbuilt.
constexpr int kUiTickMs = 33;
constexpr int kTimeBarHeight = 48;
const QString kWarningIcon = QStringLiteral(":/QUORVEX/icon/warning.svg");

// Takes every item out of a layout; widgets are re-parented by the caller, the rest is dropped.
template <typename Visit>
void drainLayout(QLayout* layout, Visit&& visit) {
    // Index 0 is taken each time because the remaining items move down; takeAt gives null once the
    // layout is empty.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) visit(widget);
        // Deleting a widget's layout item leaves the widget alive. Spacers and nested layouts are
        // items themselves and end here.
        delete item;
    }
}

}  // namespace

// The order carries dependencies. The control panel creates the header that the playback options
// are inserted into and renames the frame label that later steps look up by name. The FPS combo is
// filled before it is moved, and the clip library comes last, when the widgets that show its count
// are in place.
void MainWindow::initUI() {
    createEngineAndIsp();
    wireBadPixelControls();
    rawCorrector.reset();
    // Playback starts with no RAW post-processor attached; the corrector is dropped and the engine
    // is told so.
    if (playerEngine) playerEngine->setRawPostProcessor(nullptr);
    prepareVideoArea();
    setupGLViewWindow();
    updateVideoAspectMat();
    updateThemeStyle();
    createListController();
    // Starting a running single-shot timer again restarts its wait, so a burst of requests ends in
    // one relayout of both lists.
    if (listRelayoutTimer == nullptr) {
        listRelayoutTimer = new QTimer(this);
        listRelayoutTimer->setSingleShot(true);
        connect(listRelayoutTimer, &QTimer::timeout, this, [this] {
            relayoutImportListItems();
            relayoutQueueListItems();
        });
    }
    adoptRightPanelIntoSplitter();
    fitExportChoiceLabels();
    if (ui.horizontalSlider != nullptr) ui.horizontalSlider->hide();
    buildPlaybackControlPanel();
    // The time bar takes the place of the form's slider, which is hidden on both sides of the
    // panel build. A missing main container leaves the bar null.
    if (timeRangeBar != nullptr) {
        timeRangeBar->setFixedHeight(kTimeBarHeight);
        timeRangeBar->show();
    }
    if (ui.horizontalSlider != nullptr) ui.horizontalSlider->hide();
    fillSettingsChoices();
    prepareOutputChoices();
    buildPlaybackOptions();
    restoreClipLibrary();
}

void MainWindow::createEngineAndIsp() {
    playerEngine = std::make_shared<core::PlayerEngine>();
    // The engine calls back on its own threads: the frame callback only posts a repaint, the
    // warning callback only logs.
    playerEngine->setFrameReadyCallback(makeFrameReadyCallback());
    // The callback captures nothing, so running it on an engine thread touches no window state.
    playerEngine->setRawPostProcessWarningCallback([](const std::string& text) {
        LogBuilder(Logger::Warning) << "RAW post-process diagnostic: " << text;
    });
    ispProcessor = std::make_shared<core::RawISPProcessorGL>();
    // The ISP gets its shaders before the engine gets the ISP. Both the window and the engine then
    // share ownership of it.
    provideShadersToISP();
    playerEngine->setISP(ispProcessor);
}

void MainWindow::wireBadPixelControls() {
    QSlider* slider = ui.horizontalSlider_BadPixelThreshold;
    QSpinBox* box = ui.spinBox_BadPixelThreshold;
    if (slider != nullptr && box != nullptr) {
        // The two mirror each other without looping, because valueChanged is sent on a real
        // change: the slider moves to 40, the box follows to 40, and the slider, already at 40,
        // stays quiet.
        connect(slider, &QSlider::valueChanged, box, &QSpinBox::setValue);
        connect(box, &QSpinBox::valueChanged, slider, &QSlider::setValue);
        // The setting is applied when the slider is released or the edit is finished, so the
        // values passed during a drag move the other control and nothing more.
        connect(slider, &QSlider::sliderReleased, this, &MainWindow::onBadPixelSettingChanged);
        connect(box, &QSpinBox::editingFinished, this, &MainWindow::onBadPixelSettingChanged);
    }
    // A tick has no in-between state, so it is applied at once.
    for (QCheckBox* check : {ui.checkBox_BadPixelHot, ui.checkBox_BadPixelDead})
        if (check != nullptr) connect(check, &QCheckBox::toggled, this, &MainWindow::onBadPixelSettingChanged);
}

// Clears the label's frame, margins and own fill so that the picture area reaches its edges, then
// adds the mat and the edge line as children. The label settings can be applied again; the
// children are made once.
void MainWindow::prepareVideoArea() {
    QLabel* video = ui.label_video;
    if (video == nullptr) return;
    video->setVisible(true);
    video->setAlignment(Qt::AlignCenter);
    video->setAutoFillBackground(false);
    video->setFrameStyle(0);
    video->setLineWidth(0);
    video->setMidLineWidth(0);
    video->setContentsMargins(0, 0, 0, 0);
    video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (videoAspectMat != nullptr) return;
    videoAspectMat = new QWidget(video);
    videoAspectMat->setObjectName(QStringLiteral("video_aspect_mat"));
    // Mouse events pass through to the label underneath.
    videoAspectMat->setAttribute(Qt::WA_TransparentForMouseEvents);
    videoAspectMat->setAttribute(Qt::WA_NoSystemBackground);
    videoAspectMat->setAutoFillBackground(false);
    videoAspectMat->setContentsMargins(0, 0, 0, 0);
    // The name in the selector keeps this style off any child widgets.
    videoAspectMat->setStyleSheet(QStringLiteral("QWidget#video_aspect_mat { background: #000000; border: none; }"));
    videoAspectMat->show();
    // Created after the mat, so it is stacked above it.
    videoEdgeLine = new QWidget(video);
    videoEdgeLine->setObjectName(QStringLiteral("video_right_divider"));
    videoEdgeLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    videoEdgeLine->setAttribute(Qt::WA_NoSystemBackground);
    videoEdgeLine->setAutoFillBackground(true);
    videoEdgeLine->show();
    // The label's events now go through this window's eventFilter before the label handles them.
    video->installEventFilter(this);
}

void MainWindow::createListController() {
    // The controller needs both lists; with one missing nothing is made, and the member stays null
    // on a first call.
    if (ui.listWidget_import == nullptr || ui.listWidget_queue == nullptr) return;
    // Created and connected once. A second set of connections would run each handler twice for one
    // change.
    if (importQueuePanel == nullptr) {
        importQueuePanel = new ImportQueuePanelController(ui.listWidget_import, ui.listWidget_queue,
                                                          ui.checkBox_import_all, ui.checkBox_queue_all, this);
        connect(importQueuePanel, &ImportQueuePanelController::checkedSelectionChanged, this,
                &MainWindow::onCheckedSelectionChanged);
        connect(importQueuePanel, &ImportQueuePanelController::listViewportWidthChanged, this,
                [this](QListWidget* list) {
                    // Only the list whose width changed is laid out again.
                    if (list == ui.listWidget_import) relayoutImportListItems();
                    else if (list == ui.listWidget_queue) relayoutQueueListItems();
                });
        // The same signal has two slots, and Qt runs them in the order connected: the selection
        // handler first, then the count.
        connect(importQueuePanel, &ImportQueuePanelController::checkedSelectionChanged, this,
                &MainWindow::updateImportSelectionCount);
    }
    importQueuePanel->initializeList(ui.listWidget_import);
    importQueuePanel->initializeList(ui.listWidget_queue);
}

void MainWindow::adoptRightPanelIntoSplitter() {
    auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter_left_center"));
    if (splitter == nullptr) return;
    // The parent check makes the move happen once. The frame leaves its form layout first, so that
    // layout no longer places a widget the splitter owns.
    if (ui.rightPanelFrame != nullptr && ui.rightPanelFrame->parentWidget() != splitter) {
        if (ui.horizontalLayout_9 != nullptr) ui.horizontalLayout_9->removeWidget(ui.rightPanelFrame);
        splitter->addWidget(ui.rightPanelFrame);
    }
    splitter->setHandleWidth(1);
    splitter->setMouseTracking(true);
    splitter->setChildrenCollapsible(false);
    // Extra width goes to the middle pane: if the window grows by 200 pixels, the side panes keep
    // their widths as far as their size limits allow.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The third pane exists only if the right panel was adopted.
    if (splitter->count() == 3) splitter->setStretchFactor(2, 0);
    // A splitter has as many handles as panes; handle 0 is hidden by Qt, and filtering it does no
    // harm.
    for (int i = 0; i < splitter->count(); ++i)
        if (QSplitterHandle* handle = splitter->handle(i)) handle->installEventFilter(this);
    connect(splitter, &QSplitter::splitterMoved, this,
            [this, splitter](int pos, int index) { handleSplitterMoved(splitter, pos, index); });
    // The width limits are set before the rows are laid out, since the rows depend on the list
    // widths.
    applyResponsiveLayoutConstraints(true);
    relayoutImportListItems();
    relayoutQueueListItems();
    // Layout changes made here settle once the event loop runs, so the rows are laid out again
    // then with the final widths.
    QTimer::singleShot(0, this, [this] {
        relayoutImportListItems();
        relayoutQueueListItems();
    });
}

void MainWindow::fitExportChoiceLabels() {
    QLabel* format = ui.label_export_format_main;
    QLabel* resolution = ui.label_export_resolution_main;
    if (format == nullptr || resolution == nullptr) return;
    const QFontMetrics metrics(format->font());
    // Both labels get the wider text's width plus one pixel, which lines up the combos beside
    // them: texts of 40 and 58 pixels give 59 for both. The format label's font is used to measure
    // both.
    const int width =
        std::max(metrics.horizontalAdvance(format->text()), metrics.horizontalAdvance(resolution->text())) + 1;
    format->setFixedWidth(width);
    resolution->setFixedWidth(width);
    // These rows are looked up by object name, and one that is absent is skipped.
    for (const char* name : {"horizontalLayout_format_selector", "horizontalLayout_resolution_selector"})
        if (auto* row = findChild<QHBoxLayout*>(QString::fromLatin1(name))) {
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
        }
    QComboBox* formatCombo = ui.comboBox_export_format_main;
    QComboBox* resolutionCombo = ui.comboBox_export_resolution_main;
    if (formatCombo == nullptr) return;
    QFont smaller = formatCombo->font();
    // A font is sized in points or in pixels, and the unit not in use reads -1. The one in use is
    // reduced: 12 points become 11.
    if (smaller.pointSize() > 0)
        smaller.setPointSize(smaller.pointSize() - 1);
    else if (smaller.pixelSize() > 0)
        smaller.setPixelSize(smaller.pixelSize() - 1);
    exportComboFont = smaller;
    for (QComboBox* combo : {formatCombo, resolutionCombo}) {
        if (combo == nullptr) continue;
        combo->setFont(smaller);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        combo->setMinimumWidth(0);
        // With this policy and no minimum width, a long entry no longer widens the combo, and so
        // cannot push the panel wider.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
}

void MainWindow::buildPlaybackControlPanel() {
    // The time bar marks the panel as built. A second pass would move the form's widgets out of a
    // panel already in use.
    if (ui.mainContainer == nullptr || timeRangeBar != nullptr) return;
    auto* panel = new QWidget(ui.mainContainer);
    panel->setObjectName(QStringLiteral("playbackControlPanel"));
    playbackControlPanel = panel;
    // Lets this plain widget paint the background its style sheet gives it.
    panel->setAttribute(Qt::WA_StyledBackground, true);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 4, 4, 10);
    panelLayout->setSpacing(2);

    auto* timeContainer = new QWidget(panel);
    timeContainer->setObjectName(QStringLiteral("timeContainer"));
    auto* timeRow = new QHBoxLayout(timeContainer);
    timeRow->setContentsMargins(0, 4, 0, 0);
    timeRow->setSpacing(0);
    auto* timeColumn = new QVBoxLayout();
    timeColumn->setContentsMargins(0, 0, 0, 0);
    timeColumn->setSpacing(0);
    timeRow->addLayout(timeColumn);

    timeRangeHeader = new QWidget(timeContainer);
    timeRangeHeader->setObjectName(QStringLiteral("timeRangeHeader"));
    timeRangeHeaderLayout = new QHBoxLayout(timeRangeHeader);
    timeRangeHeaderLayout->setContentsMargins(4, 0, 4, 0);
    timeRangeHeaderLayout->setSpacing(0);
    if (QLabel* info = ui.label_frame) {
        // Later steps find the label by this new name, so the name has to match in
        // prepareOutputChoices and buildPlaybackOptions.
        info->setObjectName(QStringLiteral("timeRangeInfoLabel"));
        info->setParent(timeRangeHeader);
        info->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        info->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // Changing a widget's parent hides it, so it has to be shown again.
        info->show();
        timeRangeHeaderLayout->addWidget(info, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    timeColumn->addWidget(timeRangeHeader);

    timeRangeBar = new TimeRangeBar(timeContainer);
    timeRangeBar->setObjectName(QStringLiteral("timeRangeBar"));
    timeRangeBar->setDarkTheme(isDarkTheme);
    timeRangeBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    timeRangeBar->setFixedHeight(kTimeBarHeight);
    timeColumn->addWidget(timeRangeBar);
    panelLayout->addWidget(timeContainer);

    // Has to run before the form's column is emptied below, because it moves the transport buttons
    // out of the row that is deleted there. Without that row, the reverse and playback-mode
    // buttons are not made either.
    if (ui.horizontalLayout != nullptr) buildTransportRow(panel, panelLayout);

    if (QVBoxLayout* column = ui.verticalLayout_6) {
        // Empties the form's column so that the new panel is its whole content.
        while (QLayoutItem* item = column->takeAt(0)) {
            // Widgets left in the column are hidden, not deleted, so the form's pointers to them
            // stay valid.
            if (QWidget* widget = item->widget(); widget != nullptr && widget != panel) widget->hide();
            if (QLayout* inner = item->layout()) {
                // The form's slider and transport rows are empty or replaced now.
                if (inner == ui.verticalLayout_5) ui.verticalLayout_5 = nullptr;
                // The pointer is cleared along with the layout, so later null checks do not pass
                // on a deleted object.
                if (inner == ui.horizontalLayout) ui.horizontalLayout = nullptr;
                // A nested layout is its own layout item: inner and item are the same object, and
                // deleting both would free it twice.
                delete inner;
            } else {
                delete item;
            }
        }
        column->addWidget(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    if (ui.verticalLayout_7 != nullptr) {
        ui.verticalLayout_7->setContentsMargins(10, 0, 10, 2);
        ui.verticalLayout_7->setSpacing(0);
    }
    // The metadata grid moves into a frame of its own, which goes to the top of the preview
    // column.
    if (QGridLayout* meta = ui.gridLayout_headerMeta; meta != nullptr && ui.centerFrame != nullptr) {
        auto* infoFrame = new QFrame(ui.centerFrame);
        infoFrame->setObjectName(QStringLiteral("previewInfoFrame"));
        infoFrame->setFrameShape(QFrame::NoFrame);
        infoFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* infoLayout = new QVBoxLayout(infoFrame);
        infoLayout->setContentsMargins(10, 8, 10, 8);
        infoLayout->setSpacing(0);
        // removeItem detaches the grid without deleting it. addLayout below refuses a layout that
        // still has a parent.
        if (ui.verticalLayout_7 != nullptr) ui.verticalLayout_7->removeItem(meta);
        infoLayout->addLayout(meta);
        if (ui.verticalLayout_11 != nullptr) ui.verticalLayout_11->insertWidget(0, infoFrame);
        meta->setVerticalSpacing(2);
    }
}

void MainWindow::buildTransportRow(QWidget* panel, QLayout* panelLayout) {
    auto* buttonContainer = new QWidget(panel);
    buttonContainer->setObjectName(QStringLiteral("buttonContainer"));
    auto* grid = new QGridLayout(buttonContainer);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The empty left column stretches as much as the right one, which keeps the transport buttons
    // in the middle while there is room.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    auto* centre = new QHBoxLayout();
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(10);
    centre->setAlignment(Qt::AlignCenter);
    // The form's row is emptied into the new one in its existing order. The named push buttons get
    // one common size; other widgets move across as they are.
    drainLayout(ui.horizontalLayout, [&](QWidget* widget) {
        widget->setParent(buttonContainer);
        if (widget->objectName().startsWith(QLatin1String("pushButton_"))) {
            widget->setFixedSize(44, 40);
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                button->setIconSize(QSize(32, 32));
                button->setFlat(true);
            }
        }
        centre->addWidget(widget);
        // setParent above hid the widget.
        widget->show();
    });
    // The form's spacers were deleted with the other layout items, so their pointers must not be
    // kept.
    ui.horizontalSpacer_transport_left = nullptr;
    ui.horizontalSpacer_transport_right = nullptr;
    // The buttons show only icons: each says what it does, and the key that does the same.
    const QString left = QKeySequence(Qt::Key_Left).toString(QKeySequence::NativeText);
    const QString rightKey = QKeySequence(Qt::Key_Right).toString(QKeySequence::NativeText);
    NameIconButton(ui.pushButton_to1, tr("Go to In Point"));
    NameIconButton(ui.pushButton_is1, tr("Mark In Point"));
    // The keys named here have to match the ones installShortcuts binds to these buttons.
    NameIconButton(ui.pushButton_back1, tr("Previous Frame"), left);
    NameIconButton(ui.pushButton_forward1, tr("Next Frame"), rightKey);
    NameIconButton(ui.pushButton_is2, tr("Mark Out Point"));
    NameIconButton(ui.pushButton_to2, tr("Go to Out Point"));

    auto* right = new QHBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    reverseClipButton = new QPushButton(QStringLiteral("REV"), buttonContainer);
    reverseClipButton->setObjectName(QStringLiteral("pushButton_reverseClip"));
    // The text is removed because the button shows an icon; its name and key are given on the next
    // line.
    reverseClipButton->setText(QString());
    NameIconButton(reverseClipButton, tr("Reverse Playback"), QStringLiteral("R"));
    // The checked state carries the reverse setting. initMemory connects its toggled signal.
    reverseClipButton->setCheckable(true);
    reverseClipButton->setFixedSize(44, 36);
    reverseClipButton->setFlat(true);
    reverseClipButton->setCursor(Qt::PointingHandCursor);
    // Reached with Tab and pressed with Return; a click leaves the focus where it is.
    reverseClipButton->setFocusPolicy(Qt::TabFocus);
    reverseClipButton->installEventFilter(this);
    reverseClipButton->setIconSize(QSize(36, 20));
    updateReverseClipButtonStyle();
    right->addWidget(reverseClipButton, 0, Qt::AlignVCenter);

    auto* separator = new QFrame(buttonContainer);
    separator->setObjectName(QStringLiteral("playbackScopeSeparator"));
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedSize(1, 18);
    right->addWidget(separator, 0, Qt::AlignVCenter);

    playbackModeButton = new QPushButton(buttonContainer);
    playbackModeButton->setObjectName(QStringLiteral("pushButton_playbackMode"));
    playbackModeButton->setFixedSize(44, 36);
    playbackModeButton->setFlat(true);
    playbackModeButton->setCursor(Qt::PointingHandCursor);
    playbackModeButton->setFocusPolicy(Qt::TabFocus);
    playbackModeButton->setIconSize(QSize(40, 20));
    right->addWidget(playbackModeButton, 0, Qt::AlignVCenter);
    // Each press selects the next playback mode, wrapping to the first.
    connect(playbackModeButton, &QPushButton::clicked, this, [this] {
        // The combo is created later, in buildPlaybackOptions, so it is looked up at the moment of
        // the press. With three modes, index 2 gives (2 + 1) % 3 = 0, the first one. An empty
        // combo is left alone, which also avoids a division by zero.
        if (playbackModeCombo == nullptr || playbackModeCombo->count() == 0) return;
        playbackModeCombo->setCurrentIndex((playbackModeCombo->currentIndex() + 1) % playbackModeCombo->count());
    });

    grid->addLayout(centre, 0, 1, Qt::AlignCenter);
    grid->addLayout(right, 0, 2, Qt::AlignCenter);
    panelLayout->addWidget(buttonContainer);
}

void MainWindow::fillSettingsChoices() {
    if (QComboBox* fps = ui.comboBox_FPS) {
        for (const char* text : {"24 FPS", "25 FPS", "30 FPS", "50 FPS", "60 FPS", "100 FPS", "120 FPS"})
            fps->addItem(tr(text));
        fps->setCurrentIndex(0);
    }
    if (QComboBox* direction = ui.comboBox_AnamorphicDirection) {
        // The number stored with each entry is its value, independent of the translated text.
        direction->addItem(tr("Off"), 0);
        direction->addItem(tr("Vertical"), 1);
        direction->addItem(tr("Horizontal"), 2);
        direction->setCurrentIndex(0);
        direction->setToolTip(tr("Choose which axis should be desqueezed for preview and RGB exports."));
    }
    if (QComboBox* factor = ui.comboBox_AnamorphicFactor) {
        // Typing into the combo is off; new ratios come through its "Custom..." entry.
        factor->setEditable(false);
        factor->setInsertPolicy(QComboBox::NoInsert);
        factor->setMaxVisibleItems(10);
        // The saved ratios are loaded first because the next call builds the list from them.
        loadCustomAnamorphicFactors();
        populateAnamorphicFactorOptions();
        factor->setToolTip(tr("Desqueeze ratio presets and custom values from 1.00 to 2.50."));
    }
}

void MainWindow::prepareOutputChoices() {
    // The format list is filled before its handler is connected.
    repopulateExportFormatCombo(false);
    startEncoderSupportWatcher();
    QComboBox* format = ui.comboBox_export_format_main;
    QComboBox* resolution = ui.comboBox_export_resolution_main;
    if (format != nullptr && resolution != nullptr) {
        connect(format, &QComboBox::currentIndexChanged, this, &MainWindow::onExportFormatChanged);
        // Filling the list sent no change to the handler, so the starting format is applied by
        // hand.
        applyExportFormatChoice(format->currentIndex());
        refreshImageSettingsScopeUi();
    }
    if (resolution != nullptr) {
        populateExportResolutionOptions(false);
        // Starts disabled; the next call decides whether it can be used.
        resolution->setEnabled(false);
        refreshExportResolutionEnabled();
        updateComboPopupWidth(resolution, 0, true, true);
        fitComboDisplayText(resolution);
        connect(resolution, &QComboBox::currentIndexChanged, this, [this, resolution] {
            // The closed combo shows text fitted to its width, so the fit is redone for every new
            // choice.
            fitComboDisplayText(resolution);
            refreshImageSettingsScopeUi();
        });
    }

    QComboBox* frameResolution = ui.comboBox_frame_resolution;
    QComboBox* fitRule = ui.comboBox_frame_fit_rule;
    QSpinBox* width = ui.spinBox_frame_width;
    QSpinBox* height = ui.spinBox_frame_height;
    // The frame size controls work as one group: if one is missing, none of them is filled or
    // connected.
    if (frameResolution != nullptr && fitRule != nullptr && width != nullptr && height != nullptr &&
        ui.widget_custom_frame_resolution != nullptr) {
        populateFrameResolutionOptions(false);
        fitRule->addItem(tr("Fit"), 0);
        // updateAnamorphicAvailability tests for this 1 to recognise Fill, so the numbers cannot
        // be changed here alone.
        fitRule->addItem(tr("Fill"), 1);
        fitRule->addItem(tr("Crop"), 2);
        fitRule->setCurrentIndex(0);
        // Setting the range also lifts a new box's value of 0 to the minimum, 1280 for the width
        // and 720 for the height.
        width->setRange(1280, 4608);
        height->setRange(720, 3072);
        // A step of 2 from an even start keeps the arrows on even numbers, 1280 to 1282. It does
        // not restrict typed values.
        width->setSingleStep(2);
        height->setSingleStep(2);
        prepareFrameSizeSpinBox(width, tr("Width must be an even integer from 1280 to 4608 pixels"));
        prepareFrameSizeSpinBox(height, tr("Height must be an even integer from 720 to 3072 pixels"));
        refreshFrameResolutionControls();
        // The preset list and both size boxes share one handler, connected once the starting
        // values are in place.
        connect(frameResolution, &QComboBox::currentIndexChanged, this, &MainWindow::onFrameResolutionChanged);
        connect(width, &QSpinBox::valueChanged, this, &MainWindow::onFrameResolutionChanged);
        connect(height, &QSpinBox::valueChanged, this, &MainWindow::onFrameResolutionChanged);
        connect(fitRule, &QComboBox::currentIndexChanged, this, &MainWindow::onFrameFitRuleChanged);
    }

    if (QWidget* info = findChild<QWidget*>(QStringLiteral("timeRangeInfoLabel")))
        if (auto* label = qobject_cast<QLabel*>(info)) label->setAlignment(Qt::AlignRight);
    struct SliderStart {
        QSlider* slider;
        int minimum;
        int maximum;
        int value;
    };
    // The range is set before the value, because a slider limits setValue to the range it has:
    // with the default 0 to 99, negative positions could not be reached.
    for (const SliderStart& start : {SliderStart{ui.horizontalSlider_Exposure, -100, 240, 0},
                                     SliderStart{ui.horizontalSlider_Lightness, -100, 100, 0},
                                     SliderStart{ui.horizontalSlider_WB, 20, 110, 65},
                                     SliderStart{ui.horizontalSlider_Tint, -160, 160, 0},
                                     SliderStart{ui.horizontalSlider_Contrast, -100, 100, 0},
                                     SliderStart{ui.horizontalSlider_Saturation, -100, 100, 0}})
        if (start.slider != nullptr) {
            start.slider->setRange(start.minimum, start.maximum);
            start.slider->setValue(start.value);
        }
    setupSettingsInputValidation();
    fitValueFieldsToTheirRanges();
    if (ui.lineEdit_Exposure != nullptr) ui.lineEdit_Exposure->setValue(0.0);
    if (ui.lineEdit_Lightness != nullptr) ui.lineEdit_Lightness->setValue(0);
    // The field starts at 6500 where its slider starts at 65, so the two use scales a hundred
    // times apart.
    if (ui.lineEdit_WB != nullptr) ui.lineEdit_WB->setValue(6500);
    if (ui.lineEdit_Tint != nullptr) ui.lineEdit_Tint->setValue(0.0);
    if (ui.lineEdit_Contrast != nullptr) ui.lineEdit_Contrast->setValue(0);
    if (ui.lineEdit_Saturation != nullptr) ui.lineEdit_Saturation->setValue(0);
    if (ui.label_FPS != nullptr) ui.label_FPS->setVisible(true);
    if (ui.comboBox_FPS != nullptr) {
        ui.comboBox_FPS->setVisible(true);
        ui.comboBox_FPS->setFixedHeight(26);
        ui.comboBox_FPS->setMaxVisibleItems(10);
    }
    // The casts give the list one element type; labels and combos would not deduce a common one.
    for (QWidget* widget : {static_cast<QWidget*>(ui.label_AnamorphicLens),
                            static_cast<QWidget*>(ui.label_AnamorphicDirection),
                            static_cast<QWidget*>(ui.comboBox_AnamorphicDirection),
                            static_cast<QWidget*>(ui.label_AnamorphicFactor),
                            static_cast<QWidget*>(ui.comboBox_AnamorphicFactor)})
        if (widget != nullptr) widget->setVisible(true);
}

void MainWindow::buildPlaybackOptions() {
    // The speed toggle marks the options as built. They need the FPS combo and the form row it is
    // taken from.
    if (ui.horizontalLayout_8 == nullptr || ui.comboBox_FPS == nullptr || speedToggle != nullptr) return;
    speedToggle = new QCheckBox(this);
    speedToggle->setObjectName(QStringLiteral("playbackSpeedToggle"));
    speedToggle->setFixedSize(34, 20);
    speedToggle->setChecked(false);
    speedToggle->setVisible(true);

    speedSpinBox = new QDoubleSpinBox(this);
    speedSpinBox->setObjectName(QStringLiteral("playbackSpeedSpinBox"));
    speedSpinBox->setRange(1.0, 16.0);
    speedSpinBox->setDecimals(1);
    speedSpinBox->setSingleStep(0.1);
    speedSpinBox->setValue(1.0);
    speedSpinBox->setSuffix(QStringLiteral("x"));
    speedSpinBox->setFixedSize(82, 26);
    speedSpinBox->setEnabled(true);
    // valueChanged waits until the entry is finished, so typing 12.5 does not pass through speed 1
    // and speed 12 on the way.
    speedSpinBox->setKeyboardTracking(false);
    // An entry below the range is moved to the nearest limit when editing ends: 0.5 becomes 1.0.
    speedSpinBox->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    speedSpinBox->setAttribute(Qt::WA_Hover, true);
    speedSpinBox->setAttribute(Qt::WA_MacShowFocusRect, false);
    speedSpinBox->installEventFilter(this);
    // The text field is an inner child that receives its own events, so it needs the filter as
    // well as the box.
    if (QLineEdit* edit = speedSpinBox->findChild<QLineEdit*>()) {
        edit->setAttribute(Qt::WA_Hover, false);
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        edit->installEventFilter(this);
        // textEdited is sent for typing and not when code sets the text, so the feedback follows
        // the user's input.
        connect(edit, &QLineEdit::textEdited, this, [this] { updateSettingsInputFeedback(speedSpinBox); });
        connect(edit, &QLineEdit::inputRejected, this, &MainWindow::onSpeedInputRejected);
    }
    connect(speedSpinBox, &QDoubleSpinBox::editingFinished, this, &MainWindow::onSpeedEditingFinished);

    playbackModeCombo = new QComboBox(this);
    playbackModeCombo->setFixedHeight(28);
    playbackModeCombo->setMinimumWidth(132);
    // The combo stays hidden and holds the playback mode; the transport row's button steps through
    // it.
    playbackModeCombo->hide();
    playbackModeCombo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    playbackModeCombo->addItem(tr("Single"), 0);
    // The stored numbers are not the positions: pressing the button goes through 0, 2 and 1. Code
    // that needs the mode has to read the item data, not the index.
    playbackModeCombo->addItem(tr("Loop Clip"), 2);
    playbackModeCombo->addItem(tr("List Loop"), 1);
    // Called once by hand for the starting mode, since the connection is made after the entries
    // were added.
    updatePlaybackModeButtonStyle();
    connect(playbackModeCombo, &QComboBox::currentIndexChanged, this, &MainWindow::updatePlaybackModeButtonStyle);

    playbackOptionsPanel = new QWidget(timeRangeHeader != nullptr ? timeRangeHeader : this);
    playbackOptionsPanel->setObjectName(QStringLiteral("playbackOptionsPanel"));
    auto* grid = new QGridLayout(playbackOptionsPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(5);
    auto* modeLabel = new QLabel(tr("Playback / Output"), playbackOptionsPanel);
    modeLabel->setObjectName(QStringLiteral("playbackModeLabel"));
    auto* speedLabel = new QLabel(tr("Speed"), playbackOptionsPanel);
    speedLabel->setObjectName(QStringLiteral("playbackSpeedLabel"));
    grid->addWidget(modeLabel, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(speedLabel, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // prepareOutputChoices made this label visible; the heading above the combo replaces it here.
    if (ui.label_FPS != nullptr) ui.label_FPS->hide();

    perfWarningContainer = new QWidget(playbackOptionsPanel);
    perfWarningContainer->setObjectName(QStringLiteral("fpsControlGroup"));
    // The fixed width is shared by the combo and the warning icon. With the 20-pixel icon visible,
    // the combo has 118 - 20 = 98 pixels, and the columns beside it do not move.
    perfWarningContainer->setFixedSize(118, 28);
    auto* fpsRow = new QHBoxLayout(perfWarningContainer);
    fpsRow->setContentsMargins(0, 0, 0, 0);
    fpsRow->setSpacing(0);
    QComboBox* fps = ui.comboBox_FPS;
    // The combo leaves the form's row before it gets its new parent, and is shown again below
    // because that change hides it.
    ui.horizontalLayout_8->removeWidget(fps);
    fps->setParent(perfWarningContainer);
    fps->setFixedHeight(28);
    fps->setMinimumWidth(0);
    fps->setMaximumWidth(QWIDGETSIZE_MAX);
    fps->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fpsRow->addWidget(fps, 1);
    perfWarningLabel = new QLabel(perfWarningContainer);
    perfWarningLabel->setObjectName(QStringLiteral("label_perf_warning"));
    perfWarningLabel->setPixmap(QIcon(kWarningIcon).pixmap(16, 16));
    perfWarningLabel->setFixedSize(20, 18);
    perfWarningLabel->setAlignment(Qt::AlignCenter);
    perfWarningLabel->setCursor(Qt::PointingHandCursor);
    perfWarningLabel->hide();
    // A label has no clicked signal, so its mouse events are handled through the window's
    // eventFilter.
    perfWarningLabel->installEventFilter(this);
    fpsRow->addWidget(perfWarningLabel, 0, Qt::AlignVCenter);
    fps->show();
    grid->addWidget(perfWarningContainer, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* speedRow = new QHBoxLayout();
    speedRow->setContentsMargins(0, 0, 0, 0);
    speedRow->setSpacing(14);
    // The speed widgets were created under the window and now move into the options panel, which
    // owns them from here on.
    speedToggle->setParent(playbackOptionsPanel);
    speedSpinBox->setParent(playbackOptionsPanel);
    speedRow->addWidget(speedToggle, 0, Qt::AlignVCenter);
    speedRow->addWidget(speedSpinBox, 0, Qt::AlignVCenter);
    grid->addLayout(speedRow, 1, 1);

    if (timeRangeHeader != nullptr && timeRangeHeaderLayout != nullptr) {
        // The notice is a child of the header but is put in no layout here, so showing it does not
        // shift the controls.
        speedSamplingNotice = new SpeedSamplingNotice(timeRangeHeader);
        speedSamplingNotice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        speedSamplingNotice->setMinimumWidth(0);
        speedSamplingNotice->setMaximumWidth(640);
        auto* noticeRow = new QHBoxLayout(speedSamplingNotice);
        noticeRow->setContentsMargins(12, 6, 12, 6);
        noticeRow->setSpacing(8);
        auto* noticeIcon = new QLabel(speedSamplingNotice);
        noticeIcon->setObjectName(QStringLiteral("speedSamplingNoticeIcon"));
        noticeIcon->setFixedSize(16, 16);
        noticeIcon->setPixmap(QIcon(kWarningIcon).pixmap(16, 16));
        noticeRow->addWidget(noticeIcon, 0, Qt::AlignTop);
        speedSamplingDetailLabel = new QLabel(speedSamplingNotice);
        speedSamplingDetailLabel->setObjectName(QStringLiteral("speedSamplingNoticeDetail"));
        speedSamplingDetailLabel->setWordWrap(false);
        noticeRow->addWidget(speedSamplingDetailLabel);
        speedSamplingNotice->hide();

        // The timer belongs to the notice and goes with it. Starting it again while it runs
        // extends the time the notice stays up.
        speedNoticeHideTimer = new QTimer(speedSamplingNotice);
        speedNoticeHideTimer->setSingleShot(true);
        connect(speedNoticeHideTimer, &QTimer::timeout, speedSamplingNotice, &QWidget::hide);

        QWidget* info = findChild<QWidget*>(QStringLiteral("timeRangeInfoLabel"));
        // The frame label is taken out and added again at the end, which gives the order options,
        // gap, stretch, label and keeps the label at the right edge.
        if (info != nullptr) timeRangeHeaderLayout->removeWidget(info);
        timeRangeHeaderLayout->insertWidget(0, playbackOptionsPanel, 0, Qt::AlignLeft | Qt::AlignTop);
        timeRangeHeaderLayout->addSpacing(5);
        timeRangeHeaderLayout->addStretch(1);
        if (info != nullptr) timeRangeHeaderLayout->addWidget(info, 0, Qt::AlignRight | Qt::AlignVCenter);
    }

    speedSpinBox->setToolTip(tr("Speed uses frame sampling for preview and video export."));
    playbackModeCombo->setToolTip(tr("Playback mode is global for the current player session."));
    // Connected after the starting values are set, so building the controls reports no speed or
    // mode change. For the combo, this handler runs after the button style update connected
    // earlier.
    connect(speedToggle, &QCheckBox::toggled, this, &MainWindow::onSpeedToggleToggled);
    connect(speedSpinBox, &QDoubleSpinBox::valueChanged, this, &MainWindow::onSpeedValueChanged);
    connect(playbackModeCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onPlaybackModeChanged);
}

void MainWindow::restoreClipLibrary() {
    core::FileInstanceManager* library = fileInstanceManager;
    if (library == nullptr) return;
    library->loadFromSettings();
    // Unsupported clips are dropped before the count is taken, so the count and the "all" checkbox
    // match what remains.
    dropUnsupportedRestoredClips(*library);
    const int count = library->getFileCount();
    if (ui.checkBox_import_all != nullptr) {
        ui.checkBox_import_all->setVisible(count > 0);
        ui.checkBox_import_all->setEnabled(count > 0);
    }
    showClipCount(count);
    // The rows are restored once the event loop runs, so this call returns without waiting for
    // them. The count is the one taken here.
    QTimer::singleShot(0, this, [this, count] { startImportListRestore(count); });
}

// Resets the clip state first, then starts what acts on it: the tick, the shortcuts and the
// signals. The null checks cover widgets that initUI could not build.
void MainWindow::initMemory() {
    resetClipState();
    lastImportDir = QDir::homePath();
    lastExportDir = DefaultExportRootPath();

    uiTickTimer = new QTimer(this);
    // 33 ms gives about 30 ticks a second. The first one comes when the event loop runs, after the
    // connections below are made.
    uiTickTimer->setInterval(kUiTickMs);
    connect(uiTickTimer, &QTimer::timeout, this, &MainWindow::on_playbackUIUpdate);
    uiTickTimer->start();

    installShortcuts();
    // Rows become active through the current row, not through clicks. The form connected the
    // clicks by name, so they are disconnected by name.
    if (ui.listWidget_import != nullptr) {
        disconnect(ui.listWidget_import, SIGNAL(itemClicked(QListWidgetItem*)), this,
                   SLOT(on_listWidget_import_itemClicked(QListWidgetItem*)));
        // This signal also covers the keyboard and selections made by code, and it passes -1 when
        // no row is current.
        connect(ui.listWidget_import, &QListWidget::currentRowChanged, this, &MainWindow::onImportCurrentRowChanged);
    }
    if (ui.listWidget_queue != nullptr) {
        disconnect(ui.listWidget_queue, SIGNAL(itemClicked(QListWidgetItem*)), this,
                   SLOT(on_listWidget_queue_itemClicked(QListWidgetItem*)));
        connect(ui.listWidget_queue, &QListWidget::currentRowChanged, this, &MainWindow::onQueueCurrentRowChanged);
    }
    if (ui.pushButton_false_color != nullptr)
        connect(ui.pushButton_false_color, &QPushButton::toggled, this, [this](bool on) { setFalseColor(on); });
    // Applies the starting state by hand, since no toggle has been sent yet.
    setFalseColor(falseColorEnabled);

    if (timeRangeBar != nullptr) {
        // A drag arrives as start, moves and finish; changes of the marked range have a signal of
        // their own.
        connect(timeRangeBar, &TimeRangeBar::scrubStarted, this, &MainWindow::handleTimeBarScrubStarted);
        connect(timeRangeBar, &TimeRangeBar::scrubMoved, this, &MainWindow::handleTimeBarScrubMoved);
        connect(timeRangeBar, &TimeRangeBar::scrubFinished, this, &MainWindow::handleTimeBarScrubFinished);
        connect(timeRangeBar, &TimeRangeBar::selectionChanged, this, &MainWindow::handleTimeBarSelectionChanged);
    }
    // A click never gives these the focus, so Space and the arrow keys keep reaching the
    // shortcuts; Tab reaches them, and while one has the focus Space and the arrows still play
    // and step (no button takes those keys from a window shortcut).
    for (QPushButton* button : {ui.pushButton_playpause, ui.pushButton_back1, ui.pushButton_forward1})
        if (button != nullptr) button->setFocusPolicy(Qt::TabFocus);
    if (reverseClipButton != nullptr)
        connect(reverseClipButton, &QPushButton::toggled, this, &MainWindow::on_reverseClipButton_toggled);
}

void MainWindow::installShortcuts() {
    // A held Return, Space or Escape presses once, however loaded the machine, and reaches no
    // dialog it opens (a button's question, the file dialog, a combo's list).
    HeldKeyGuard::keepHeldKeysIn(this);
    // Shortcuts belong to the window and work while it is the active one. Auto-repeat is chosen
    // per key: holding an arrow keeps stepping, while a held toggle such as F9 must not flip back
    // and forth.
    const auto add = [this](const QKeySequence& key, bool autoRepeat, auto&& action) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(autoRepeat);
        connect(shortcut, &QShortcut::activated, this, action);
        return shortcut;
    };
    // Space and R show their button pressed a moment before it clicks; a second press within that
    // moment takes the first back (Play, then Pause at once, plays nothing).
    if (ui.pushButton_playpause != nullptr) {
        playPauseKeyClick = new AnimatedKeyClick(ui.pushButton_playpause);
        add(QKeySequence(Qt::Key_Space), false, [this] {
            // The key drives the button rather than the player, so a key and a mouse click run the
            // same handler.
            if (playPauseKeyClick) playPauseKeyClick->press();
        });
    }
    add(QKeySequence(Qt::Key_Left), true, [this] {
        // click() does nothing on a disabled button, so the arrow key obeys the same limits as the
        // mouse.
        if (ui.pushButton_back1 != nullptr) ui.pushButton_back1->click();
    });
    add(QKeySequence(Qt::Key_Right), true, [this] {
        if (ui.pushButton_forward1 != nullptr) ui.pushButton_forward1->click();
    });
    // The button exists only if the transport row was built; otherwise R is left unbound.
    if (reverseClipButton != nullptr) {
        reverseKeyClick = new AnimatedKeyClick(reverseClipButton);
        add(QKeySequence(Qt::Key_R), false, [this] {
            if (reverseKeyClick) reverseKeyClick->press();
        });
    }
    add(QKeySequence(Qt::Key_F), false, [this] { toggleFullscreen(); });
    add(QKeySequence(Qt::Key_F9), false, [this] { setFalseColor(!falseColorEnabled); });
    add(QKeySequence(Qt::CTRL | Qt::Key_M), false, [this] {
        // Full screen is left before minimising, since macOS does not minimise a full-screen
        // window.
        if (isFullscreen) setFullscreen(false);
        showMinimized();
    });
    // Hiding the only window would leave nothing to bring it back here; it is minimised instead.
    add(QKeySequence(Qt::CTRL | Qt::Key_H), false, [this] { showMinimized(); });
    // On macOS Qt maps CTRL to Command and META to Control, which makes this the system's usual
    // full-screen key there.
    add(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F), false, [this] { setFullscreen(!isFullscreen); });
    add(QKeySequence(Qt::Key_F11), false, [this] { setFullscreen(!isFullscreen); });
    add(QKeySequence(Qt::Key_Escape), false, [this] {
        // Escape does one thing at a time: with rows ticked in full screen, the first press clears
        // the ticks and the second leaves full screen.
        if (!clearCheckedFromActiveLeftListIfApplicable() && isFullscreen) setFullscreen(false);
    });
}

// Gives the window the platform's normal frame and buttons, then makes its main surfaces paint an
// opaque background.
void MainWindow::setupWindowStyle() {
    Qt::WindowFlags flags = windowFlags();
    flags &= ~(Qt::FramelessWindowHint | Qt::MaximizeUsingFullscreenGeometryHint | compat::kExpandedClientAreaHint);
    flags |= Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
             Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    // setWindowFlags hides a visible window, so it is called only when the flags really differ.
    if (flags != windowFlags()) setWindowFlags(flags);
    // winId() creates the native window if there is none yet. It comes after the flags, because
    // changing them can replace that window.
    setupMacWindow(winId(), isDarkTheme);
    setAttribute(Qt::WA_NoSystemBackground, false);
    setAutoFillBackground(true);
    if (QWidget* central = centralWidget()) {
        central->setAttribute(Qt::WA_NoSystemBackground, false);
        central->setAutoFillBackground(true);
    }
    if (ui.mainContainer != nullptr) {
        ui.mainContainer->setAttribute(Qt::WA_NoSystemBackground, false);
        ui.mainContainer->setAttribute(Qt::WA_StyledBackground, true);
        ui.mainContainer->setAutoFillBackground(true);
    }
    if (ui.rightPanelFrame != nullptr) {
        ui.rightPanelFrame->setAttribute(Qt::WA_NoSystemBackground, false);
        ui.rightPanelFrame->setAutoFillBackground(true);
    }
    setMouseTracking(true);
    // Tracking sends mouse moves with no button held. Children do not inherit it, so the central
    // widget needs it too.
    if (QWidget* central = centralWidget()) central->setMouseTracking(true);
}

// The plain form of the update asks for the full file scan; callers wanting another policy use
// updateUIImpl directly.
void MainWindow::updateUI() { updateUIImpl(FileScanPolicy::Full); }

}  // namespace quorvex::app::ui
