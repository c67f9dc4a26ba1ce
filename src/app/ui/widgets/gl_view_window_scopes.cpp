// Scope feeds of the preview: a reduced, fenced, asynchronous read-back of the developed picture
// for the display scopes (computed on the scope worker's thread), and the RAW statistics of the
// frame on screen.
#include <QOpenGLContext>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/preview_scope_sampling.h"
#include "core/player/player_engine.h"
#include "core/scope/raw_scope_data.h"
#include "core/scope/scope_data.h"

namespace quorvex::app::ui {
namespace {

// RGBA half floats: what the developed pictures and the reduced copy hold.
constexpr size_t kScopeBytesPerPixel = 8;

}  // namespace

void GLViewWindow::harvestScopeReadbacks(bool& pending) {
    for (int slot = 0; slot < kScopeRingSize; ++slot) {
        GLsync fence = m_scopeFences[static_cast<size_t>(slot)];
        if (fence == nullptr) continue;
        const GLenum state = glClientWaitSync(fence, 0, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
            pending = true;
            continue;
        }
        const QSize size = m_scopeReadSizes[static_cast<size_t>(slot)];
        const auto bytes = static_cast<GLsizeiptr>(size.width()) * size.height() * kScopeBytesPerPixel;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, m_scopePbos[static_cast<size_t>(slot)]);
        const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
        if (mapped != nullptr) {
            if (!m_scopeWorker) {
                // Results come back to the GUI thread; the worker is joined before this window goes.
                m_scopeWorker = std::make_unique<DisplayScopeWorker>([this](core::ScopeData data) {
                    QMetaObject::invokeMethod(
                        this, [this, data = std::move(data)] { emit scopeDataReady(data); }, Qt::QueuedConnection);
                });
            }
            DisplayScopeWorker::Buffer pixels =
                m_scopeWorker->takeBuffer(static_cast<size_t>(bytes) / sizeof(uint16_t));
            std::memcpy(pixels.halves.get(), mapped, static_cast<size_t>(bytes));
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            m_scopeWorker->submit(std::move(pixels), size.width(), size.height());
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glDeleteSync(fence);
        m_scopeFences[static_cast<size_t>(slot)] = nullptr;
    }
}

QSize GLViewWindow::scopeReadSize(int width, int height, int sourceWidth, int sourceHeight) {
    // The read-back size of the source; a picture developed smaller (already an area average) is
    // read at most at its own size.
    QSize reduced = scopeReadbackSize(sourceWidth, sourceHeight);
    if (reduced.width() > width || reduced.height() > height) reduced = QSize(width, height);
    return reduced;
}

void GLViewWindow::reduceForScope(unsigned texture, int width, int height, int sourceWidth, int sourceHeight) {
    if (!m_scopeEnabled || width <= 0 || height <= 0 || texture == 0 || m_rawScopeEnabled) return;
    const QSize reduced = scopeReadSize(width, height, sourceWidth, sourceHeight);
    const int sw = reduced.width();
    const int sh = reduced.height();
    // A picture developed at the read-back size (the reduced development at fit) is read as it is.
    if (sw == width && sh == height) return;
    if (m_scopeReadFbo == 0) glGenFramebuffers(1, &m_scopeReadFbo);
    if (m_scopeDrawFbo == 0) glGenFramebuffers(1, &m_scopeDrawFbo);
    GLint savedRead = 0;
    GLint savedDraw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    if (m_scopeTexture == 0 || sw > m_scopeTextureWidth || sh > m_scopeTextureHeight) {
        // Reads already issued keep their own buffers; only the blit target grows.
        if (m_scopeTexture != 0) glDeleteTextures(1, &m_scopeTexture);
        m_scopeTextureWidth = std::max(sw, m_scopeTextureWidth);
        m_scopeTextureHeight = std::max(sh, m_scopeTextureHeight);
        glGenTextures(1, &m_scopeTexture);
        glBindTexture(GL_TEXTURE_2D, m_scopeTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, m_scopeTextureWidth, m_scopeTextureHeight, 0, GL_RGBA,
                     GL_HALF_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The draw texture was just rebound; sampling parameters must be set again next paint.
        m_lastBoundTexture = 0;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_scopeDrawFbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_scopeTexture, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_scopeReadFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_scopeDrawFbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    const GLuint fallback = defaultFramebufferObject();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, savedRead != 0 ? static_cast<GLuint>(savedRead) : fallback);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, savedDraw != 0 ? static_cast<GLuint>(savedDraw) : fallback);
    m_scopeReducedCounter = m_engine ? m_engine->presentedFrames() : 0;
}

void GLViewWindow::updateScope(unsigned texture, int width, int height, int sourceWidth, int sourceHeight) {
    if (!m_scopeEnabled || width <= 0 || height <= 0 || texture == 0 || m_rawScopeEnabled) return;
    const uint64_t counter = m_engine ? m_engine->presentedFrames() : 0;

    bool pending = false;
    harvestScopeReadbacks(pending);

    if (counter == m_lastScopeCounter || (m_scopeTimer.isValid() && m_scopeTimer.elapsed() <= 32)) {
        if (pending) requestUpdate();
        return;
    }
    const size_t slot = static_cast<size_t>(m_scopePboIndex);
    if (m_scopeFences[slot] != nullptr) {
        requestUpdate();
        return;
    }
    m_scopeTimer.restart();
    m_lastScopeCounter = counter;

    const QSize reduced = scopeReadSize(width, height, sourceWidth, sourceHeight);
    const int sw = reduced.width();
    const int sh = reduced.height();
    const bool direct = sw == width && sh == height;
    // The reduction is issued with the development, ahead of the paint, so the read below finds
    // it done; a picture developed in the paint is reduced here.
    if (!direct && m_scopeReducedCounter != counter) reduceForScope(texture, width, height, sourceWidth, sourceHeight);
    if (m_scopeReadFbo == 0) glGenFramebuffers(1, &m_scopeReadFbo);
    if (m_scopePbos[0] == 0) glGenBuffers(kScopeRingSize, m_scopePbos.data());

    GLint savedRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    if (direct) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_scopeReadFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_scopeDrawFbo);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, m_scopePbos[slot]);
    const size_t bytes = static_cast<size_t>(sw) * static_cast<size_t>(sh) * kScopeBytesPerPixel;
    if (m_scopePboBytes[slot] < bytes) {
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
        m_scopePboBytes[slot] = bytes;
    }
    // In the picture's own format, a plain copy; the worker turns the halves into floats.
    glReadPixels(0, 0, sw, sh, GL_RGBA, GL_HALF_FLOAT, nullptr);
    m_scopeReadSizes[slot] = QSize(sw, sh);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    m_scopeFences[slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    requestUpdate();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, savedRead != 0 ? static_cast<GLuint>(savedRead) : defaultFramebufferObject());
    m_scopePboIndex = (m_scopePboIndex + 1) % kScopeRingSize;
}

void GLViewWindow::releaseScopeResources() {
    if (QOpenGLContext::currentContext() == nullptr) return;
    for (GLsync& fence : m_scopeFences) {
        if (fence != nullptr) glDeleteSync(fence);
        fence = nullptr;
    }
    for (unsigned& pbo : m_scopePbos) {
        if (pbo != 0) glDeleteBuffers(1, &pbo);
        pbo = 0;
    }
    m_scopePboBytes = {};
    m_scopeReadSizes = {};
    if (m_scopeTexture != 0) glDeleteTextures(1, &m_scopeTexture);
    if (m_scopeReadFbo != 0) glDeleteFramebuffers(1, &m_scopeReadFbo);
    if (m_scopeDrawFbo != 0) glDeleteFramebuffers(1, &m_scopeDrawFbo);
    m_scopeTexture = m_scopeReadFbo = m_scopeDrawFbo = 0;
    m_scopeTextureWidth = m_scopeTextureHeight = 0;
    m_scopeReducedCounter = kNoCounter;
    m_scopePboIndex = 0;
}

void GLViewWindow::updateRawScope() {
    if (!m_scopeEnabled || !m_rawScopeEnabled || !m_engine || !rawScopesRequested()) return;
    const uint64_t counter = m_engine->presentedFrames();
    if (counter == m_lastRawScopeCounter) return;
    if (m_rawScopeTimer.isValid() && m_rawScopeTimer.elapsed() < 100) return;
    m_lastRawScopeCounter = counter;
    m_rawScopeTimer.restart();

    const core::RawFrame frame = m_engine->currentRawFrameSnapshot();
    const std::shared_ptr<core::SampleBuffer>& samples = frame.sourceData ? frame.sourceData : frame.data;
    const size_t stride = frame.stride != 0 ? frame.stride : frame.width;
    if (frame.width == 0 || frame.height == 0 || !samples || samples->size() < stride * frame.height) return;
    // Frame metadata holds black levels per 2x2 position; the statistics index them by channel.
    const std::array<float, 4> black =
        core::blackLevelsByScopeChannel(frame.metadata.blackLevel, frame.metadata.bayerPattern);
    const int width = static_cast<int>(frame.width);
    const int height = static_cast<int>(frame.height);
    emit rawScopeDataReady(core::computeRawScopeHistogram(
        samples->data(), width, height, static_cast<int>(stride), frame.metadata.bitDepth,
        frame.metadata.whiteLevel, black.data(), frame.metadata.bayerPattern, rawScopeStep(width, height)));
}

}  // namespace quorvex::app::ui
