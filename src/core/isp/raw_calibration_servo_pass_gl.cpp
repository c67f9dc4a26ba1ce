/*
 * Corrects one RAW frame on the GPU by drawing a full-screen quad into an integer texture of the
 * frame's size. apply checks the frame's sidecar, saves the GL state, has initialize build what is
 * lacking, uploads the correction data, draws and restores the state. The program, textures and
 * framebuffer stay for later frames until the size or the shader text changes, and the FPN table
 * is uploaded again only when its key changes. When a step fails, apply hands back the caller's
 * own texture, so the chain can go on with uncorrected samples. readOutput depends on the success
 * flag that apply leaves behind.
 */
#include "core/isp/raw_calibration_servo_pass_gl.h"

#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_framebuffer.h"
#include "core/gpu/gl_fullscreen_quad.h"
#include "core/gpu/gl_shader.h"
#include "core/gpu/gl_texture.h"
#include "core/raw/dither_table.h"
#include "core/raw/servo_correction_status.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

// Longest part of a compile or link log that is written out, in characters; a shorter log is
// written whole.
constexpr size_t kLogLimit = 2048;
constexpr int kFpnRows = FpnCoefficientTable::kRowCount;

// An identity matrix is its own transpose, so the column order GL expects makes no difference
// here.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Rows are taken as tightly packed, as the vectors hold them, whatever alignment earlier code left
// set: with an alignment of 8, a row of 5 floats (20 bytes) would be read as 24. Nearest filtering
// is required for the integer format, since an integer texture with linear filtering is incomplete
// and can't be sampled.
void makeTexture(unsigned& texture, GLint internalFormat, GLenum format, GLenum type, int width,
                 int height, const void* data) {
    QV_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    createGLTexture2D(texture, GL_NEAREST, internalFormat, width, height, format, type, data);
}

// Everything apply changes, put back when it returns.
struct SavedGLState {
    GLboolean scissor = GL_FALSE, blend = GL_FALSE, dither = GL_FALSE;
    // Draw and read framebuffers are kept apart because a caller may have two different ones
    // bound, and binding GL_FRAMEBUFFER replaces both.
    GLint drawFramebuffer = 0, readFramebuffer = 0, program = 0, vertexArray = 0, arrayBuffer = 0;
    GLint activeUnit = GL_TEXTURE0;
    GLint viewport[4] = {};
    GLint units[4] = {};
    // The 2D binding of the unit that was active on entry, which may lie outside the four units in
    // the array above.
    GLint activeBinding = 0;

    void save() {
        scissor = QV_glIsEnabled(GL_SCISSOR_TEST);
        blend = QV_glIsEnabled(GL_BLEND);
        dither = QV_glIsEnabled(GL_DITHER);
        QV_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        QV_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        QV_glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        QV_glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        QV_glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        QV_glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
        QV_glGetIntegerv(GL_VIEWPORT, viewport);
        // Must be read before the loop below switches units, since the query answers for the
        // active unit.
        QV_glGetIntegerv(GL_TEXTURE_BINDING_2D, &activeBinding);
        for (int i = 0; i < 4; ++i) {
            QV_glActiveTexture(GL_TEXTURE0 + i);
            QV_glGetIntegerv(GL_TEXTURE_BINDING_2D, &units[i]);
        }
        // The loop leaves unit 3 active, so the caller's unit is selected again and saving has no
        // lasting effect.
        QV_glActiveTexture(static_cast<GLenum>(activeUnit));
    }

    // The four units come first and the caller's active unit last, so that the unit selected at
    // the end is the one the caller had. If that unit is one of the four, its binding is simply
    // set twice to the same texture.
    void restore() const {
        for (int i = 0; i < 4; ++i) {
            QV_glActiveTexture(GL_TEXTURE0 + i);
            QV_glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(units[i]));
        }
        QV_glActiveTexture(static_cast<GLenum>(activeUnit));
        QV_glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(activeBinding));
        QV_glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        QV_glBindVertexArray(static_cast<GLuint>(vertexArray));
        QV_glUseProgram(static_cast<GLuint>(program));
        QV_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        QV_glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
        QV_glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        auto setEnabled = [](GLenum cap, GLboolean on) {
            if (on) QV_glEnable(cap);
            else QV_glDisable(cap);
        };
        setEnabled(GL_SCISSOR_TEST, scissor);
        setEnabled(GL_BLEND, blend);
        setEnabled(GL_DITHER, dither);
    }
};

// Tells whether the sidecar holds the data its own flags call for. With FPN on, the coefficients
// alone decide and the servo rows may be absent; apply then checks hasRows before using them. With
// FPN off, the status must be ready and both row lists must have exactly rowCount entries, at
// least one.
bool usableSidecar(const ServoFrameCorrection* sidecar) {
    if (sidecar == nullptr) return false;
    if (sidecar->fpnEnabled) return sidecar->hasFpnCoefficients();
    const auto rows = static_cast<size_t>(sidecar->rowCount);
    return sidecar->status == ServoCorrectionReady && sidecar->rowCount >= 1 &&
           sidecar->rowsG1G2.size() == rows && sidecar->rowsRB.size() == rows;
}

}  // namespace

RawCalibrationServoPassGL::~RawCalibrationServoPassGL() {
    // Without a current context the names die with their context; calling GL would crash.
    if (hasCurrentGLContext()) releaseResources();
}

void RawCalibrationServoPassGL::setShaderSources(std::string vertexSource,
                                                 std::string fragmentSource) {
    // Setting the same text again keeps the built program and textures, so the call is cheap to
    // repeat.
    if (vertexSource == vertexSource_ && fragmentSource == fragmentSource_) return;
    vertexSource_ = std::move(vertexSource);
    fragmentSource_ = std::move(fragmentSource);
    if (hasCurrentGLContext()) releaseResources();
}

// Needs a current context. Each name is zeroed after its deletion, so a second call finds nothing
// to delete.
void RawCalibrationServoPassGL::releaseResources() {
    if (program_ != 0) QV_glDeleteProgram(program_);
    program_ = 0;
    for (unsigned* texture : {&outputTexture_, &rowsTexture_, &fpnTexture_, &ditherTexture_}) {
        if (*texture != 0) QV_glDeleteTextures(1, texture);
        *texture = 0;
    }
    if (framebuffer_ != 0) QV_glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    quad_.release();
    locations_ = Locations{};
    width_ = 0;
    height_ = 0;
    // A new FPN texture starts without data, so the key must be forgotten or apply would skip the
    // upload and draw with undefined coefficients.
    uploadedFpnKey_.reset();
    // The output texture is gone, so readOutput must refuse until the next successful apply.
    lastApplySucceeded_ = false;
}

bool RawCalibrationServoPassGL::isReady(int width, int height) const {
    return program_ != 0 && outputTexture_ != 0 && framebuffer_ != 0 && width == width_ &&
           height == height_;
}

// Returns at once when everything exists at this size; otherwise it drops all resources, the
// program included, and builds them anew. A texture name that apply returned earlier is therefore
// no longer valid after a change of size.
bool RawCalibrationServoPassGL::initialize(int width, int height) {
    if (width < 1 || height < 1) return false;
    if (program_ != 0 && outputTexture_ != 0 && width == width_ && height == height_) return true;
    releaseResources();
    if (vertexSource_.empty() || fragmentSource_.empty()) return false;

    GLProgramFailure failure = GLProgramFailure::None;
    std::string log;
    program_ = buildGLProgram(vertexSource_, fragmentSource_, failure, log);
    if (program_ == 0) {
        LogBuilder(Logger::Error) << (failure == GLProgramFailure::Link
                                          ? "RawCalibrationServoPassGL: program link failed: "
                                          : "RawCalibrationServoPassGL: shader compile failed: ")
                                  << log.substr(0, kLogLimit);
        return false;
    }

    quad_.createTriangles();

    // Odd sizes round down and a size of 1 still gets one cell, since a texture needs at least one
    // texel. A 4096 x 2160 frame gives 2048 column pairs and 1080 cell rows, so 2,211,840 dither
    // values.
    const int columnPairs = width / 2 > 0 ? width / 2 : 1;
    const int cellRows = height / 2 > 0 ? height / 2 : 1;
    makeTexture(outputTexture_, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, width, height, nullptr);
    makeTexture(rowsTexture_, GL_RG32F, GL_RG, GL_FLOAT, columnPairs, 1, nullptr);
    // One texel per column and coefficient row, at full width, unlike the servo rows, which have
    // one texel per column pair.
    makeTexture(fpnTexture_, GL_R32F, GL_RED, GL_FLOAT, width, kFpnRows, nullptr);
    // The shared dither, one value per 2x2 cell, as the CPU correction reads it.
    const std::shared_ptr<const std::vector<float>> dither = get_dither(columnPairs * cellRows);
    makeTexture(ditherTexture_, GL_R32F, GL_RED, GL_FLOAT, columnPairs, cellRows, dither->data());
    QV_glBindTexture(GL_TEXTURE_2D, 0);

    // Attaching the output texture changes the framebuffer binding, so the earlier one is put
    // back. This sets the draw and read targets alike; apply restores a differing read target from
    // its own saved state.
    GLint previousFramebuffer = 0;
    QV_glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    const bool complete = createGLColorFramebuffer(framebuffer_, outputTexture_);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    if (!complete) {
        Logger::log(Logger::Error, "RawCalibrationServoPassGL: integer framebuffer is incomplete");
        releaseResources();
        return false;
    }

    // A name the linked program doesn't use gives location -1, which the glUniform calls ignore
    // without an error.
    auto at = [this](const char* name) { return QV_glGetUniformLocation(program_, name); };
    locations_.rawImage = at("u_raw_image");
    locations_.correctionRows = at("u_correction_rows");
    locations_.fpnCoefficients = at("u_fpn_coefficients");
    locations_.fpnMu = at("u_fpn_mu");
    locations_.fpnEnabled = at("u_fpn_enabled");
    locations_.dither = at("u_dither");
    locations_.whiteLevel = at("u_white_level");
    locations_.saturationProtect = at("u_saturation_protect");
    locations_.servoEnabled = at("u_servo_enabled");
    locations_.firstCorrectedChannelRow = at("u_first_corrected_channel_row");
    GLint previousProgram = 0;
    QV_glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    QV_glUseProgram(program_);
    // The samplers' unit numbers are set once, as they stay with the program. They must match the
    // order of the textures array in apply: raw 0, rows 1, FPN 2, dither 3.
    QV_glUniform1i(locations_.rawImage, 0);
    QV_glUniform1i(locations_.correctionRows, 1);
    QV_glUniform1i(locations_.fpnCoefficients, 2);
    QV_glUniform1i(locations_.dither, 3);
    const int transform = at("u_transform");
    if (transform >= 0) QV_glUniformMatrix4fv(transform, 1, GL_FALSE, kIdentity);
    QV_glUseProgram(static_cast<GLuint>(previousProgram));

    // The size is recorded last, so isReady can't report a half-built pass as usable.
    width_ = width;
    height_ = height;
    return true;
}

// The returned texture belongs to this object, and the next successful draw overwrites it. Callers
// must not delete it.
unsigned RawCalibrationServoPassGL::apply(
    unsigned rawTexture, int width, int height, const RawCalibrationServoGpuParams& params,
    const std::shared_ptr<const ServoFrameCorrection>& sidecar) {
    // Leaving here keeps the success flag, so readOutput can still serve the frame corrected
    // before.
    if (!params.runs() || rawTexture == 0) return rawTexture;
    lastApplySucceeded_ = false;
    // A sidecar must fit this frame exactly, with one servo entry per column pair: a width of 4096
    // needs a rowCount of 2048. This also keeps the later uploads within the textures. A null
    // sidecar passes here and is turned away by usableSidecar.
    if (sidecar && (sidecar->width != width || sidecar->height != height ||
                    sidecar->rowCount != width / 2 ||
                    sidecar->status == ServoCorrectionNotApplicable ||
                    sidecar->status == ServoCorrectionFailed)) {
        Logger::log(Logger::Warning,
                    "RawCalibrationServoPassGL: reject mismatched correction sidecar");
        return rawTexture;
    }

    // Saved before initialize, which itself changes texture bindings. Every return from here on
    // must restore.
    SavedGLState saved;
    saved.save();
    if (!initialize(width, height)) {
        saved.restore();
        return rawTexture;
    }
    if (!usableSidecar(sidecar.get())) {
        Logger::log(Logger::Warning,
                    "RawCalibrationServoPassGL: reject incomplete correction sidecar");
        saved.restore();
        return rawTexture;
    }
    const ServoFrameCorrection& correction = *sidecar;

    const bool rowsInUse = correction.servoEnabled && correction.hasRows();
    if (rowsInUse) {
        // The two values of each entry are interleaved for the two-channel texture: entry i goes
        // to floats 2i (G1G2, red) and 2i + 1 (RB, green), so entry 3 fills floats 6 and 7.
        std::vector<float> rows(static_cast<size_t>(correction.rowCount) * 2);
        for (int i = 0; i < correction.rowCount; ++i) {
            rows[2 * static_cast<size_t>(i)] = static_cast<float>(correction.rowsG1G2[static_cast<size_t>(i)]);
            rows[2 * static_cast<size_t>(i) + 1] = static_cast<float>(correction.rowsRB[static_cast<size_t>(i)]);
        }
        QV_glBindTexture(GL_TEXTURE_2D, rowsTexture_);
        QV_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        QV_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, correction.rowCount, 1, GL_RG, GL_FLOAT,
                           rows.data());
    }
    // An empty key differs from any frame's key, so the first frame after a build always uploads.
    // Later frames with the same key reuse the table already in the texture.
    if (correction.fpnEnabled && uploadedFpnKey_ != correction.fpnKey) {
        std::vector<float> table(static_cast<size_t>(width) * kFpnRows);
        for (int row = 0; row < kFpnRows; ++row) {
            const std::vector<double>& values = correction.fpnCoefficients->rows[static_cast<size_t>(row)];
            for (int x = 0; x < width; ++x) {
                // Row after row, each width values long: with a width of 4096, column 10 of row 2
                // lands at 2 * 4096 + 10 = 8202.
                table[static_cast<size_t>(row) * width + x] = static_cast<float>(values[static_cast<size_t>(x)]);
            }
        }
        QV_glBindTexture(GL_TEXTURE_2D, fpnTexture_);
        QV_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        QV_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, kFpnRows, GL_RED, GL_FLOAT, table.data());
        uploadedFpnKey_ = correction.fpnKey;
    }

    QV_glViewport(0, 0, width, height);
    // An enabled scissor test would leave part of the output texture unwritten.
    QV_glDisable(GL_SCISSOR_TEST);
    QV_glDisable(GL_BLEND);
    QV_glDisable(GL_DITHER);
    QV_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    quad_.bind();
    QV_glUseProgram(program_);
    QV_glUniform1i(locations_.servoEnabled, rowsInUse ? 1 : 0);
    QV_glUniform1f(locations_.whiteLevel, static_cast<float>(correction.whiteLevel));
    QV_glUniform1f(locations_.saturationProtect, static_cast<float>(correction.saturationProtect));
    QV_glUniform1i(locations_.fpnEnabled, correction.fpnEnabled ? 1 : 0);
    const float mu[4] = {static_cast<float>(correction.fpnMu[0]), static_cast<float>(correction.fpnMu[1]),
                         static_cast<float>(correction.fpnMu[2]), static_cast<float>(correction.fpnMu[3])};
    QV_glUniform4fv(locations_.fpnMu, 1, mu);
    QV_glUniform4iv(locations_.firstCorrectedChannelRow, 1, correction.firstCorrectedChannelRow);
    const unsigned textures[4] = {rawTexture, rowsTexture_, fpnTexture_, ditherTexture_};
    for (int i = 0; i < 4; ++i) {
        QV_glActiveTexture(GL_TEXTURE0 + i);
        QV_glBindTexture(GL_TEXTURE_2D, textures[i]);
    }
    // Errors left by earlier calls must not be taken for this draw's.
    for (int i = 0; i < 16 && QV_glGetError() != GL_NO_ERROR; ++i) {
    }
    quad_.draw();
    const GLenum error = QV_glGetError();
    lastApplySucceeded_ = error == GL_NO_ERROR;
    if (!lastApplySucceeded_) {
        LogBuilder(Logger::Error) << "RawCalibrationServoPassGL: candidate draw failed";
    }
    saved.restore();
    return lastApplySucceeded_ ? outputTexture_ : rawTexture;
}

bool RawCalibrationServoPassGL::readOutput(std::vector<uint16_t>& out) const {
    if (!lastApplySucceeded_ || program_ == 0 || outputTexture_ == 0 || framebuffer_ == 0) {
        return false;
    }
    GLint readFramebuffer = 0, readBuffer = 0, packAlignment = 4, packBuffer = 0;
    QV_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    QV_glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    QV_glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    QV_glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    out.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
    // and leave the vector unfilled.
    QV_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    QV_glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // The read buffer is state of the bound framebuffer, so it is chosen after binding this one
    // and put back only after the caller's framebuffer is bound again.
    QV_glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows must be written without padding. At a width of 5 a row has 10 bytes; the default
    // alignment of 4 would space rows 12 bytes apart and write past the vector's end.
    QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    QV_glReadPixels(0, 0, width_, height_, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out.data());
    const GLenum error = QV_glGetError();
    QV_glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    QV_glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    QV_glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    QV_glReadBuffer(static_cast<GLenum>(readBuffer));
    if (error != GL_NO_ERROR) {
        out.clear();
        LogBuilder(Logger::Error) << "RawCalibrationServoPassGL: validation readback failed glError="
                                  << error;
        return false;
    }
    return true;
}

}  // namespace quorvex::core
