// RawISPProcessorGL: the export scaling pass and the YUV targets it feeds.
#include <cmath>
#include <string>

#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_shader.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/isp/yuv_converter_gl.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

constexpr double kAspectEpsilon = 1e-9;
constexpr size_t kTransformLogLimit = 512;

constexpr const char* kTransformVertexSource = R"(#version 410 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texcoord;
out vec2 v_texcoord;
void main() {
    v_texcoord = a_texcoord;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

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
    if (enabled == transformEnabled_ && width == transformWidth_ && height == transformHeight_ &&
        fitRule == fitRule_ && std::fabs(transformAspect_ - displayAspect) <= kAspectEpsilon) {
        return;
    }
    transformEnabled_ = enabled;
    transformWidth_ = width;
    transformHeight_ = height;
    transformAspect_ = displayAspect;
    fitRule_ = fitRule;
    initialized_ = false;
}

bool RawISPProcessorGL::ensureTransformResources() {
    if (transformProgram_ != 0 && transformVertexArray_ != 0 && transformVertexBuffer_ != 0) {
        return true;
    }
    if (transformProgram_ == 0) {
        std::string log;
        const unsigned vertex = compileGLShader(GL_VERTEX_SHADER, kTransformVertexSource, log);
        if (vertex == 0) {
            LogBuilder(Logger::Error) << "RawISPProcessorGL: transform shader compile error: "
                                      << cutLog(log);
            return false;
        }
        const unsigned fragment =
            compileGLShader(GL_FRAGMENT_SHADER, kTransformFragmentSource, log);
        if (fragment == 0) {
            LogBuilder(Logger::Error) << "RawISPProcessorGL: transform shader compile error: "
                                      << cutLog(log);
            QV_glDeleteShader(vertex);
            return false;
        }
        transformProgram_ = linkGLProgram(vertex, fragment, log);
        QV_glDeleteShader(vertex);
        QV_glDeleteShader(fragment);
        if (transformProgram_ == 0) {
            LogBuilder(Logger::Error) << "RawISPProcessorGL: transform program link error: "
                                      << cutLog(log);
            return false;
        }
    }
    if (transformVertexArray_ == 0) QV_glGenVertexArrays(1, &transformVertexArray_);
    if (transformVertexBuffer_ == 0) QV_glGenBuffers(1, &transformVertexBuffer_);
    QV_glBindVertexArray(transformVertexArray_);
    QV_glBindBuffer(GL_ARRAY_BUFFER, transformVertexBuffer_);
    QV_glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STREAM_DRAW);
    QV_glEnableVertexAttribArray(0);
    QV_glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    QV_glEnableVertexAttribArray(1);
    QV_glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    QV_glBindVertexArray(0);
    QV_glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

std::array<float, 2> RawISPProcessorGL::exportTransformScale() const {
    const double sourceAspect =
        sourceWidth_ >= 1 && sourceHeight_ >= 1 ? static_cast<double>(sourceWidth_) / sourceHeight_
                                                : 0.0;
    const double a = transformAspect_ > 0.0 ? transformAspect_ : sourceAspect;
    if (a <= 0.0 || transformWidth_ < 1 || transformHeight_ < 1) return {1.0f, 1.0f};
    const double o = static_cast<double>(transformWidth_) / transformHeight_;
    switch (fitRule_) {
        case emFitRule::Fit:
            return a > o ? std::array<float, 2>{1.0f, static_cast<float>(o / a)}
                         : std::array<float, 2>{static_cast<float>(a / o), 1.0f};
        case emFitRule::Crop:
            return a > o ? std::array<float, 2>{static_cast<float>(a / o), 1.0f}
                         : std::array<float, 2>{1.0f, static_cast<float>(o / a)};
        default: return {1.0f, 1.0f};
    }
}

unsigned RawISPProcessorGL::renderExportTransform() {
    if (!transformEnabled_ || transformFramebuffer_ == 0 || transformTexture_ == 0 ||
        !ensureTransformResources()) {
        return processedTexture_;
    }
    const auto [sx, sy] = exportTransformScale();
    // Triangle strip of (x, y, u, v); v = 1 at the top keeps row j of the source at the same
    // relative height.
    const float quad[16] = {-sx, sy, 0.0f, 1.0f, -sx, -sy, 0.0f, 0.0f,
                            sx,  sy, 1.0f, 1.0f, sx,  -sy, 1.0f, 0.0f};
    QV_glBindBuffer(GL_ARRAY_BUFFER, transformVertexBuffer_);
    QV_glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STREAM_DRAW);
    QV_glBindBuffer(GL_ARRAY_BUFFER, 0);

    QV_glBindFramebuffer(GL_FRAMEBUFFER, transformFramebuffer_);
    QV_glViewport(0, 0, transformWidth_, transformHeight_);
    QV_glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    QV_glClear(GL_COLOR_BUFFER_BIT);
    QV_glUseProgram(transformProgram_);
    QV_glUniform1i(QV_glGetUniformLocation(transformProgram_, "u_input_rgb"), 0);
    QV_glActiveTexture(GL_TEXTURE0);
    QV_glBindTexture(GL_TEXTURE_2D, processedTexture_);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    QV_glBindVertexArray(transformVertexArray_);
    QV_glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    QV_glBindVertexArray(0);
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
        if (transformTexture_ == 0) QV_glGenTextures(1, &transformTexture_);
        QV_glBindTexture(GL_TEXTURE_2D, transformTexture_);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        QV_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_HALF_FLOAT,
                        nullptr);
    }
    const GpuYuvInfo info = getGpuYuvInfo(yuvFormat_, width, height);
    for (unsigned& texture : yuvTextures_) {
        if (texture == 0) QV_glGenTextures(1, &texture);
        QV_glBindTexture(GL_TEXTURE_2D, texture);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        QV_glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat),
                        info.textureWidth, info.textureHeight, 0, info.format, info.type, nullptr);
    }
    QV_glBindTexture(GL_TEXTURE_2D, 0);
}

void RawISPProcessorGL::convertToYuv() {
    const unsigned source = renderExportTransform();
    yuvRingIndex_ = (yuvRingIndex_ + 1) % kYuvTargetCount;
    const GpuYuvInfo info = getGpuYuvInfo(yuvFormat_, outputWidth(), outputHeight());
    QV_glBindFramebuffer(GL_FRAMEBUFFER, yuvFramebuffers_[static_cast<size_t>(yuvRingIndex_)]);
    QV_glViewport(0, 0, info.textureWidth, info.textureHeight);
    yuvConverter_->convert(source);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace quorvex::core
