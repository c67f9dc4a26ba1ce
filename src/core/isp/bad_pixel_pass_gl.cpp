#include "core/isp/bad_pixel_pass_gl.h"

#include <algorithm>

#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_shader.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

constexpr size_t kLogLimit = 2048;
constexpr int kMinThreshold = 20;
constexpr int kMaxThreshold = 200;

// Two triangles covering the viewport: (x, y, u, v).
constexpr float kQuadVertices[24] = {
    -1.0f, 1.0f,  0.0f, 0.0f,  //
    -1.0f, -1.0f, 0.0f, 1.0f,  //
    1.0f,  -1.0f, 1.0f, 1.0f,  //
    -1.0f, 1.0f,  0.0f, 0.0f,  //
    1.0f,  -1.0f, 1.0f, 1.0f,  //
    1.0f,  1.0f,  1.0f, 0.0f,  //
};

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void makeIntegerTexture(unsigned& texture, GLint internalFormat, GLenum type, int width,
                        int height) {
    QV_glGenTextures(1, &texture);
    QV_glBindTexture(GL_TEXTURE_2D, texture);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    QV_glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RED_INTEGER, type,
                    nullptr);
}

bool makeFramebuffer(unsigned& framebuffer, unsigned texture) {
    QV_glGenFramebuffers(1, &framebuffer);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    if (QV_glDrawBuffers) QV_glDrawBuffers(1, &drawBuffer);
    return !QV_glCheckFramebufferStatus ||
           QV_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

BadPixelPassGL::~BadPixelPassGL() {
    // Without a current context the names die with their context; calling GL would crash.
    if (hasCurrentGLContext()) releaseResources();
}

void BadPixelPassGL::setVertexShaderSource(std::string source) {
    if (source == vertexSource_) return;
    vertexSource_ = std::move(source);
    if (hasCurrentGLContext()) releaseResources();
}

void BadPixelPassGL::setOptimizedShaderSources(std::string residual, std::string horizontalSum,
                                               std::string correct) {
    if (residual == residualSource_ && horizontalSum == horizontalSumSource_ &&
        correct == correctSource_) {
        return;
    }
    residualSource_ = std::move(residual);
    horizontalSumSource_ = std::move(horizontalSum);
    correctSource_ = std::move(correct);
    if (hasCurrentGLContext()) releaseResources();
}

void BadPixelPassGL::releaseResources() {
    for (unsigned* program : {&residualProgram_, &horizontalSumProgram_, &correctProgram_}) {
        if (*program != 0) QV_glDeleteProgram(*program);
        *program = 0;
    }
    for (unsigned* texture : {&residualTexture_, &horizontalSumTexture_, &outputTexture_}) {
        if (*texture != 0) QV_glDeleteTextures(1, texture);
        *texture = 0;
    }
    for (unsigned* framebuffer :
         {&residualFramebuffer_, &horizontalSumFramebuffer_, &outputFramebuffer_}) {
        if (*framebuffer != 0) QV_glDeleteFramebuffers(1, framebuffer);
        *framebuffer = 0;
    }
    if (quadVertexArray_ != 0) QV_glDeleteVertexArrays(1, &quadVertexArray_);
    quadVertexArray_ = 0;
    if (quadBuffer_ != 0) QV_glDeleteBuffers(1, &quadBuffer_);
    quadBuffer_ = 0;
    width_ = 0;
    height_ = 0;
}

unsigned BadPixelPassGL::buildProgram(const std::string& fragmentSource) {
    if (vertexSource_.empty() || fragmentSource.empty()) {
        Logger::log(Logger::Error, "BadPixelPassGL: shader sources are missing");
        return 0;
    }
    std::string log;
    const unsigned vertex = compileGLShader(GL_VERTEX_SHADER, vertexSource_, log);
    if (vertex == 0) {
        LogBuilder(Logger::Error) << "BadPixelPassGL: shader compile failed: "
                                  << log.substr(0, kLogLimit);
        return 0;
    }
    const unsigned fragment = compileGLShader(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (fragment == 0) {
        LogBuilder(Logger::Error) << "BadPixelPassGL: shader compile failed: "
                                  << log.substr(0, kLogLimit);
        QV_glDeleteShader(vertex);
        return 0;
    }
    const unsigned program = linkGLProgram(vertex, fragment, log);
    QV_glDeleteShader(vertex);
    QV_glDeleteShader(fragment);
    if (program == 0) {
        LogBuilder(Logger::Error) << "BadPixelPassGL: program link failed: "
                                  << log.substr(0, kLogLimit);
    }
    return program;
}

bool BadPixelPassGL::initialize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (correctProgram_ != 0 && outputTexture_ != 0 && width == width_ && height == height_) {
        return true;
    }
    releaseResources();
    residualProgram_ = buildProgram(residualSource_);
    horizontalSumProgram_ = buildProgram(horizontalSumSource_);
    correctProgram_ = buildProgram(correctSource_);
    if (residualProgram_ == 0 || horizontalSumProgram_ == 0 || correctProgram_ == 0) {
        releaseResources();
        return false;
    }

    QV_glGenVertexArrays(1, &quadVertexArray_);
    QV_glGenBuffers(1, &quadBuffer_);
    QV_glBindVertexArray(quadVertexArray_);
    QV_glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    QV_glBufferData(GL_ARRAY_BUFFER, sizeof(kQuadVertices), kQuadVertices, GL_STATIC_DRAW);
    QV_glEnableVertexAttribArray(0);
    QV_glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    QV_glEnableVertexAttribArray(1);
    QV_glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    QV_glBindVertexArray(0);
    QV_glBindBuffer(GL_ARRAY_BUFFER, 0);

    makeIntegerTexture(residualTexture_, GL_R32I, GL_INT, width, height);
    makeIntegerTexture(horizontalSumTexture_, GL_R32UI, GL_UNSIGNED_INT, width, height);
    makeIntegerTexture(outputTexture_, GL_R16UI, GL_UNSIGNED_SHORT, width, height);
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    GLint previousFramebuffer = 0;
    QV_glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    const bool complete = makeFramebuffer(outputFramebuffer_, outputTexture_) &
                          makeFramebuffer(residualFramebuffer_, residualTexture_) &
                          makeFramebuffer(horizontalSumFramebuffer_, horizontalSumTexture_);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    if (!complete) {
        Logger::log(Logger::Error, "BadPixelPassGL: integer framebuffer is incomplete");
        releaseResources();
        return false;
    }

    GLint previousProgram = 0;
    QV_glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    residualRawLocation_ = QV_glGetUniformLocation(residualProgram_, "u_raw_image");
    horizontalSumResidualLocation_ = QV_glGetUniformLocation(horizontalSumProgram_, "u_residual_image");
    correctRawLocation_ = QV_glGetUniformLocation(correctProgram_, "u_raw_image");
    correctResidualLocation_ = QV_glGetUniformLocation(correctProgram_, "u_residual_image");
    correctHorizontalSumLocation_ = QV_glGetUniformLocation(correctProgram_, "u_horizontal_sum_image");
    thresholdLocation_ = QV_glGetUniformLocation(correctProgram_, "u_threshold");
    detectHotLocation_ = QV_glGetUniformLocation(correctProgram_, "u_detect_hot");
    detectDeadLocation_ = QV_glGetUniformLocation(correctProgram_, "u_detect_dead");
    QV_glUseProgram(residualProgram_);
    QV_glUniform1i(residualRawLocation_, 0);
    QV_glUseProgram(horizontalSumProgram_);
    QV_glUniform1i(horizontalSumResidualLocation_, 0);
    QV_glUseProgram(correctProgram_);
    QV_glUniform1i(correctRawLocation_, 0);
    QV_glUniform1i(correctResidualLocation_, 1);
    QV_glUniform1i(correctHorizontalSumLocation_, 2);
    for (unsigned program : {residualProgram_, horizontalSumProgram_, correctProgram_}) {
        QV_glUseProgram(program);
        const int transform = QV_glGetUniformLocation(program, "u_transform");
        if (transform >= 0) QV_glUniformMatrix4fv(transform, 1, GL_FALSE, kIdentity);
    }
    QV_glUseProgram(static_cast<GLuint>(previousProgram));

    width_ = width;
    height_ = height;
    Logger::log(Logger::Info, "BadPixelPassGL: using optimized 3-pass pipeline");
    return true;
}

unsigned BadPixelPassGL::apply(unsigned inputTexture, int width, int height,
                               const ImageMetadata& metadata,
                               const BadPixelCorrectionParams& params) {
    if (!params.enabled || inputTexture == 0 || !(params.detectHot || params.detectDead)) {
        return inputTexture;
    }
    if (!initialize(width, height)) return inputTexture;

    GLint framebuffer = 0, program = 0, vertexArray = 0, activeUnit = 0;
    GLint viewport[4] = {};
    QV_glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    QV_glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    QV_glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    QV_glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    QV_glGetIntegerv(GL_VIEWPORT, viewport);

    QV_glViewport(0, 0, width, height);
    QV_glDisable(GL_SCISSOR_TEST);
    QV_glDisable(GL_BLEND);
    QV_glDisable(GL_DITHER);
    QV_glBindVertexArray(quadVertexArray_);

    QV_glBindFramebuffer(GL_FRAMEBUFFER, residualFramebuffer_);
    QV_glUseProgram(residualProgram_);
    QV_glActiveTexture(GL_TEXTURE0);
    QV_glBindTexture(GL_TEXTURE_2D, inputTexture);
    QV_glDrawArrays(GL_TRIANGLES, 0, 6);

    QV_glBindFramebuffer(GL_FRAMEBUFFER, horizontalSumFramebuffer_);
    QV_glUseProgram(horizontalSumProgram_);
    QV_glBindTexture(GL_TEXTURE_2D, residualTexture_);
    QV_glDrawArrays(GL_TRIANGLES, 0, 6);

    QV_glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer_);
    QV_glUseProgram(correctProgram_);
    QV_glUniform1i(thresholdLocation_,
                   std::clamp(static_cast<int>(params.threshold), kMinThreshold, kMaxThreshold));
    QV_glUniform1i(detectHotLocation_, params.detectHot ? 1 : 0);
    QV_glUniform1i(detectDeadLocation_, params.detectDead ? 1 : 0);
    QV_glActiveTexture(GL_TEXTURE0);
    QV_glBindTexture(GL_TEXTURE_2D, inputTexture);
    QV_glActiveTexture(GL_TEXTURE1);
    QV_glBindTexture(GL_TEXTURE_2D, residualTexture_);
    QV_glActiveTexture(GL_TEXTURE2);
    QV_glBindTexture(GL_TEXTURE_2D, horizontalSumTexture_);
    QV_glDrawArrays(GL_TRIANGLES, 0, 6);

    for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
        QV_glActiveTexture(unit);
        QV_glBindTexture(GL_TEXTURE_2D, 0);
    }
    QV_glActiveTexture(static_cast<GLenum>(activeUnit));
    QV_glBindVertexArray(static_cast<GLuint>(vertexArray));
    QV_glUseProgram(static_cast<GLuint>(program));
    QV_glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    QV_glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return outputTexture_;
}

}  // namespace quorvex::core
