// The ISP's reduced developments, which develop fewer pixels than the source has.
// processReduced: a picture smaller than the source, as a linear-filtered blit of the full
// development gives it, for a fraction of the development. Such a blit reads, for each output
// pixel, the 2x2 source pixels around the point (x + 0.5) * scale - 0.5 and blends them by the
// point's fractions. The strategy develops exactly those pixels into a grid of twice the output
// size (one 2x2 block per output pixel); a small pass blends each block.
// The binned development of reduced exports: each pixel of a picture b times smaller develops
// the means of the colours over its b x b block of whole Bayer quads (every sample counts, so the
// picture is an area reduction of the frame, not a sampling of it).
#include <algorithm>

#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_object_release.h"
#include "core/gpu/gl_shader.h"
#include "core/gpu/gl_texture.h"
#include "core/isp/fragment_isp_strategy.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

// The blend of one 2x2 block of developed pixels, weighted as a linear filter weights the
// footprint of the reduced pixel's centre (the same arithmetic as the grid's pixel choice).
constexpr const char* kReduceFragmentSource = R"(#version 410 core
uniform sampler2D u_grid;
uniform vec4 u_grid_scale;  // source size / reduced size in x and y
out vec4 fragColor;
void main() {
    ivec2 d = ivec2(gl_FragCoord.xy);
    vec2 point = (vec2(d) + 0.5) * u_grid_scale.xy - 0.5;
    vec2 f = point - floor(point);
    ivec2 g = 2 * d;
    vec4 c00 = texelFetch(u_grid, g, 0);
    vec4 c10 = texelFetch(u_grid, g + ivec2(1, 0), 0);
    vec4 c01 = texelFetch(u_grid, g + ivec2(0, 1), 0);
    vec4 c11 = texelFetch(u_grid, g + ivec2(1, 1), 0);
    fragColor = mix(mix(c00, c10, f.x), mix(c01, c11, f.x), f.y);
}
)";

bool attach(unsigned& framebuffer, unsigned texture) {
    if (framebuffer == 0) QV_glGenFramebuffers(1, &framebuffer);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return !QV_glCheckFramebufferStatus ||
           QV_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

void RawISPProcessorGL::releaseSmallMosaicTargets() {
    for (int slot = 0; slot < kSmallSlots; ++slot) {
        ReleaseGLTexture(smallRawTextures_[static_cast<size_t>(slot)]);
        ReleaseGLTexture(smallTextures_[static_cast<size_t>(slot)]);
        smallWidths_[static_cast<size_t>(slot)] = 0;
        smallHeights_[static_cast<size_t>(slot)] = 0;
    }
}

unsigned RawISPProcessorGL::processSmallMosaic(const RawFrame& frame, int slot) {
    outputValid_.store(false, std::memory_order_relaxed);
    auto* strategy = dynamic_cast<FragmentISPStrategy*>(strategy_.get());
    if (!initialized_ || strategy == nullptr) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Process called before initialization");
        return 0;
    }
    const int width = static_cast<int>(frame.width);
    const int height = static_cast<int>(frame.height);
    const size_t stride = frame.stride > frame.width ? frame.stride : frame.width;
    if (slot < 0 || slot >= kSmallSlots || width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0 ||
        width > sourceWidth_ || height > sourceHeight_ || !frame.data ||
        frame.data->size() < stride * (frame.height - 1) + frame.width) {
        LogBuilder(Logger::Warning) << "RawISPProcessorGL: cannot develop a " << frame.width << "x"
                                    << frame.height << " mosaic for a " << sourceWidth_ << "x"
                                    << sourceHeight_ << " source";
        return 0;
    }
    const auto s = static_cast<size_t>(slot);
    unsigned& raw = smallRawTextures_[s];
    unsigned& output = smallTextures_[s];
    if (width != smallWidths_[s] || height != smallHeights_[s] || output == 0) {
        createGLIntegerTexture(raw, GL_R16UI, GL_UNSIGNED_SHORT, width, height);
        createGLTexture2D(output, GL_LINEAR, GL_RGBA16F, width / 2, height / 2, GL_RGBA, GL_HALF_FLOAT);
        QV_glBindTexture(GL_TEXTURE_2D, 0);
        smallWidths_[s] = width;
        smallHeights_[s] = height;
    }
    // Straight from memory: a reduced mosaic is small, and a software rasteriser would clear the
    // storage of every new unpack buffer first.
    const uint16_t* samples = tightSamples(frame.data->data(), frame.stride, width, height);
    if (samples == nullptr) return 0;
    QV_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    QV_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    QV_glBindTexture(GL_TEXTURE_2D, raw);
    QV_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED_INTEGER, GL_UNSIGNED_SHORT, samples);
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    const ISPParams params = params_;
    strategy->updateShaderParameters(params, frame.metadata);
    strategy->executeQuads(raw, output, params, width / 2, height / 2);
    return output;
}

void RawISPProcessorGL::setDevelopRegion(int x, int y, int w, int h) { developRegion_ = {x, y, w, h}; }

void RawISPProcessorGL::releaseReducedTargets() {
    ReleaseGLTexture(gridTexture_);
    ReleaseGLFramebuffer(gridFramebuffer_);
    ReleaseGLTexture(reducedTexture_);
    ReleaseGLFramebuffer(reducedFramebuffer_);
    if (reduceProgram_ != 0) QV_glDeleteProgram(reduceProgram_);
    reduceProgram_ = 0;
    reduceQuad_.release();
    reducedWidth_ = 0;
    reducedHeight_ = 0;
    ReleaseGLTexture(binnedTexture_);
    binnedWidth_ = 0;
    binnedHeight_ = 0;
}

int RawISPProcessorGL::chooseExportBinFactor() const {
    if (!useYuvReadback_ || !transformEnabled_ || sourceWidth_ < 1 || sourceHeight_ < 1) return 1;
    // The picture's size in the output: the fit rule's share of the output frame.
    const auto [sx, sy] = exportTransformScale();
    const double pictureWidth = static_cast<double>(sx) * transformWidth_;
    const double pictureHeight = static_cast<double>(sy) * transformHeight_;
    if (pictureWidth < 1.0 || pictureHeight < 1.0) return 1;
    int factor = static_cast<int>(std::min(sourceWidth_ / pictureWidth, sourceHeight_ / pictureHeight));
    // Even, so that blocks hold whole quads, and tiling the frame, so that the binned picture
    // covers it exactly.
    factor &= ~1;
    while (factor >= 2 && (sourceWidth_ % factor != 0 || sourceHeight_ % factor != 0)) factor -= 2;
    return factor >= 2 ? factor : 1;
}

bool RawISPProcessorGL::developBinned(unsigned input, const ImageMetadata& metadata) {
    auto* strategy = dynamic_cast<FragmentISPStrategy*>(strategy_.get());
    const int factor = binFactor_;
    const int width = sourceWidth_ / factor;
    const int height = sourceHeight_ / factor;
    if (strategy != nullptr && (width != binnedWidth_ || height != binnedHeight_)) {
        createGLTexture2D(binnedTexture_, GL_LINEAR, GL_RGBA16F, width, height, GL_RGBA, GL_HALF_FLOAT);
        QV_glBindTexture(GL_TEXTURE_2D, 0);
        binnedWidth_ = width;
        binnedHeight_ = height;
    }
    const ISPParams params = params_;
    if (strategy != nullptr) strategy->updateShaderParameters(params, metadata);
    if (strategy == nullptr || !strategy->executeBinned(input, binnedTexture_, params, width, height, factor)) {
        LogBuilder(Logger::Warning) << "RawISPProcessorGL: the development has no binned form; developing "
                                    << sourceWidth_ << "x" << sourceHeight_ << " in full";
        binFactor_ = 1;
        return false;
    }
    developedTexture_ = binnedTexture_;
    return true;
}

unsigned RawISPProcessorGL::processReduced(const RawFrame& frame, int width, int height) {
    auto* strategy = dynamic_cast<FragmentISPStrategy*>(strategy_.get());
    if (width < 1 || height < 1 || width > static_cast<int>(frame.width) ||
        height > static_cast<int>(frame.height) || (strategy_ && strategy == nullptr)) {
        LogBuilder(Logger::Warning) << "RawISPProcessorGL: cannot reduce a " << frame.width << "x"
                                    << frame.height << " frame to " << width << "x" << height;
        return 0;
    }
    // Nothing to reduce: the full development is the picture.
    if (width == static_cast<int>(frame.width) && height == static_cast<int>(frame.height)) {
        process(frame);
        return getOutputTexture();
    }
    const unsigned input = uploadFrame(frame, nullptr);
    if (input == 0) return 0;
    strategy = dynamic_cast<FragmentISPStrategy*>(strategy_.get());

    if (width != reducedWidth_ || height != reducedHeight_ || reduceProgram_ == 0) {
        releaseReducedTargets();
        createGLTexture2D(gridTexture_, GL_NEAREST, GL_RGBA16F, 2 * width, 2 * height, GL_RGBA,
                          GL_HALF_FLOAT);
        createGLTexture2D(reducedTexture_, GL_LINEAR, GL_RGBA16F, width, height, GL_RGBA,
                          GL_HALF_FLOAT);
        QV_glBindTexture(GL_TEXTURE_2D, 0);
        const bool complete = attach(gridFramebuffer_, gridTexture_) &&
                              attach(reducedFramebuffer_, reducedTexture_);
        QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLProgramFailure failure = GLProgramFailure::None;
        std::string log;
        reduceProgram_ = buildGLProgram(kFullscreenQuadVertexSource, kReduceFragmentSource, failure, log);
        if (!complete || reduceProgram_ == 0) {
            LogBuilder(Logger::Error) << "RawISPProcessorGL: reduced picture set-up failed: " << log;
            releaseReducedTargets();
            return 0;
        }
        reduceQuad_.createTriangles();
        reducedWidth_ = width;
        reducedHeight_ = height;
    }

    const float scale[4] = {static_cast<float>(frame.width) / static_cast<float>(width),
                            static_cast<float>(frame.height) / static_cast<float>(height), 0.0f,
                            0.0f};
    const ISPParams params = params_;
    strategy->updateShaderParameters(params, frame.metadata);
    strategy->executeReduced(input, gridTexture_, params, 2 * width, 2 * height, scale);

    QV_glBindFramebuffer(GL_FRAMEBUFFER, reducedFramebuffer_);
    QV_glViewport(0, 0, width, height);
    QV_glUseProgram(reduceProgram_);
    QV_glUniform1i(QV_glGetUniformLocation(reduceProgram_, "u_grid"), 0);
    QV_glUniform4fv(QV_glGetUniformLocation(reduceProgram_, "u_grid_scale"), 1, scale);
    QV_glActiveTexture(GL_TEXTURE0);
    QV_glBindTexture(GL_TEXTURE_2D, gridTexture_);
    reduceQuad_.bind();
    reduceQuad_.draw();
    GLFullscreenQuad::unbind();
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    QV_glUseProgram(0);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return reducedTexture_;
}

}  // namespace quorvex::core
