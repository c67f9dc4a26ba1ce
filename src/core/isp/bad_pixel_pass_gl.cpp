/*
 * Runs three full-screen draws over a RAW texture: the first writes residuals, the second sums
 * them along rows, and the third reads the input and both intermediates to write a corrected
 * texture. apply is the per-frame entry and calls initialize itself, which builds programs,
 * textures and framebuffers as one set for one frame size and keeps them until the size or a
 * shader text changes. Any failure while building releases the whole set, and apply then hands
 * back the input texture. GL calls need the owning context to be current.
 */
#include "core/isp/bad_pixel_pass_gl.h"

#include <algorithm>

#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_framebuffer.h"
#include "core/gpu/gl_fullscreen_quad.h"
#include "core/gpu/gl_shader.h"
#include "core/gpu/gl_texture.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

// Longest part of a driver's compile or link log that is copied into ours, in characters.
constexpr size_t kLogLimit = 2048;
// Bounds that apply puts on the requested threshold before the shader sees it.
constexpr int kMinThreshold = 20;
constexpr int kMaxThreshold = 200;

// The identity reads the same by rows and by columns, so it can be uploaded without transposing.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

BadPixelPassGL::~BadPixelPassGL() {
    // Without a current context the names die with their context; calling GL would crash.
    if (hasCurrentGLContext()) releaseResources();
}

void BadPixelPassGL::setVertexShaderSource(std::string source) {
    // Setting the same text again costs only a comparison and keeps the built programs.
    if (source == vertexSource_) return;
    vertexSource_ = std::move(source);
    if (hasCurrentGLContext()) releaseResources();
}

void BadPixelPassGL::setOptimizedShaderSources(std::string residual, std::string horizontalSum,
                                               std::string correct) {
    // The three texts are compared as a set: a change in one of them discards all the programs,
    // textures and framebuffers.
    if (residual == residualSource_ && horizontalSum == horizontalSumSource_ &&
        correct == correctSource_) {
        return;
    }
    residualSource_ = std::move(residual);
    horizontalSumSource_ = std::move(horizontalSum);
    correctSource_ = std::move(correct);
    if (hasCurrentGLContext()) releaseResources();
}

// Needs a current context. Names are zeroed after deletion, so a second call does nothing harmful,
// and the zeroed correctProgram_ and outputTexture_ make the next initialize build everything
// again.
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
    quad_.release();
    width_ = 0;
    height_ = 0;
}

// Returns 0 on failure, after logging whether compiling or linking went wrong; initialize checks
// for it.
unsigned BadPixelPassGL::buildProgram(const std::string& fragmentSource) {
    if (vertexSource_.empty() || fragmentSource.empty()) {
        Logger::log(Logger::Error, "BadPixelPassGL: shader sources are missing");
        return 0;
    }
    GLProgramFailure failure = GLProgramFailure::None;
    std::string log;
    const unsigned program = buildGLProgram(vertexSource_, fragmentSource, failure, log);
    if (program == 0) {
        LogBuilder(Logger::Error) << (failure == GLProgramFailure::Link
                                          ? "BadPixelPassGL: program link failed: "
                                          : "BadPixelPassGL: shader compile failed: ")
                                  << log.substr(0, kLogLimit);
    }
    return program;
}

bool BadPixelPassGL::initialize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // apply comes through here for each frame it corrects, so the unchanged case must return
    // before any GL work. A new size rebuilds the programs too, not just the textures.
    if (correctProgram_ != 0 && outputTexture_ != 0 && width == width_ && height == height_) {
        return true;
    }
    releaseResources();
    residualProgram_ = buildProgram(residualSource_);
    horizontalSumProgram_ = buildProgram(horizontalSumSource_);
    correctProgram_ = buildProgram(correctSource_);
    // All or nothing: a partly built set is released, so that later calls cannot mistake it for a
    // usable one.
    if (residualProgram_ == 0 || horizontalSumProgram_ == 0 || correctProgram_ == 0) {
        releaseResources();
        return false;
    }

    quad_.createTriangles();

    // Residuals can be negative and need a signed format. Sums of absolute values cannot, so they
    // are unsigned, and the output holds 16-bit unsigned samples like the RAW data.
    createGLIntegerTexture(residualTexture_, GL_R32I, GL_INT, width, height);
    createGLIntegerTexture(horizontalSumTexture_, GL_R32UI, GL_UNSIGNED_INT, width, height);
    createGLIntegerTexture(outputTexture_, GL_R16UI, GL_UNSIGNED_SHORT, width, height);
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    GLint previousFramebuffer = 0;
    QV_glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    // The single & is deliberate in effect: unlike &&, it evaluates all three calls, so each
    // framebuffer is created even when another is incomplete.
    const bool complete = createGLColorFramebuffer(outputFramebuffer_, outputTexture_) &
                          createGLColorFramebuffer(residualFramebuffer_, residualTexture_) &
                          createGLColorFramebuffer(horizontalSumFramebuffer_, horizontalSumTexture_);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    if (!complete) {
        Logger::log(Logger::Error, "BadPixelPassGL: integer framebuffer is incomplete");
        releaseResources();
        return false;
    }

    // glUniform calls act on the program in use, so the programs are made current in turn below
    // and the caller's is put back at the end.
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
    // Sampler units are stored in the program object, so setting them once is enough. The numbers
    // must match the units apply binds: 0 for the RAW or single input, 1 for the residual, 2 for
    // the row sums.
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
        // The location is -1 when a vertex shader has no such uniform, and then there is nothing
        // to set.
        if (transform >= 0) QV_glUniformMatrix4fv(transform, 1, GL_FALSE, kIdentity);
    }
    QV_glUseProgram(static_cast<GLuint>(previousProgram));

    // Recorded only after everything succeeded; until then they stay 0 from releaseResources,
    // which no valid size equals.
    width_ = width;
    height_ = height;
    Logger::log(Logger::Info, "BadPixelPassGL: using optimized 3-pass pipeline");
    return true;
}

unsigned BadPixelPassGL::apply(unsigned inputTexture, int width, int height,
                               const ImageMetadata& metadata,
                               const BadPixelCorrectionParams& params) {
    // With neither hot nor dead detection wanted the pass would change nothing, so the draws are
    // skipped and no GL resources are built.
    if (!params.enabled || inputTexture == 0 || !(params.detectHot || params.detectDead)) {
        return inputTexture;
    }
    if (!initialize(width, height)) return inputTexture;

    // The caller's framebuffer, program, vertex array, active unit and viewport are saved here and
    // put back at the end. Scissor test, blending and dithering are switched off and stay off.
    GLint framebuffer = 0, program = 0, vertexArray = 0, activeUnit = 0;
    GLint viewport[4] = {};
    QV_glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    QV_glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    QV_glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    QV_glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    QV_glGetIntegerv(GL_VIEWPORT, viewport);

    // The viewport must span the whole texture so that each fragment lands on one sample; a
    // leftover scissor box would leave stale samples outside it.
    QV_glViewport(0, 0, width, height);
    QV_glDisable(GL_SCISSOR_TEST);
    QV_glDisable(GL_BLEND);
    QV_glDisable(GL_DITHER);
    quad_.bind();

    // First pass: the input on unit 0 gives the residuals.
    QV_glBindFramebuffer(GL_FRAMEBUFFER, residualFramebuffer_);
    QV_glUseProgram(residualProgram_);
    QV_glActiveTexture(GL_TEXTURE0);
    QV_glBindTexture(GL_TEXTURE_2D, inputTexture);
    quad_.draw();

    // Second pass: unit 0 is still active, so the residual texture takes the input's place there.
    // It may be read now because it is no longer the render target.
    QV_glBindFramebuffer(GL_FRAMEBUFFER, horizontalSumFramebuffer_);
    QV_glUseProgram(horizontalSumProgram_);
    QV_glBindTexture(GL_TEXTURE_2D, residualTexture_);
    quad_.draw();

    // Third pass: the decision needs the untouched input together with both intermediate results.
    QV_glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer_);
    QV_glUseProgram(correctProgram_);
    // A threshold of 5 is sent as 20, one of 500 as 200, and one of 80 as it is.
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
    quad_.draw();

    // Empties the units used, so that a later draw does not sample this pass's textures by
    // accident. The loop moves the active unit, which is why that is restored after it.
    for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
        QV_glActiveTexture(unit);
        QV_glBindTexture(GL_TEXTURE_2D, 0);
    }
    QV_glActiveTexture(static_cast<GLenum>(activeUnit));
    QV_glBindVertexArray(static_cast<GLuint>(vertexArray));
    QV_glUseProgram(static_cast<GLuint>(program));
    QV_glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    QV_glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // The texture stays owned by this object; the next apply that runs overwrites it, and a
    // rebuild deletes it.
    return outputTexture_;
}

}  // namespace quorvex::core
