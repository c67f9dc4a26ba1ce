// Presentation: set-up, the display shader, the image rectangle, the view transform and the
// frame-rate meter. Scopes and pointer navigation live in their own units.
#include "app/ui/widgets/gl_view_window.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>

#include "app/platform/preview_gl_entry_points.h"
#include "app/platform/shader_resources.h"
#include "app/ui/widgets/preview_image_rect.h"
#include "app/ui/widgets/preview_target.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

#ifndef GL_FRAMEBUFFER_SRGB
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif

namespace quorvex::app::ui {

bool GLViewWindow::s_loggedOpenGLInfo = false;
bool GLViewWindow::s_isIntelIntegratedGpu = false;

namespace {

// Six vertices (x, y, u, v); the top of the quad samples texture row v = 0, the picture's top.
constexpr float kQuad[24] = {
    -1.0f, 1.0f,  0.0f, 0.0f,  //
    -1.0f, -1.0f, 0.0f, 1.0f,  //
    1.0f,  -1.0f, 1.0f, 1.0f,  //
    -1.0f, 1.0f,  0.0f, 0.0f,  //
    1.0f,  -1.0f, 1.0f, 1.0f,  //
    1.0f,  1.0f,  1.0f, 0.0f,
};
static_assert(sizeof(kQuad) == 96);

// What stays of each pixel while a dialog's layer lies over the window; the layer leaves about as
// much of the window around the preview.
constexpr float kDimmedShare = 0.6f;

// How often a development in flight is looked at: well inside a frame at any playback rate.
constexpr int kDevelopPollMs = 2;

}  // namespace

GLViewWindow::GLViewWindow(QWindow* parent) : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate, parent) {
    qRegisterMetaType<core::ScopeData>();
    qRegisterMetaType<core::RawScopeData>();
    connect(this, &QWindow::screenChanged, this, [this](QScreen*) { requestUpdateIfExposed(); });
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    m_developPoll.setInterval(kDevelopPollMs);
    m_developPoll.setTimerType(Qt::PreciseTimer);
    connect(&m_developPoll, &QTimer::timeout, this, &GLViewWindow::pollDevelopment);
}

GLViewWindow::~GLViewWindow() {
    m_scopeWorker.reset();
    if (m_glInitialized && context() != nullptr) {
        makeCurrent();
        finishDevelopment();
        if (m_hudTexture != 0) glDeleteTextures(1, &m_hudTexture);
        m_hudTexture = 0;
        releaseScopeResources();
        m_vbo.destroy();
        m_vao.destroy();
        doneCurrent();
    }
}

uint64_t GLViewWindow::presentedFrames() const { return m_engine ? m_engine->presentedFrames() : 0; }

bool GLViewWindow::playing() const { return m_engine && m_engine->isPlaying(); }

bool GLViewWindow::showsCurrentPicture() const {
    return m_engine && isExposed() && m_engine->heldPictureIsCurrent() && m_developFence == nullptr &&
           !m_developedAwaitingPaint && m_drawnPresentedCount == m_engine->presentedFrames() &&
           m_drawnDimmed == m_dimmed && !viewScaleDiffers(m_pictureView.scale, m_viewScale) &&
           !viewOffsetDiffers(m_pictureView.offset, m_viewOffset);
}

void GLViewWindow::requestUpdateIfExposed() {
    if (isExposed()) requestUpdate();
}

// --- Setters

void GLViewWindow::setPlayerEngine(std::shared_ptr<core::PlayerEngine> engine) {
    m_engine = std::move(engine);
}

void GLViewWindow::setScopeEnabled(bool on) {
    m_scopeEnabled = on;
    if (on) {
        m_scopeTimer.invalidate();
        requestUpdate();
    }
}

void GLViewWindow::setRawScopeEnabled(bool on) {
    if (on == m_rawScopeEnabled) return;
    m_rawScopeEnabled = on;
    m_lastRawScopeCounter = kNoCounter;
    if (on) {
        m_rawScopeTimer.invalidate();
    } else {
        m_lastScopeCounter = kNoCounter;
        m_scopeTimer.invalidate();
    }
    requestUpdate();
}

void GLViewWindow::setContinuousRender(bool on) {
    m_continuousRender = on;
    if (on) requestUpdateIfExposed();
}

void GLViewWindow::setAspectFill(bool fill) {
    m_aspectFill = fill;
    if (fill) m_fitMode = false;
    requestUpdate();
}

void GLViewWindow::setPreviewFitMode(bool fit, bool fill) {
    if (fit == m_fitMode && fill == m_aspectFill) return;
    m_fitMode = fit;
    m_aspectFill = fill;
    requestUpdate();
}

void GLViewWindow::setPreviewSourceDisplayAspect(double aspect) {
    if (std::isnan(aspect) || aspect < 0.0) aspect = 0.0;
    if (std::fabs(aspect - m_sourceDisplayAspect) > 1e-9) {
        m_sourceDisplayAspect = aspect;
        requestUpdate();
    }
}

void GLViewWindow::setFalseColor(bool on) {
    if (on == m_falseColor) return;
    m_falseColor = on;
    update();
}

void GLViewWindow::setDimmed(bool on) {
    if (on == m_dimmed) return;
    m_dimmed = on;
    requestUpdate();
}

void GLViewWindow::setViewScale(float scale) { setViewTransform(scale, m_viewOffset); }

void GLViewWindow::setViewOffset(const QPointF& offset) { setViewTransform(m_viewScale, offset); }

void GLViewWindow::setViewTransform(float scale, const QPointF& offset) {
    const ViewTransform next = clampViewTransform(scale, offset, m_maxViewScale);
    const bool scaleChanged = viewScaleDiffers(next.scale, m_viewScale);
    const bool offsetChanged = viewOffsetDiffers(next.offset, m_viewOffset);
    if (!scaleChanged && !offsetChanged) return;
    LogBuilder(Logger::Info) << "setViewTransform applying scale=" << next.scale
                             << " translate=" << next.offset.x() << "," << next.offset.y();
    m_viewScale = next.scale;
    m_viewOffset = next.offset;
    requestUpdate();
    if (scaleChanged) emit viewScaleChanged(m_viewScale);
    if (offsetChanged) emit viewOffsetChanged(m_viewOffset);
}

// --- GL

void GLViewWindow::initializeGL() {
    // Qt calls this once, also when it could not make the window's context or make it current;
    // without a current context no GL call may run, and none does from then on (m_glInitialized
    // stays false).
    const QOpenGLContext* own = context();
    if (own == nullptr || !own->isValid() || QOpenGLContext::currentContext() != own) {
        const QString reason = own == nullptr || !own->isValid() ? tr("no OpenGL context")
                                                                 : tr("its OpenGL context cannot be made current");
        LogBuilder(Logger::Error) << "[GLViewWindow] cannot draw: " << reason.toStdString();
        m_cannotDraw = true;
        emit cannotDraw(reason);
        return;
    }
    initializeOpenGLFunctions();
    m_glInitialized = true;
    InitializeCoreGLEntrypointsForCurrentContext();

    if (!s_loggedOpenGLInfo) {
        s_loggedOpenGLInfo = true;
        const auto text = [this](GLenum name) {
            const GLubyte* value = glGetString(name);
            return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string();
        };
        const std::string version = text(GL_VERSION);
        const std::string glsl = text(GL_SHADING_LANGUAGE_VERSION);
        const std::string renderer = text(GL_RENDERER);
        if (!version.empty()) LogBuilder(Logger::Info) << "OPENGL_INFO: Version=" << version;
        if (!glsl.empty()) LogBuilder(Logger::Info) << "OPENGL_INFO: GLSL=" << glsl;
        if (!renderer.empty()) LogBuilder(Logger::Info) << "OPENGL_INFO: Renderer=" << renderer;
        s_isIntelIntegratedGpu =
            renderer.find("Intel") != std::string::npos && renderer.find("Arc") == std::string::npos;
    }

    createQuad();

    if (!linkDisplayProgram()) {
        LogBuilder(Logger::Warning) << "GLViewWindow Display Shader Link Failed:" << m_program.log().toStdString();
    }

    if (m_engine && !m_engine->isPipelineInitialized() && m_engine->getWidth() >= 1 &&
        m_engine->getHeight() >= 1 && m_engine->getDurationUs() > 0) {
        const int w = m_engine->getWidth();
        const int h = m_engine->getHeight();
        LogBuilder(Logger::Info) << "GLViewWindow::initializeGL - initializing pipeline with native size" << w
                                 << "x" << h;
        m_engine->initializeVideoPipeline(w, h);
    }
}

// The display program from its text as it stands. QOpenGLShader would put lines of its own into
// the text; unchanged, it is the program the driver's preload compiled (GLDriverPreload), and a
// software rasteriser finds the machine code for its first draw in Mesa's disk cache.
bool GLViewWindow::linkDisplayProgram() {
    if (!m_program.create()) return false;
    constexpr std::pair<GLenum, const char*> kShaders[] = {{GL_VERTEX_SHADER, "display.vert"},
                                                           {GL_FRAGMENT_SHADER, "display.frag"}};
    for (const auto& [type, name] : kShaders) {
        const std::string text = shaderResourceText(QString::fromLatin1(name));
        const char* source = text.c_str();
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE) {
            char log[1024] = {};
            glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            LogBuilder(Logger::Warning) << "GLViewWindow: " << name << " did not compile: " << log;
        }
        glAttachShader(m_program.programId(), shader);
        glDeleteShader(shader);  // goes with the program
    }
    return m_program.link();  // links the shaders attached here
}

void GLViewWindow::createQuad() {
    m_vao.create();
    m_vao.bind();
    m_vbo.create();
    m_vbo.bind();
    m_vbo.setUsagePattern(QOpenGLBuffer::StaticDraw);
    m_vbo.allocate(kQuad, sizeof(kQuad));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    m_vao.release();
    m_vbo.release();
}

void GLViewWindow::resizeGL(int w, int h) {
    if (m_glInitialized) glViewport(0, 0, w, h);
}

void GLViewWindow::exposeEvent(QExposeEvent* event) {
    QOpenGLWindow::exposeEvent(event);
    if (!isExposed()) return;
    if (std::exchange(m_updateAwaitsExpose, false) || m_continuousRender) requestUpdate();
}

void GLViewWindow::logBackingChange(double dpr, QSize fb) {
    if (m_lastDpr >= 0.0 && std::fabs(dpr - m_lastDpr) <= 1e-6 && fb == m_lastFbSize) return;
    m_lastDpr = dpr;
    m_lastFbSize = fb;
    const QScreen* s = screen();
    LogBuilder(Logger::Info) << "[GLViewWindow] backingChanged dpr=" << dpr << " fb=" << fb.width() << "x"
                             << fb.height() << " win=" << width() << "x" << height()
                             << " rr=" << (s != nullptr ? s->refreshRate() : 0.0);
}

void GLViewWindow::paintGL() {
    if (!m_glInitialized || m_paintSource == PaintSource::NotOnScreen) return;
    // The display shader writes display-encoded values; the framebuffer must not encode again.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const QSize fb = framebufferSize();
    unsigned texture = 0;
    core::PlayerEngine::PreviewPicture picture;
    if (m_engine) {
        finishDevelopment();
        // A paint that draws what is developed already leaves the new view to the next update
        // request, which develops it ahead.
        if (updatePreviewTarget(fb) && m_paintSource != PaintSource::DevelopInPaint) requestUpdate();
        // Only a grab develops in its paint. An update request's paint draws what was developed
        // ahead of it, also when that left no picture (a frame the engine took before it had its
        // ISP): what is due then has an update request of its own, which develops it ahead.
        texture = m_paintSource == PaintSource::DevelopInPaint ? renderForTarget() : m_engine->presentedTexture();
        // An expose with nothing developed yet: the development comes ahead of the next paint.
        if (texture == 0 && m_paintSource == PaintSource::AsItIs) requestUpdate();
        picture = m_engine->previewPicture();
    }

    const double dpr = devicePixelRatio();
    if (texture == 0) {
        std::ostringstream scale;
        scale << "paintGL: no texture to draw (tex=0). scale=" << m_viewScale;
        if (!m_engine) {
            if (m_paintFailureLog.warn("paintGL: no m_engine available")) {
                Logger::log(Logger::Warning, scale.str() + " (no engine)");
            }
        } else {
            scale << " pipelineInit=" << (m_engine->isPipelineInitialized() ? 1 : 0)
                  << " lastPresented=" << m_engine->lastPresented.load()
                  << " presentedCounter=" << m_engine->presentedFrames() << " size=" << m_engine->getWidth()
                  << "x" << m_engine->getHeight();
            m_paintFailureLog.warn(scale.str());
        }
    } else {
        m_paintFailureLog.clear();
        ++m_picturesDrawn;
        const int w = m_engine->getWidth();
        const int h = m_engine->getHeight();
        // The scopes read the whole frame's picture, at the size it was developed. Without a GPU
        // the first picture's draw can compile the view's program (when the driver's preload could
        // not), and the scopes' first read-back compiles a blit: together longer than a turn, so
        // the read-back waits for the next paint.
        if (m_drewPicture)
            updateScope(picture.wholeTexture, picture.wholeWidth, picture.wholeHeight, w, h);
        else
            requestUpdate();
        updateRawScope();

        logBackingChange(dpr, fb);
        glViewport(0, 0, fb.width(), fb.height());
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_imageRect = previewImageRect(fb.width(), fb.height(), w, h, m_sourceDisplayAspect, m_aspectFill, m_fitMode);
        glViewport(m_imageRect.x(), m_imageRect.y(), m_imageRect.width(), m_imageRect.height());
        drawTexture(texture, previewDrawMatrix(m_pictureView, picture.x0, picture.y0, picture.x1, picture.y1, w, h));
        m_drewPicture = true;
        // Continuous rendering draws the same picture again and again: it is on screen since the
        // first of those paints.
        const uint64_t drawn = m_engine->presentedFrames();
        if (drawn != m_drawnPresentedCount) m_drawnClock.start();
        m_drawnPresentedCount = drawn;
        m_drawnFrame = m_developedFrame;
        m_drawnDimmed = m_dimmed;
    }

    m_hudBox = QRect();
    if (m_engine && m_pictureView.scale > kZoomedScaleThreshold && m_pointerOverImage) {
        drawThumbnailHud(picture.wholeTexture, m_pictureView);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
    }
    if (m_dimmed) dimFramebuffer(fb);
    if (m_continuousRender && isExposed()) requestUpdate();
    updateFrameRateMeter();
}

void GLViewWindow::drawTexture(unsigned texture, const QMatrix4x4& transform) {
    if (!m_program.isLinked()) return;
    m_program.bind();
    if (!m_transformValid || transform != m_transform) {
        m_transform = transform;
        m_program.setUniformValue("u_transform", m_transform);
        m_transformValid = true;
    }
    if (!m_textureUniformSet) {
        m_program.setUniformValue("u_texture", 0);
        m_textureUniformSet = true;
    }
    m_program.setUniformValue("u_false_color", m_falseColor ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (texture != m_lastBoundTexture) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_lastBoundTexture = texture;
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    if (!m_vao.isCreated()) createQuad();
    m_vao.bind();
    glDrawArrays(GL_TRIANGLES, 0, 6);
    m_vao.release();
    m_program.release();
}

// Every pixel scaled down by a constant blend over the whole framebuffer: the quad's own colour
// is multiplied by zero, so any texture may be bound.
void GLViewWindow::dimFramebuffer(QSize framebuffer) {
    if (!m_program.isLinked()) return;
    glViewport(0, 0, framebuffer.width(), framebuffer.height());
    glEnable(GL_BLEND);
    glBlendColor(0.0f, 0.0f, 0.0f, kDimmedShare);
    glBlendFunc(GL_ZERO, GL_CONSTANT_ALPHA);
    m_program.bind();
    QMatrix4x4 identity;
    m_program.setUniformValue("u_transform", identity);
    m_transformValid = false;
    if (!m_vao.isCreated()) createQuad();
    m_vao.bind();
    glDrawArrays(GL_TRIANGLES, 0, 6);
    m_vao.release();
    m_program.release();
    glDisable(GL_BLEND);
}

void GLViewWindow::updateFrameRateMeter() {
    if (m_engine && m_engine->isPlaying()) {
        const uint64_t count = m_engine->presentedFrames();
        if (count < m_lastPresentedCount) {
            m_lastPresentedCount = count;
        } else if (count > m_lastPresentedCount) {
            m_fpsFrameCount += static_cast<int>(count - m_lastPresentedCount);
            m_lastPresentedCount = count;
        }
        if (!m_fpsTimer.isValid()) {
            m_fpsTimer.start();
            m_fpsLogTimer.start();
        } else if (!m_fpsLogTimer.isValid()) {
            m_fpsLogTimer.start();
        }
        const qint64 elapsed = m_fpsTimer.elapsed();
        if (elapsed > 499) {
            const double fps = m_fpsFrameCount * 1000.0 / static_cast<double>(elapsed);
            if (m_showActualFps) emit actualFpsUpdated(fps);
            if (m_fpsLogTimer.elapsed() >= 1000) {
                LogBuilder(Logger::Info) << "PREVIEW_ACTUAL_FPS: " << fps;
                m_fpsLogTimer.restart();
            }
            m_fpsFrameCount = 0;
            m_fpsTimer.restart();
        }
        return;
    }
    m_fpsFrameCount = 0;
    m_fpsTimer.invalidate();
    m_fpsLogTimer.invalidate();
    m_lastPresentedCount = m_engine ? m_engine->presentedFrames() : 0;
}

}  // namespace quorvex::app::ui
