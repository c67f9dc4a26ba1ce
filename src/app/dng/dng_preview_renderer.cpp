/*
 * Develops RAW frames into small RGB pictures on a GL context of its own. initialize creates the
 * context, the ISP, the target texture and two framebuffers and fixes the preview size; render
 * reuses them for each frame, developing it, copying the result into the target and reading the
 * pixels back. cleanup releases everything and leaves the object ready for another initialize. The
 * context has to be current on the calling thread for GL work, so render and cleanup make it
 * current themselves.
 */
#include "app/dng/dng_preview_renderer.h"

#include <algorithm>
#include <cmath>

#include "app/platform/offscreen_context_factory.h"
#include "app/platform/shader_resources.h"
#include "core/gpu/gl_entry_points.h"
#include "core/gpu/offscreen_gl_context.h"
#include "core/interfaces/platform_gl.h"

namespace quorvex::app {

using namespace quorvex::core;

// Defined here, like the destructor, because the header only forward-declares OffscreenGLContext
// and unique_ptr needs the complete type to delete it.
VadoDngPreviewRenderer::VadoDngPreviewRenderer() = default;

VadoDngPreviewRenderer::~VadoDngPreviewRenderer() {
    // The ISP's GL objects belong to our context: release them while it is current.
    if (isp_ && context_ && context_->makeCurrent()) isp_.reset();
    cleanup();
    isp_.reset();
}

void VadoDngPreviewRenderer::PreviewSize(int width, int height, int& outWidth, int& outHeight) {
    // The lower bound of 1 keeps the division below defined for an empty size.
    const double longSide = std::max(std::max(width, height), 1);
    // The cap at 1 keeps small sources from being enlarged. 4096 x 2160 gives scale 0.25 and a
    // 1024 x 540 preview; 8000 x 2 gives 0.128, and its height, rounded to 0, is raised to 1.
    const double scale = std::min(static_cast<double>(kMaxPreviewSide) / longSide, 1.0);
    outWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    outHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
}

bool VadoDngPreviewRenderer::initialize(const ISPParams& parameters, int width, int height,
                                        std::string& error) {
    // A repeated call starts from nothing, so objects made for an earlier size or other settings
    // are not mixed with new ones.
    cleanup();
    // Works at any stage of the set-up, because cleanup tests each object before releasing it.
    auto fail = [&](const char* text) {
        error = text;
        cleanup();
        return false;
    };
    context_ = createOffscreenGLContext();
    if (!context_->create()) return fail("Failed to create DNG preview GL surface");
    if (!context_->makeCurrent()) return fail("Failed to create DNG preview GL context");
    // The process-wide bridge must answer for this kind of context: the program registers the Qt
    // bridge at start-up; an EGL context brings its own.
    if (GetPlatformGL() == nullptr || std::string(context_->backendName()) == "egl")
        RegisterPlatformGL(context_->platformGL());
    InitGLFunctions();

    isp_ = std::make_unique<RawISPProcessorGL>();
    isp_->setPBOMode(RawISPProcessorGL::ORPHAN);
    isp_->setProvidedShaderSources(shaderResourceText(QStringLiteral("display.vert")),
                                   ispShaderCandidates());
    isp_->setParams(parameters);
    if (!isp_->initialize(width, height)) return fail("Failed to initialize Ruru ISP for DNG preview");

    PreviewSize(width, height, outputWidth_, outputHeight_);
    // Starting from zero lets the check at the end catch names that were never generated, since GL
    // does not hand out 0 as an object name.
    GLuint framebuffers[2] = {0, 0};
    QV_glGenFramebuffers(2, framebuffers);
    readFramebuffer_ = framebuffers[0];
    drawFramebuffer_ = framebuffers[1];
    GLuint texture = 0;
    QV_glGenTextures(1, &texture);
    texture_ = texture;
    QV_glBindTexture(GL_TEXTURE_2D, texture_);
    // The null pointer only allocates the storage; the blit in render fills it.
    QV_glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, outputWidth_, outputHeight_, 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, nullptr);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    // Only the draw framebuffer is checked here; the read framebuffer has no attachment until
    // render gives it the ISP's texture.
    const bool complete = QV_glCheckFramebufferStatus &&
                          QV_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (readFramebuffer_ == 0 || drawFramebuffer_ == 0 || texture_ == 0 || !complete)
        return fail("Failed to create DNG preview framebuffer");
    return true;
}

bool VadoDngPreviewRenderer::render(const RawFrame& frame, DngPreviewBuffer& buffer, std::string& error) {
    // Another context may have become current on this thread since the last frame, so it is made
    // current again on each call.
    if (!context_ || !isp_ || !context_->makeCurrent()) {
        error = "DNG preview GL context is unavailable";
        return false;
    }
    // Only the source pixels the reduction reads are developed: the picture of a linear blit of
    // the full development, for a fraction of its cost.
    const unsigned source = isp_->processReduced(frame, outputWidth_, outputHeight_);
    if (source == 0) {
        error = "Ruru ISP produced no DNG preview";
        return false;
    }
    // Empties the error flags left by earlier calls, so that the check after the read-back reports
    // only the blit and the read.
    while (QV_glGetError() != GL_NO_ERROR) {
    }
    QV_glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    QV_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
    if (QV_glReadBuffer) QV_glReadBuffer(GL_COLOR_ATTACHMENT0);
    QV_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    QV_glDrawBuffers(1, &drawBuffer);
    // Both rectangles have the preview size, so GL_NEAREST copies pixel for pixel; processReduced
    // has already done the scaling.
    QV_glBlitFramebuffer(0, 0, outputWidth_, outputHeight_, 0, 0, outputWidth_, outputHeight_,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);

    std::vector<uint8_t> rgba(size_t(outputWidth_) * outputHeight_ * 4, 0);
    // The framebuffer just drawn into now becomes the source of the read.
    QV_glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
    if (QV_glReadBuffer) QV_glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Alignment 1 means rows without padding, which the indexing in the copy loop relies on.
    QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (QV_glReadPixels)
        QV_glReadPixels(0, 0, outputWidth_, outputHeight_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const bool glFailed = QV_glGetError() != GL_NO_ERROR;
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (glFailed) {
        error = "Failed to read Ruru DNG preview";
        return false;
    }
    // The ISP develops RAW row j into texture row j, so read-back order is top row first.
    auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(outputWidth_) * outputHeight_ * 3);
    // Drops the alpha byte: pixel 5 moves from byte 20 to byte 15.
    for (size_t i = 0, n = size_t(outputWidth_) * outputHeight_; i < n; ++i) {
        (*pixels)[3 * i] = rgba[4 * i];
        (*pixels)[3 * i + 1] = rgba[4 * i + 1];
        (*pixels)[3 * i + 2] = rgba[4 * i + 2];
    }
    // The caller's buffer is changed only here, so a failed render leaves its earlier picture in
    // place. Each frame gets a new vector, so holders of an earlier one do not see it change.
    buffer.pixels = std::move(pixels);
    buffer.width = static_cast<uint32_t>(outputWidth_);
    buffer.height = static_cast<uint32_t>(outputHeight_);
    return true;
}

void VadoDngPreviewRenderer::cleanup() {
    if (context_) {
        // Names can be deleted only while their context is current, so the ISP, the texture and
        // the framebuffers go before doneCurrent and before the context itself.
        if (context_->makeCurrent()) {
            if (isp_) isp_.reset();
            if (texture_ != 0) {
                const GLuint t = texture_;
                QV_glDeleteTextures(1, &t);
            }
            if (drawFramebuffer_ != 0) {
                const GLuint f = drawFramebuffer_;
                QV_glDeleteFramebuffers(1, &f);
            }
            if (readFramebuffer_ != 0) {
                const GLuint f = readFramebuffer_;
                QV_glDeleteFramebuffers(1, &f);
            }
            context_->doneCurrent();
        }
        context_.reset();  // the Qt context hands its surface back to the application's thread
    }
    // A context that could not be made current again has lost its objects with it.
    isp_.reset();
    // Names from a destroyed context mean nothing in the next one, so they are cleared. The output
    // size keeps its last value.
    texture_ = drawFramebuffer_ = readFramebuffer_ = 0;
}

}  // namespace quorvex::app
