// The preview: the GL view with the scopes panel, the preview ISP bound to the view's context,
// the shader sources, the aspect mat over the video area and the false-colour switch.
#include <QComboBox>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "app/export/export_queue_model.h"
#include "app/platform/shader_resources.h"
#include "app/ui/main_window.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/preview_fit_rect.h"
#include "app/ui/widgets/combo_popup_view_style.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/list_row_support.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/scope_metatypes.h"
#include "app/ui/widgets/scope_widget.h"
#include "app/video/encoder_settings.h"
#include "core/file/file_instance_manager.h"
#include "core/interfaces/platform_gl.h"
#include "core/isp/raw_calibration_servo_gpu_params.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

// Records which context and window the preview ISP's GL objects belong to. It is shared between
// the window and the ISP's deleter, so it is still there when the last holder of the ISP lets go
// after releasePreviewISP(). The QPointers turn null when the context or window is destroyed.
struct MainWindow::PreviewISPOwner {
    QPointer<QOpenGLContext> context;
    QPointer<GLViewWindow> window;
    // While false, no context has been tied to the ISP and deletePreviewIsp() may delete it
    // without one.
    bool bound = false;
};

namespace {

// 3:2, used when neither the chosen frame size nor the clip gives a usable size.
constexpr double kDefaultMatAspect = 1.5;
// Pause between two attempts to set up the video pipeline while the GL context is not ready.
constexpr int kPipelineRetryMs = 200;

// Makes the window's context current when it belongs to this thread; true when it is current.
bool makeCurrentOnThisThread(GLViewWindow* window, QOpenGLContext* context) {
    if (window == nullptr || context == nullptr) return false;
    // A context can only be made current on the thread it lives in. The result is read back from
    // Qt, because makeCurrent() on the window reports no failure itself.
    if (context->thread() == QThread::currentThread()) window->makeCurrent();
    return context->isValid() && QOpenGLContext::currentContext() == context;
}

// Only the exact value "1" turns reuse on; unset or any other text means a new ISP for each
// source.
bool previewIspReuseEnabled() { return qgetenv("QUORVEX_PREVIEW_ISP_REUSE") == "1"; }

// Width and height from "WxH"; 0 x 0 when the text is not two decimal numbers around an x.
QSize sizeFromItemText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    // "1920x1080" gives 1920 by 1080, while "1920x" fails on its empty second part. A default
    // QSize holds -1 for both sides, which updateVideoAspectMat() catches with its test for sizes
    // of 0 or less.
    if (parts.size() != 2) return {};
    bool okWidth = false;
    bool okHeight = false;
    const int width = parts[0].toInt(&okWidth, 10);
    const int height = parts[1].toInt(&okHeight, 10);
    return okWidth && okHeight ? QSize(width, height) : QSize();
}

}  // namespace

// Hands the ISP its shader sources. It is called for each prepared source and again after a
// postponed reset, and does nothing while there is no ISP.
void MainWindow::provideShadersToISP() {
    if (!ispProcessor) return;
    // Any preference other than "3x3" passes true here, including one that was never set.
    ispProcessor->setProvidedShaderSources(
        shaderResourceText(QStringLiteral("display.vert")),
        ispShaderCandidates(startupIspFragment != QLatin1String("3x3")));
    // Read, changed and written back as a whole, so the other parameters keep their values.
    core::ISPProcessor::ISPParams params = ispProcessor->getParams();
    params.programSelector = 0;
    ispProcessor->setParams(params);
    ispProcessor->setBadPixelOptimizedShaderSources(
        shaderResourceText(QStringLiteral("bad_pixel_residual.frag")),
        shaderResourceText(QStringLiteral("bad_pixel_horizontal_sum.frag")),
        shaderResourceText(QStringLiteral("bad_pixel_correct_optimized.frag")));
    syncBadPixelCorrection();
}

// Builds the GL view, the scopes panel and the container that embeds the view, and wires their
// signals. It needs the player engine and takes effect once: a second call finds glViewWindow set
// and returns. The container is left hidden at the end.
void MainWindow::setupGLViewWindow() {
    if (glViewWindow != nullptr || !playerEngine) return;
    LogBuilder(Logger::Info) << "[MainWindow] Setting up GLViewWindow";
    QWidget* containerParent =
        videoAspectMat != nullptr ? videoAspectMat : static_cast<QWidget*>(ui.label_video);

    glViewWindow = new GLViewWindow();
    glViewWindow->setPlayerEngine(playerEngine);
    glViewWindow->setPreviewFitMode(true, false);
    glViewWindow->setShowActualFps(showActualFps);
    glViewWindow->setFalseColor(falseColorEnabled);

    // The scopes panel is made only where its layout exists, and goes to the top of it. The code
    // below therefore copes with a null scopeWidget.
    if (ui.verticalLayout_14 != nullptr && scopeWidget == nullptr) {
        scopeWidget = new ScopeWidget(ui.rightPanelFrame);
        ui.verticalLayout_14->insertWidget(0, scopeWidget);
        for (const char* name : {"comboBox_scope_mode", "comboBox_scope_source"})
            if (auto* combo = scopeWidget->findChild<QComboBox*>(QString::fromLatin1(name))) {
                applyComboPopupViewStyle(combo, isDarkTheme);
                updateComboPopupWidth(combo, 0, true, false);
            }
        setupRightPanelLayout();
    }
    const bool scopesShown = scopeWidget != nullptr && scopeWidget->scopeVisible();
    glViewWindow->setScopeEnabled(scopesShown);
    if (scopeWidget != nullptr) {
        // Reads the combo box at each call rather than once, so the visibility handler below sees
        // the source chosen at that time.
        auto rawChosen = [this] {
            auto* source =
                scopeWidget->findChild<QComboBox*>(QStringLiteral("comboBox_scope_source"));
            return source != nullptr && source->currentData().toBool();
        };
        // The raw scope needs both conditions: raw chosen as the source and the scopes visible.
        // The two handlers below keep to the same rule when either of them changes.
        glViewWindow->setRawScopeEnabled(rawChosen() && scopesShown);
        connect(scopeWidget, &ScopeWidget::rawSourceSelected, glViewWindow, [this](bool raw) {
            glViewWindow->setRawScopeEnabled(raw && scopeWidget->scopeVisible());
        });
        connect(scopeWidget, &ScopeWidget::scopeVisibilityChanged, glViewWindow,
                [this, rawChosen](bool visible) {
                    glViewWindow->setScopeEnabled(visible);
                    glViewWindow->setRawScopeEnabled(visible && rawChosen());
                });
        // The scope data travels through queued connections, which can only carry argument types
        // known to Qt's meta-type system.
        qRegisterMetaType<core::ScopeData>();
        qRegisterMetaType<core::RawScopeData>();
        // On the queue tab with an empty queue there is nothing the statistics could belong to.
        auto scopeWanted = [this] {
            // Asked when the data arrives, not when it was sent. A queued result may come in after
            // the clip was unloaded or the tab was switched, and is then dropped.
            if (!clipLoaded || scopeWidget == nullptr) return false;
            const bool queueTab = ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == 1;
            return !queueTab || (exportQueueModel != nullptr && exportQueueModel->Size() > 0);
        };
        connect(
            glViewWindow, &GLViewWindow::scopeDataReady, this,
            [this, scopeWanted](const core::ScopeData& data) {
                if (scopeWanted()) scopeWidget->setScopeData(data);
            },
            Qt::QueuedConnection);
        connect(
            glViewWindow, &GLViewWindow::rawScopeDataReady, this,
            [this, scopeWanted](const core::RawScopeData& data) {
                if (scopeWanted()) scopeWidget->setRawScopeData(data);
            },
            Qt::QueuedConnection);
    }
    connect(glViewWindow, &GLViewWindow::actualFpsUpdated, this, [this](double fps) {
        actualFps = fps;
        applyWindowTitle();
    });
    // Scale and offset share one handler that stores both, so the saved transform is complete
    // whichever of them changed.
    connect(glViewWindow, &GLViewWindow::viewScaleChanged, this, [this] { storeViewTransform(); });
    connect(glViewWindow, &GLViewWindow::viewOffsetChanged, this, [this] { storeViewTransform(); });
    // Queued: the preview tells it from inside its paint, which must not hide its own window.
    connect(
        glViewWindow, &GLViewWindow::cannotDraw, this,
        [this](const QString& reason) {
            // The text doubles as a flag: while it is not empty, the UI tick cancels a pending
            // play and endOfRangeSeen() no longer waits for a picture.
            previewCannotDrawText = tr("The preview cannot draw: %1").arg(reason);
            showVideoStatusMessage(previewCannotDrawText);
        },
        Qt::QueuedConnection);

    // The view, the engine and the cached flag all start at off together.
    // updateContinuousRenderForPlayback() returns early when the cached flag already matches, so a
    // flag out of step would leave the other two unchanged.
    glViewWindow->setContinuousRender(false);
    continuousRenderActive = false;
    playerEngine->continuousRender = false;

    // The container takes ownership of the view window, which from here on is deleted along with
    // it.
    glViewContainer = QWidget::createWindowContainer(glViewWindow, containerParent);
    glViewContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A click gives the preview the focus; Tab passes it by, since keyboard focus inside its
    // native window could not be moved on with Tab.
    glViewContainer->setFocusPolicy(Qt::ClickFocus);
    glViewContainer->setContentsMargins(0, 0, 0, 0);
    glViewContainer->setAutoFillBackground(true);
    glViewContainer->setAttribute(Qt::WA_NoSystemBackground, false);
    glViewContainer->setStyleSheet(
        QStringLiteral("QWidget#glContainer { background: #000000; border: none; }"));
    // The style sheet above selects by this object name, so the two must be changed together.
    glViewContainer->setObjectName(QStringLiteral("glContainer"));
    glViewWindow->installEventFilter(this);

    if (ui.label_video != nullptr) ui.label_video->show();
    if (videoAspectMat != nullptr) videoAspectMat->show();
    hideVideoStatusMessage();
    updateVideoAspectMat();
    // The container's geometry is relative to its parent. updateVideoAspectMat() raises it within
    // the mat only if the mat is its parent.
    if (videoAspectMat != nullptr) glViewContainer->setParent(videoAspectMat);
    glViewContainer->hide();
    if (videoEdgeLine != nullptr) videoEdgeLine->raise();
}

// Saves the preview's zoom and pan with whatever is on show: the current clip while the clip list
// is visible, otherwise the selected job on the queue tab. With neither, the change is not stored.
void MainWindow::storeViewTransform() {
    if (glViewWindow == nullptr) return;
    if (ui.listWidget_import != nullptr && ui.listWidget_import->isVisible()) {
        const int index =
            fileInstanceManager != nullptr ? fileInstanceManager->getCurrentIndex() : -1;
        core::FileInstance* instance =
            index >= 0 ? fileInstanceManager->getFileInstance(index) : nullptr;
        if (instance == nullptr) return;
        // The clip is changed in place through its pointer, so no write-back is needed.
        instance->uiParams.viewScale = glViewWindow->viewScale();
        instance->uiParams.viewOffsetX = static_cast<float>(glViewWindow->viewOffset().x());
        instance->uiParams.viewOffsetY = static_cast<float>(glViewWindow->viewOffset().y());
        return;
    }
    if (ui.tabWidget == nullptr || ui.tabWidget->currentIndex() != 1 || exportQueueModel == nullptr)
        return;
    const int row = ui.listWidget_queue != nullptr ? ui.listWidget_queue->currentRow() : -1;
    ExportItem item;
    if (row < 0 || !exportQueueModel->GetItem(row, item)) return;
    // GetItem() filled a local copy, so the change reaches the queue only through UpdateItem()
    // below.
    item.uiParams.viewScale = glViewWindow->viewScale();
    item.uiParams.viewOffsetX = static_cast<float>(glViewWindow->viewOffset().x());
    item.uiParams.viewOffsetY = static_cast<float>(glViewWindow->viewOffset().y());
    exportQueueModel->UpdateItem(row, item);
}

// Readies the preview ISP for a source of the given size, by reuse or by making a new one. If the
// GL context can be made current now, the ISP is reset and given to the engine; if not, the reset
// stays pending, the engine gets no ISP, and onSafeInitializeVideoPipeline() finishes the work
// later.
void MainWindow::preparePreviewISP(int width, int height) {
    QOpenGLContext* context = glViewWindow != nullptr ? glViewWindow->context() : nullptr;
    const bool ownerCurrent = makeCurrentOnThisThread(glViewWindow, context);

    // Reuse needs the same ISP, context and window, an initialized pipeline, an unchanged non-zero
    // size and no calibration servo, set either on the ISP or by the environment. Going from 1920
    // by 1080 to 1920 by 1088, for example, makes a new one.
    bool reuse = previewIspReuseEnabled() && ispProcessor && ownerCurrent &&
                 previewIspInitialized && previewIspRef.lock() == ispProcessor && previewIspOwner &&
                 previewIspOwner->context && previewIspOwner->context == context &&
                 previewIspOwner->window && previewIspOwner->window == glViewWindow && width > 0 &&
                 height > 0 && width == previewIspWidth && height == previewIspHeight &&
                 !ispProcessor->rawCalibrationServoGpuParams().enabled &&
                 !core::rawCalibrationServoGpuParamsFromEnvironment().enabled;
    if (!reuse) {
        releasePreviewISP();
        previewIspOwner = std::make_shared<PreviewISPOwner>();
        std::shared_ptr<PreviewISPOwner> owner = previewIspOwner;
        // The engine may hold the ISP longer than this window does. The deleter keeps its own
        // reference to the owner record, so it can still find the right context whoever releases
        // the ISP last.
        ispProcessor = std::shared_ptr<core::RawISPProcessorGL>(
            new core::RawISPProcessorGL(),
            [owner](core::RawISPProcessorGL* isp) { deletePreviewIsp(owner, isp); });
        // Without an explicit choice through setPBOMode() the ISP keeps its own default.
        if (pboModeChosen)
            ispProcessor->setPBOMode(static_cast<core::RawISPProcessorGL::PBOMode>(pboMode));
        previewIspRef = ispProcessor;
        // Without a context yet, the owner stays unbound and onSafeInitializeVideoPipeline() binds
        // it once one exists.
        if (context != nullptr) bindPreviewISPContext(context);
    }
    previewIspWidth = width;
    previewIspHeight = height;
    // Cleared even for a reused ISP, since the pipeline still has to be initialized for the new
    // source.
    previewIspInitialized = false;
    previewIspResetPending = true;

    if (context != nullptr && makeCurrentOnThisThread(glViewWindow, context)) {
        if (std::shared_ptr<core::PlatformGL> gl = core::GetPlatformGL()) gl->initializeFunctions();
        // The reset runs only with the context current. If that fails, or the reset itself does,
        // the flag stays true.
        previewIspResetPending = !ispProcessor->resetForPreviewSource();
    }
    provideShadersToISP();
    // The engine must not work with an ISP whose reset is still outstanding, so it gets none until
    // then.
    if (playerEngine) playerEngine->setISP(previewIspResetPending ? nullptr : ispProcessor);
    if (previewIspReuseEnabled())
        LogBuilder(Logger::Info) << "[PreviewISP] " << (reuse ? "reuse" : "new")
                                 << " size=" << width << "x" << height
                                 << " ownerCurrent=" << (ownerCurrent ? 1 : 0)
                                 << " resetPending=" << (previewIspResetPending ? 1 : 0);
}

// Completes what preparePreviewISP() began and initializes the engine's pipeline, all with the
// preview's context current. When the context is not ready it tries again later; when the ISP or
// its context has been replaced it gives up.
void MainWindow::onSafeInitializeVideoPipeline(int width, int height) {
    if (!playerEngine || glViewWindow == nullptr || !ispProcessor || !previewIspOwner) return;
    if (previewIspRef.lock() != ispProcessor) return;

    QOpenGLContext* context = glViewWindow->context();
    // A snapshot of what this attempt is for, so that a late retry can tell whether the preview
    // has been replaced meanwhile. The weak pointer keeps a waiting timer from holding a released
    // ISP alive.
    const std::uint64_t generation = previewGeneration;
    const std::weak_ptr<core::RawISPProcessorGL> weakIsp = ispProcessor;
    const QPointer<GLViewWindow> guardedWindow(glViewWindow);
    const QPointer<QOpenGLContext> guardedContext(context);
    // Tells "no context yet" from "the context has changed": in the first case a retry accepts
    // whichever context has appeared, in the second it must be the same one.
    const bool hadContext = context != nullptr;
    // Attempts are not counted. They go on every 200 ms until one gets through or a check in the
    // timer finds the generation, window, engine, ISP or context changed.
    auto retry = [=, this] {
        QTimer::singleShot(kPipelineRetryMs, this, [=, this] {
            if (previewGeneration != generation || !guardedWindow ||
                guardedWindow != glViewWindow || !playerEngine)
                return;
            const std::shared_ptr<core::RawISPProcessorGL> isp = weakIsp.lock();
            if (!isp || isp != ispProcessor) return;
            if (hadContext && (!guardedContext || guardedContext != glViewWindow->context()))
                return;
            onSafeInitializeVideoPipeline(width, height);
        });
    };

    if (context == nullptr || !context->isValid() ||
        context->thread() != QThread::currentThread()) {
        retry();
        return;
    }
    // No retry here: GL objects made in one context do not belong to another, so waiting would not
    // help.
    if (previewIspOwner->context && previewIspOwner->context != context) return;
    glViewWindow->makeCurrent();
    // Making the context current can fail for the moment, for instance while the window has no
    // usable surface yet, so this case is tried again.
    if (QOpenGLContext::currentContext() != context || context->functions() == nullptr) {
        retry();
        return;
    }
    // The ISP was made before the window had a context; from now on it belongs to this one.
    if (!previewIspOwner->context) bindPreviewISPContext(context);
    if (previewIspOwner->context != context) return;
    if (std::shared_ptr<core::PlatformGL> gl = core::GetPlatformGL()) gl->initializeFunctions();
    // Catches up on the reset preparePreviewISP() could not do. Shaders and parameters go in
    // before the engine receives the ISP, so it never gets one without them.
    if (previewIspResetPending) {
        if (!ispProcessor->resetForPreviewSource()) {
            glViewWindow->doneCurrent();
            retry();
            return;
        }
        previewIspResetPending = false;
        provideShadersToISP();
        syncISPParams();
        playerEngine->setISP(ispProcessor);
    }
    // While a pixel unpack buffer is bound, GL reads the data pointer of a texture upload as an
    // offset into that buffer. Unbinding it lets uploads from plain memory work.
    context->functions()->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Set ahead of the initialization, which may create GL objects, so that the deleter will
    // insist on the right context.
    previewIspOwner->bound = true;
    previewIspInitialized = playerEngine->initializeVideoPipeline(width, height);
    glViewWindow->doneCurrent();
}

// Deleter of the preview ISP's shared pointer. An ISP never bound to a context is deleted
// directly; a bound one only with its own context current on this thread; failing that, it is kept
// and an error is logged.
void MainWindow::deletePreviewIsp(const std::shared_ptr<PreviewISPOwner>& owner,
                                  core::RawISPProcessorGL* isp) {
    if (owner == nullptr || !owner->bound) {
        delete isp;
        return;
    }
    QOpenGLContext* context = owner->context;
    // All of these must hold before makeCurrent(): the context still exists, lives in this thread
    // and is still the one its window uses.
    if (context != nullptr && context->thread() == QThread::currentThread() && owner->window &&
        owner->window->context() == context) {
        owner->window->makeCurrent();
        // makeCurrent() may fail, so the delete depends on what is really current.
        if (QOpenGLContext::currentContext() == context) {
            delete isp;
            return;
        }
    }
    // Its GL objects cannot be freed on a foreign or missing context; leaking them is the safe
    // choice.
    LogBuilder(Logger::Error) << "Preview ISP owner unavailable; skip unsafe GL deletion";
}

// Ties the ISP to the context its GL objects will live in, and arranges for its release before
// that context goes.
void MainWindow::bindPreviewISPContext(QOpenGLContext* context) {
    if (!previewIspOwner || context == nullptr) return;
    previewIspOwner->context = context;
    previewIspOwner->window = glViewWindow;
    previewIspOwner->bound = true;
    // Only the latest context is watched. An old connection left in place would release the new
    // ISP when the former context is destroyed.
    disconnect(previewContextConnection);
    // Direct, because the context can still be used only while this signal is being delivered; a
    // queued call would come too late to free the GL objects. Raising the generation makes waiting
    // retries give up.
    previewContextConnection = connect(
        context, &QOpenGLContext::aboutToBeDestroyed, this,
        [this] {
            ++previewGeneration;
            releasePreviewISP();
        },
        Qt::DirectConnection);
}

// Drops the preview ISP and all that is recorded about it. The engine lets go first, so the reset
// of ispProcessor can delete the ISP here if nobody else holds it. Clearing the owner last does
// not harm a later deletion, as the deleter has its own reference.
void MainWindow::releasePreviewISP() {
    disconnect(previewContextConnection);
    previewContextConnection = {};
    previewIspInitialized = false;
    previewIspResetPending = false;
    if (playerEngine) playerEngine->setISP(nullptr);
    ispProcessor.reset();
    previewIspRef.reset();
    previewIspOwner.reset();
}

// Fits the mat, the GL container and the edge line into the video area, and passes the display
// aspect and fit rule on to the view. It is called again after anything that may change the
// frame's shape, such as a loaded preset or a reset.
void MainWindow::updateVideoAspectMat() {
    QLabel* video = ui.label_video;
    if (video == nullptr || videoAspectMat == nullptr) return;
    // An area without size has not been laid out yet; the current geometry is kept.
    const QRect area = video->contentsRect();
    if (area.width() <= 0 || area.height() <= 0) return;

    const int engineWidth = playerEngine ? playerEngine->getWidth() : 0;
    const int engineHeight = playerEngine ? playerEngine->getHeight() : 0;
    // The aspect comes from the custom size fields, else from a "WxH" entry, else from the clip's
    // own size. An entry of 1920x1080 gives about 1.78; with no clip and no usable entry the
    // result is 1.5.
    double aspect = kDefaultMatAspect;
    if (QComboBox* resolution = ui.comboBox_frame_resolution) {
        const QString text = resolution->currentData().toString();
        QSize size;
        if (text == QLatin1String("custom") && ui.spinBox_frame_width != nullptr &&
            ui.spinBox_frame_height != nullptr)
            size = QSize(ui.spinBox_frame_width->value(), ui.spinBox_frame_height->value());
        else if (text.contains(QLatin1Char('x')))
            size = sizeFromItemText(text);
        if (size.width() <= 0 || size.height() <= 0) size = QSize(engineWidth, engineHeight);
        aspect = size.height() > 0 && size.width() >= 1
                     ? static_cast<double>(size.width()) / size.height()
                     : kDefaultMatAspect;
    }

    const int direction = ui.comboBox_AnamorphicDirection != nullptr
                              ? ui.comboBox_AnamorphicDirection->currentData().toInt()
                              : 0;
    const double factor = currentAnamorphicFactorValue().toFloat();
    // 0.0 stands for no known source size, so the aspect computation is not fed zero dimensions.
    const double displayAspect =
        engineWidth > 0 && engineHeight > 0
            ? ComputeEffectiveAspectRatio(engineWidth, engineHeight, direction, factor)
            : 0.0;
    const int fitRule = ui.comboBox_frame_fit_rule != nullptr
                            ? ui.comboBox_frame_fit_rule->currentData().toInt()
                            : 0;
    if (glViewWindow != nullptr) {
        glViewWindow->setPreviewSourceDisplayAspect(displayAspect);
        // Rule 0 sets the first switch, rule 2 the second, and any other value neither. A missing
        // combo box counts as 0, the same mode setupGLViewWindow() starts with.
        glViewWindow->setPreviewFitMode(fitRule == 0, fitRule == 2);
    }

    const QRect mat = previewFitRect(area, aspect);
    // With no room for a mat, or a status message in the video area, the mat is hidden together
    // with the container inside it.
    if (mat.isEmpty() || videoStatusVisible) {
        videoAspectMat->hide();
        return;
    }
    // Without a clip the native view must not cover the mat, which then shows as a plain grey area
    // instead of black.
    if (!clipLoaded && glViewContainer != nullptr) glViewContainer->hide();
    setStyleSheetIfChanged(
        videoAspectMat,
        clipLoaded
            ? QStringLiteral("QWidget#video_aspect_mat { background: #000000; border: none; }")
            : QStringLiteral("QWidget#video_aspect_mat { background: #3E3E42; border: none; }"));
    if (videoAspectMat->isHidden()) videoAspectMat->show();
    videoAspectMat->setGeometry(mat);
    const int x = mat.x();
    const int y = mat.y();
    const int matWidth = mat.width();
    const int matHeight = mat.height();
    // Leaves the rightmost pixel column for the edge line. A mat 800 wide gives a view of 799,
    // with the line in the last column; a mat 1 wide keeps its single pixel for the view.
    const QRect inner(0, 0, matWidth >= 2 ? matWidth - 1 : matWidth, matHeight);
    if (glViewContainer != nullptr) glViewContainer->setGeometry(inner);
    if (videoEdgeLine != nullptr) {
        if (isFullscreen) {
            videoEdgeLine->hide();
        } else {
            // Placed with the mat's own x and y, so the line is in the coordinates of the mat's
            // parent, unlike the container, whose rectangle starts at 0,0.
            videoEdgeLine->setGeometry(x + inner.width(), y, 1, matHeight);
            videoEdgeLine->show();
            videoEdgeLine->raise();
        }
    }
    // Raising the mat can cover the edge line, which is why the line is raised once more at the
    // very end.
    videoAspectMat->raise();
    if (glViewContainer != nullptr && glViewContainer->parentWidget() == videoAspectMat) {
        glViewContainer->setGeometry(inner);
        glViewContainer->raise();
        if (videoEdgeLine != nullptr) videoEdgeLine->raise();
    }
}

// Sets the false-colour state, the button's look and the view together. Before the view exists
// only the stored flag and the button change; setupGLViewWindow() applies the flag later.
void MainWindow::setFalseColor(bool on) {
    falseColorEnabled = on;
    if (QPushButton* button = ui.pushButton_false_color) {
        if (button->isChecked() != on) {
            // Checking the button in code must not set off its handlers, which would treat it as a
            // click by the user.
            const QSignalBlocker blocker(button);
            button->setChecked(on);
        }
        const QString path = on ? theme::activeBrandThemePalette(isDarkTheme).falseColorIcon
                                : QStringLiteral(":/QUORVEX/icon/false_color_off.svg");
        button->setIcon(theme::themedIcon(path, isDarkTheme));
    }
    if (glViewWindow != nullptr) glViewWindow->setFalseColor(on);
}

// The text is matched exactly, case included; anything but "persistent" and "orphan" selects AUTO.
void MainWindow::setPBOMode(const QString& mode) {
    if (mode == QLatin1String("persistent"))
        pboMode = core::RawISPProcessorGL::PERSISTENT;
    else if (mode == QLatin1String("orphan"))
        pboMode = core::RawISPProcessorGL::ORPHAN;
    else
        pboMode = core::RawISPProcessorGL::AUTO;
    // Kept, so every preview ISP made later starts in the same mode.
    pboModeChosen = true;
    // An ISP that already exists switches at once; without one the stored mode waits for
    // preparePreviewISP().
    if (ispProcessor)
        ispProcessor->setPBOMode(static_cast<core::RawISPProcessorGL::PBOMode>(pboMode));
}

// Spaces around the text and its case do not matter, so " AMAZE " selects "amaze"; everything
// else, an empty text included, becomes "3x3". The stored preference is read by
// provideShadersToISP() when it next hands over the shader sources.
void MainWindow::setStartupIspFrag(const QString& fragment) {
    startupIspFragment = fragment.trimmed().toLower() == QLatin1String("amaze")
                             ? QStringLiteral("amaze")
                             : QStringLiteral("3x3");
    LogBuilder(Logger::Info) << "[ISP] Startup fragment preference: "
                             << startupIspFragment.toStdString();
    if (ispProcessor) {
        core::ISPProcessor::ISPParams params = ispProcessor->getParams();
        params.programSelector = 0;
        ispProcessor->setParams(params);
    }
}

}  // namespace quorvex::app::ui
