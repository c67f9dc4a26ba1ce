/*
 * Runs the GL part of a video export by configuring one RawISPProcessorGL and forwarding to it.
 * initialize must come first: it creates the ISP, hands over shaders, formats and geometry, and
 * attaches the encoder worker. After that render feeds frames in, flush drains the reads still in
 * flight, and detachSink cuts the link to the worker. Until an ISP exists the other calls return
 * at once.
 */
#include "app/video/video_render_stage.h"

#include <QString>

#include "app/platform/shader_resources.h"
#include "core/encoder/encoder_worker.h"
#include "core/encoder/rgb_frame.h"
#include "core/isp/gpu_yuv_format.h"
#include "core/isp/raw_calibration_servo_gpu_params.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/settings/clip_enums.h"

namespace quorvex::app {

using namespace quorvex::core;

// Defined here because unique_ptr needs the full RawISPProcessorGL type, which the header only
// forward-declares.
VideoRenderStage::VideoRenderStage() = default;

VideoRenderStage::~VideoRenderStage() { isp_.reset(); }

bool VideoRenderStage::initialize(const VideoRenderSetup& setup, std::string& error) {
    // A second call destroys the earlier ISP, and its pushed and refused counters go with it.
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
    isp_->setYuvFormat(static_cast<GpuYuvFormat>(setup.yuvFormat));
    isp_->setYuvParams(setup.bitDepth, setup.msbAligned);
    isp_->setUseYuvReadback(true);
    // One read in flight: the copy of a frame overlaps the development of the next, and no
    // further frame-sized buffer is held.
    isp_->setReadbackDepth(1);
    isp_->setExportTransform(setup.sourceWidth, setup.sourceHeight, setup.outputWidth, setup.outputHeight,
                             setup.transformAspect, static_cast<emFitRule>(setup.fitRule));
    if (!isp_->initialize(setup.sourceWidth, setup.sourceHeight)) {
        error = isp_->lastError();
        return false;
    }
    // Both pointers are borrowed: the worker and the flag must outlive the stage or be dropped
    // through detachSink first.
    isp_->encoderWorker = setup.worker;
    isp_->encoderAbortFlag = setup.abort;
    isp_->encoderPushTimeoutMs = setup.pushTimeoutMs;
    return true;
}

void VideoRenderStage::setParams(const ISPParams& params) {
    if (isp_) isp_->setParams(params);
}

bool VideoRenderStage::render(const RawFrame& frame) {
    if (!isp_) return false;
    isp_->process(frame);
    // out is dropped on return. The caller gets only the result, while the pixels travel through
    // the ISP to the worker.
    RGBFrame out;
    out.bitDepth = 10;
    return isp_->readPixels(out);
}

// Without an ISP nothing can be in flight, so this counts as success, whereas render reports
// false.
bool VideoRenderStage::flush() { return isp_ ? isp_->flush() : true; }

void VideoRenderStage::detachSink() {
    if (!isp_) return;
    isp_->encoderWorker = nullptr;
    isp_->encoderAbortFlag = nullptr;
}

uint64_t VideoRenderStage::pushedFrames() const { return isp_ ? isp_->pushedFrames.load() : 0; }
uint64_t VideoRenderStage::refusedFrames() const { return isp_ ? isp_->refusedFrames.load() : 0; }

}  // namespace quorvex::app
