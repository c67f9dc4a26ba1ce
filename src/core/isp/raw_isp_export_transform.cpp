// RawISPProcessorGL: the export scaling pass and the YUV targets it feeds.
#include <cmath>
#include <string>

#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_fullscreen_quad.h"
#include "core/gpu/gl_object_release.h"
#include "core/gpu/gl_shader.h"
#include "core/gpu/gl_texture.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/isp/yuv_converter_gl.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

// Aspects closer than this count as equal, so rounding in a computed ratio neither turns the
// scaling on nor forces a rebuild.
constexpr double kAspectEpsilon = 1e-9;
constexpr size_t kTransformLogLimit = 512;

// A plain copy: the scaling comes from the size of the quad and the linear filter set on the
// input. The name v_texcoord has to match the output of the shared vertex shader, or the program
// won't link.
constexpr const char* kTransformFragmentSource = R"(#version 410 core
in vec2 v_texcoord;
uniform sampler2D u_input_rgb;
out vec4 fragColor;
void main() {
    fragColor = texture(u_input_rgb, v_texcoord);
}
)";

std::string cutLog(const std::string& log) { return log.substr(0, kTransformLogLimit); }

}  // namespace

// Scaling is on when the output size differs from the source or when the display aspect departs
// from the source's. A display aspect of 0 or less counts as not given. An output size below 1
// turns scaling off, and the stored size is then 0 x 0.
void RawISPProcessorGL::setExportTransform(int sourceWidth, int sourceHeight, int outputWidth,
                                           int outputHeight, double displayAspect,
                                           emFitRule fitRule) {
    const double sourceAspect = sourceWidth >= 1 && sourceHeight >= 1
                                    ? static_cast<double>(sourceWidth) / sourceHeight
                                    : 0.0;
    bool enabled = false;
    int width = 0;
    int height = 0;
    if (outputWidth >= 1 && outputHeight >= 1) {
        enabled = sourceWidth != outputWidth || sourceHeight != outputHeight ||
                  (displayAspect > 0.0 && sourceAspect > 0.0 &&
                   std::fabs(displayAspect - sourceAspect) > kAspectEpsilon);
        if (enabled) {
            width = outputWidth;
            height = outputHeight;
        }
    }
    // Repeating the current settings must not cost a new initialization, so callers may set them
    // again freely.
    if (enabled == transformEnabled_ && width == transformWidth_ && height == transformHeight_ &&
        fitRule == fitRule_ && std::fabs(transformAspect_ - displayAspect) <= kAspectEpsilon) {
        return;
    }
    transformEnabled_ = enabled;
    transformWidth_ = width;
    transformHeight_ = height;
    transformAspect_ = displayAspect;
    fitRule_ = fitRule;
    // The transform and YUV targets depend on the output size, so they have to be set up again.
    initialized_ = false;
}

// Builds the program and quad on first use and needs a current context. Each is checked on its
// own, so an existing program is kept when only the quad is missing. On failure
// renderExportTransform passes on the unscaled picture.
bool RawISPProcessorGL::ensureTransformResources() {
    if (transformProgram_ != 0 && transformQuad_.created()) return true;
    if (transformProgram_ == 0) {
        GLProgramFailure failure = GLProgramFailure::None;
        std::string log;
        transformProgram_ = buildGLProgram(kFullscreenQuadVertexSource, kTransformFragmentSource,
                                           failure, log);
        if (transformProgram_ == 0) {
            LogBuilder(Logger::Error) << (failure == GLProgramFailure::Link
                                              ? "RawISPProcessorGL: transform program link error: "
                                              : "RawISPProcessorGL: transform shader compile error: ")
                                      << cutLog(log);
            return false;
        }
    }
    // Four vertices, filled for each frame by renderExportTransform.
    transformQuad_.create(GLFullscreenQuad::TriangleStrip, nullptr, 16 * sizeof(float),
                          GL_STREAM_DRAW);
    return true;
}

// Half-extents of the picture in clip space, where 1 reaches the edge of the output. Below 1
// leaves bars, above 1 is cut off.
std::array<float, 2> RawISPProcessorGL::exportTransformScale() const {
    const double sourceAspect =
        sourceWidth_ >= 1 && sourceHeight_ >= 1 ? static_cast<double>(sourceWidth_) / sourceHeight_
                                                : 0.0;
    const double a = transformAspect_ > 0.0 ? transformAspect_ : sourceAspect;
    if (a <= 0.0 || transformWidth_ < 1 || transformHeight_ < 1) return {1.0f, 1.0f};
    const double o = static_cast<double>(transformWidth_) / transformHeight_;
    switch (fitRule_) {
        case emFitRule::Fit:
            // For aspect 2.0 on 1920 x 1080 (o = 1.778) the scale is {1, 0.889}: the picture is
            // 960 rows high with bars of 60 rows above and below. For aspect 4:3 it is {0.75, 1}:
            // 1440 columns with bars of 240 at each side.
            return a > o ? std::array<float, 2>{1.0f, static_cast<float>(o / a)}
                         : std::array<float, 2>{static_cast<float>(a / o), 1.0f};
        case emFitRule::Crop:
            // The reverse of the fit: aspect 2.0 on 1920 x 1080 gives {1.125, 1}, a picture 2160
            // columns wide that loses 120 at each side.
            return a > o ? std::array<float, 2>{static_cast<float>(a / o), 1.0f}
                         : std::array<float, 2>{1.0f, static_cast<float>(o / a)};
        // Other rules fill the whole output, stretching the picture if the aspects differ.
        default: return {1.0f, 1.0f};
    }
}

// Returns the texture the YUV conversion should read: the scaled one, or the developed one when
// scaling is off or its resources are lacking. It leaves framebuffer 0, program 0 and its own
// viewport set.
unsigned RawISPProcessorGL::renderExportTransform() {
    if (!transformEnabled_ || transformFramebuffer_ == 0 || transformTexture_ == 0 ||
        !ensureTransformResources()) {
        return developedTexture_;
    }
    const auto [sx, sy] = exportTransformScale();
    // Triangle strip of (x, y, u, v); v = 1 at the top keeps row j of the source at the same
    // relative height.
    const float quad[16] = {-sx, sy, 0.0f, 1.0f, -sx, -sy, 0.0f, 0.0f,
                            sx,  sy, 1.0f, 1.0f, sx,  -sy, 1.0f, 0.0f};
    transformQuad_.upload(quad, sizeof(quad), GL_STREAM_DRAW);

    QV_glBindFramebuffer(GL_FRAMEBUFFER, transformFramebuffer_);
    QV_glViewport(0, 0, transformWidth_, transformHeight_);
    // Opaque black shows wherever the quad doesn't reach, which makes the bars of a fitted
    // picture.
    QV_glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    QV_glClear(GL_COLOR_BUFFER_BIT);
    QV_glUseProgram(transformProgram_);
    QV_glUniform1i(QV_glGetUniformLocation(transformProgram_, "u_input_rgb"), 0);
    QV_glActiveTexture(GL_TEXTURE0);
    QV_glBindTexture(GL_TEXTURE_2D, developedTexture_);
    // Scaled pixels fall between source texels, so the filter has to blend them. These settings
    // belong to the texture and stay on it after this draw.
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    transformQuad_.bind();
    transformQuad_.draw();
    GLFullscreenQuad::unbind();
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    QV_glUseProgram(0);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return transformTexture_;
}

void RawISPProcessorGL::setYuvFormat(GpuYuvFormat format) {
    if (format == yuvFormat_) return;
    yuvFormat_ = format;
    initialized_ = false;
}

void RawISPProcessorGL::setUseYuvReadback(bool use) {
    if (use == useYuvReadback_) return;
    useYuvReadback_ = use;
    initialized_ = false;
}

// No new initialization is needed: the layout of the YUV textures follows from format and size
// alone, so only the converter has to learn the new values.
void RawISPProcessorGL::setYuvParams(int bitDepth, bool msbAligned) {
    if (bitDepth == yuvBitDepth_ && msbAligned == yuvMsbAligned_) return;
    yuvBitDepth_ = bitDepth;
    yuvMsbAligned_ = msbAligned;
    if (yuvConverter_) yuvConverter_->setParams(bitDepth, msbAligned);
}

void RawISPProcessorGL::createYuvTargets() {
    const int width = outputWidth();
    const int height = outputHeight();
    if (transformEnabled_) {
        createGLTexture2D(transformTexture_, GL_LINEAR, GL_RGBA16F, width, height, GL_RGBA,
                          GL_HALF_FLOAT);
    }
    const GpuYuvInfo info = getGpuYuvInfo(yuvFormat_, width, height);
    for (size_t i = 0; i < yuvTextures_.size(); ++i) {
        // Slots past the number of targets in use are freed, so a switch to fewer targets doesn't
        // hold on to their memory.
        if (i < static_cast<size_t>(yuvTargets())) {
            createGLTexture2D(yuvTextures_[i], GL_NEAREST, static_cast<GLint>(info.internalFormat),
                              info.textureWidth, info.textureHeight, info.format, info.type);
        } else {
            ReleaseGLFramebuffer(yuvFramebuffers_[i]);
            ReleaseGLTexture(yuvTextures_[i]);
        }
    }
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    yuvRingIndex_ = 0;
}

// Scaling has to come first, because it changes the framebuffer and viewport that are then set for
// the conversion.
void RawISPProcessorGL::convertToYuv() {
    const unsigned source = renderExportTransform();
    // The index moves on before use and needs at least one target. After createYuvTargets, three
    // targets are filled in the order 1, 2, 0; a single one is always slot 0.
    yuvRingIndex_ = (yuvRingIndex_ + 1) % yuvTargets();
    const GpuYuvInfo info = getGpuYuvInfo(yuvFormat_, outputWidth(), outputHeight());
    QV_glBindFramebuffer(GL_FRAMEBUFFER, yuvFramebuffers_[static_cast<size_t>(yuvRingIndex_)]);
    // The viewport follows the YUV texture's size, which the format decides, and not the
    // picture's.
    QV_glViewport(0, 0, info.textureWidth, info.textureHeight);
    yuvConverter_->convert(source);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace quorvex::core
