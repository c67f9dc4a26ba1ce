#include "app/video/video_render_stage.h"

#include <QString>

#include "app/platform/shader_resources.h"
#include "core/encoder/encoder_worker.h"
#include "core/encoder/rgb_frame.h"
#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_calibration_servo_gpu_params.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/utils/logger.h"

namespace quorvex::app {

using namespace quorvex::core;

VideoRenderStage::VideoRenderStage() = default;

VideoRenderStage::~VideoRenderStage() {
    if (readFramebuffer_ != 0 && QV_glDeleteFramebuffers) {
        const GLuint f = readFramebuffer_;
        QV_glDeleteFramebuffers(1, &f);
    }
    isp_.reset();
}

bool VideoRenderStage::initialize(const VideoRenderSetup& setup, std::string& error) {
    setup_ = setup;
    isp_ = std::make_unique<RawISPProcessorGL>();
    isp_->setPBOMode(RawISPProcessorGL::ORPHAN);
    isp_->setProvidedShaderSources(shaderResourceText(QStringLiteral("display.vert")),
                                   ispShaderCandidates());
    isp_->setBadPixelOptimizedShaderSources(shaderResourceText(QStringLiteral("bad_pixel_residual.frag")),
                                            shaderResourceText(QStringLiteral("bad_pixel_horizontal_sum.frag")),
                                            shaderResourceText(QStringLiteral("bad_pixel_correct_optimized.frag")));
    isp_->setRawCalibrationServoShaderSource(
        shaderResourceText(QStringLiteral("raw_calibration_servo_apply.frag")));
    isp_->setRawCalibrationServoGpuParams(rawCalibrationServoGpuParamsFromEnvironment());
    isp_->setBadPixelCorrectionParams(setup.badPixel);
    if (!isp_->initialize(setup.sourceWidth, setup.sourceHeight)) {
        error = isp_->lastError();
        return false;
    }
    GLuint framebuffer = 0;
    if (QV_glGenFramebuffers) QV_glGenFramebuffers(1, &framebuffer);
    readFramebuffer_ = framebuffer;
    if (readFramebuffer_ == 0) {
        error = "no read-back framebuffer";
        return false;
    }
    return true;
}

void VideoRenderStage::setParams(const ISPParams& params) {
    if (isp_) isp_->setParams(params);
}

bool VideoRenderStage::render(const RawFrame& frame) {
    if (!isp_) return false;
    isp_->process(frame);
    return pushReadBack();
}

// Reads the developed frame as 16-bit RGBA (top row first) and hands it to the worker, which
// converts and scales it into the encoder's layout.
bool VideoRenderStage::pushReadBack() {
    const unsigned texture = isp_->getOutputTexture();
    if (texture == 0 || !QV_glReadPixels) return false;
    const int width = isp_->sourceWidth();
    const int height = isp_->sourceHeight();
    auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(width) * height * 8);
    while (QV_glGetError() != GL_NO_ERROR) {
    }
    QV_glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    QV_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (QV_glReadBuffer) QV_glReadBuffer(GL_COLOR_ATTACHMENT0);
    QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    QV_glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_SHORT, pixels->data());
    const bool failed = QV_glGetError() != GL_NO_ERROR;
    QV_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (failed) return false;
    if (setup_.worker == nullptr) return true;
    RGBFrame out;
    out.data = std::move(pixels);
    out.width = width;
    out.height = height;
    out.bitDepth = 16;
    out.pixelFormat = kRGBFramePackedRGBA;
    if (setup_.worker->pushFrame(std::move(out), setup_.abort, setup_.pushTimeoutMs)) {
        ++pushed_;
    } else {
        ++refused_;
    }
    return true;
}

bool VideoRenderStage::flush() {
    if (isp_) isp_->flush();
    return true;
}

void VideoRenderStage::detachSink() {
    setup_.worker = nullptr;
    setup_.abort = nullptr;
}

}  // namespace quorvex::app
