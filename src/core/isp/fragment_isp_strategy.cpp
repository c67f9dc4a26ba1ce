/*
 * Develops a RAW texture into an output texture with one full-screen draw by a fragment shader.
 * initialize takes the first candidate source that compiles, links and reads the RAW image;
 * further variants of that source, made by inserting defines, are built on first use and kept. The
 * execute methods choose a variant and hand it to draw, which attaches the target, uploads
 * uniforms and renders. Packed white balance and black levels, uniform locations and sent values
 * are cached between draws, and are dropped whenever the program they belong to changes. The
 * methods that draw or build need a current GL context.
 */
#include "core/isp/fragment_isp_strategy.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_fullscreen_quad.h"
#include "core/gpu/gl_shader.h"
#include "core/interfaces/platform_gl.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

// Symmetric, so it needs no transposing on upload.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Last packed values written to the log, shared by every strategy of the process (the preview
// and an export may develop at the same time); it only decides whether a line is written.
struct LoggedPackedParams {
    // Guards the three fields below, which are compared and replaced together.
    std::mutex mutex;
    // Ordinary gains and levels differ from -1, so the first comparison fails and a first line is
    // logged.
    float gains[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float black[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    int pattern = -1;
};

// Created on first use; the language makes that initialization safe when two threads arrive
// together.
LoggedPackedParams& loggedPackedParams() {
    static LoggedPackedParams logged;
    return logged;
}

// A stored value that is NaN or infinite counts as changed and forces an upload. With 1.0 sent
// before, 1.0000005 is skipped and 1.00001 is sent.
bool floatChanged(float sent, float value) {
    return !std::isfinite(sent) || std::fabs(sent - value) > 0.000001f;
}

// An unset variable and text that does not start with a number both give 0.
int debugStageFromEnvironment() {
    const char* text = std::getenv("QUORVEX_ISP_DEBUG_STAGE");
    if (text == nullptr) return 0;
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

// Collects the inputs on which the packed gains, black levels and pattern are reused. Any further
// value that computePackedParams comes to depend on must be added here, or a change in it would
// leave old uniforms in use. Exposure, gamma and the look controls are left out because they are
// sent separately.
PackedISPCacheKey makeCacheKey(const ISPParams& params, const ImageMetadata& metadata) {
    PackedISPCacheKey key;
    key.userWhiteBalance = params.whiteBalance;
    key.userTint = params.tint;
    key.clipColorTemperature = static_cast<int32_t>(metadata.colorTemperature);
    key.clipTint = metadata.tint;
    for (int i = 0; i < 4; ++i) {
        key.clipGains[i] = metadata.wbGains[i];
        key.clipBlack[i] = metadata.blackLevel[i];
    }
    key.clipWhite = metadata.whiteLevel;
    key.clipPattern = static_cast<int32_t>(metadata.bayerPattern);
    return key;
}

}  // namespace

// Only stores the text; GL is not touched until initialize.
FragmentISPStrategy::FragmentISPStrategy(std::string vertexSource,
                                         std::vector<ShaderCandidate> candidates) {
    setShaderSources(std::move(vertexSource), std::move(candidates));
}

FragmentISPStrategy::~FragmentISPStrategy() {
    // Without a current context the names die with their context; calling GL here would crash.
    if (!hasCurrentGLContext()) return;
    releasePrograms();
    // Deleted on its own because releasePrograms handles just the primary program and its
    // variants.
    if (alternativeProgram_ != 0) QV_glDeleteProgram(alternativeProgram_);
    quad_.release();
    if (framebuffer_ != 0) QV_glDeleteFramebuffers(1, &framebuffer_);
}

// Takes effect at the next initialize. Programs already built are neither deleted nor rebuilt
// here.
void FragmentISPStrategy::setShaderSources(std::string vertexSource,
                                           std::vector<ShaderCandidate> candidates) {
    vertexSource_ = std::move(vertexSource);
    candidates_ = std::move(candidates);
    sourcesProvided_ = true;
}

// Records the size that execute draws at, then compiles anew on each call. Function loading comes
// first because compiling already needs the GL entry points. On failure the method returns before
// creating the quad or the framebuffer.
bool FragmentISPStrategy::initialize(int width, int height) {
    width_ = width;
    height_ = height;
    if (std::shared_ptr<PlatformGL> platform = GetPlatformGL()) platform->initializeFunctions();
    if (!compileShaders()) return false;

    // v runs downwards so that, with the shader's row flip, output row j is developed from RAW
    // row j.
    quad_.createTriangles();
    // One framebuffer serves all outputs, as draw attaches the target texture each time; a
    // repeated initialize keeps it.
    if (framebuffer_ == 0) QV_glGenFramebuffers(1, &framebuffer_);
    return true;
}

// Tries the candidates in order and stops at the first usable one. Messages of those that failed
// gather in error_, which can therefore be non-empty even after success.
bool FragmentISPStrategy::compileShaders() {
    error_.clear();
    if (!sourcesProvided_ || vertexSource_.empty()) {
        error_ = "no vertex shader source";
        Logger::log(Logger::Error,
                    "[Strategy:Fragment] No provided vertex shader available and core file loading "
                    "is disabled. Provide shader text from UI.");
        return false;
    }
    if (candidates_.empty()) {
        error_ = "no fragment shader sources";
        Logger::log(Logger::Error,
                    "[Strategy:Fragment] No provided fragment shader sources; core will not load "
                    "files. Provide shader text from UI.");
        return false;
    }
    std::string log;
    // Compiled once and linked with each candidate in turn; it is deleted on both ways out of the
    // loop.
    const unsigned vertexShader = compileGLShader(GL_VERTEX_SHADER, vertexSource_, log);
    if (vertexShader == 0) {
        error_ = "VERT: " + log;
        LogBuilder(Logger::Error) << "[Strategy:Fragment] Shader compile error (VERT):" << log;
        return false;
    }
    // Uses the parameters last stored by updateShaderParameters, so that the program built here is
    // the one a first execute with the same look will ask for.
    const int variant = lookVariant(params_);
    for (const auto& [name, source] : candidates_) {
        if (source.empty()) continue;
        const unsigned fragmentShader =
            compileGLShader(GL_FRAGMENT_SHADER, withVariantDefines(source, variant), log);
        if (fragmentShader == 0) {
            error_ += name + ": " + log + "\n";
            LogBuilder(Logger::Error) << "[Strategy:Fragment] Shader compile error (FRAG):" << log;
            LogBuilder(Logger::Warning)
                << "[Strategy:Fragment] Failed to compile provided fragment shader candidate:"
                << name;
            continue;
        }
        // Earlier programs are kept until a candidate's fragment shader has compiled, and go
        // before the new one is linked.
        releasePrograms();
        const unsigned program = linkGLProgram(vertexShader, fragmentShader, log);
        // A linked program keeps its own executable, so the shader object can go whether or not
        // linking succeeded.
        QV_glDeleteShader(fragmentShader);
        if (program == 0) {
            error_ += name + ": " + log + "\n";
            LogBuilder(Logger::Error) << "[Strategy:Fragment] FragProgram link error:" << log;
            continue;
        }
        // A program that never reads the RAW image (the display shader at the end of the
        // callers' lists) would draw garbage while reporting success.
        if (QV_glGetUniformLocation(program, "u_raw_image") < 0) {
            error_ += name + ": not an ISP program (no u_raw_image)\n";
            LogBuilder(Logger::Warning)
                << "[Strategy:Fragment] Skipping fragment shader candidate without u_raw_image:"
                << name;
            QV_glDeleteProgram(program);
            continue;
        }
        // The same name now stands in two places, primaryProgram_ and its variant slot;
        // releasePrograms relies on telling them apart to delete it once.
        primaryProgram_ = program;
        variantPrograms_[static_cast<size_t>(variant)] = program;
        // Kept without the defines, so that programFor can insert those of another variant.
        activeSource_ = source;
        activeShaderName_ = name;
        LogBuilder(Logger::Info) << "[Strategy:Fragment] Using fragment shader:" << name;
        QV_glDeleteShader(vertexShader);
        return true;
    }
    LogBuilder(Logger::Error) << "[Strategy:Fragment] Failed to compile any fragment shader candidate";
    QV_glDeleteShader(vertexShader);
    activeShaderName_.clear();
    return false;
}

// Packs the neutral look controls into the three lowest bits, each of which lets the shader leave
// out one step. The negated comparison makes NaN count as off too.
int FragmentISPStrategy::lookVariant(const ISPParams& params) {
    // The same test as the shaders' own: a control within 0.000001 of zero is off.
    const auto off = [](float value) { return !(std::fabs(value) >= 0.000001f); };
    // Lightness 0, contrast 0.2 and saturation 0 give 1 | 0 | 4 = 5.
    return (off(params.lightness) ? 1 : 0) | (off(params.contrast) ? 2 : 0) |
           (off(params.saturation) ? 4 : 0);
}

// Turns each set bit into a define. The input-mode flags are combined with the look bits by OR, so
// they must not overlap bits 1, 2 and 4 or each other.
std::string FragmentISPStrategy::withVariantDefines(const std::string& source, int variant) {
    std::string defines;
    if (variant & 1) defines += "#define ISP_SKIP_LIGHTNESS\n";
    if (variant & 2) defines += "#define ISP_SKIP_CONTRAST\n";
    if (variant & 4) defines += "#define ISP_SKIP_SATURATION\n";
    if (variant & kReducedGrid) defines += "#define ISP_REDUCED_GRID\n";
    if (variant & kBinned) defines += "#define ISP_BINNED\n";
    if (variant & kBinnedByTwo) defines += "#define ISP_BINNED_BY_TWO\n";
    if (variant & kQuadInput) defines += "#define ISP_QUAD_INPUT\n";
    // Defines must follow the #version line.
    const size_t version = source.find("#version");
    // Source without a #version line comes back unchanged, that is, without the requested defines.
    if (defines.empty() || version == std::string::npos) return source;
    // For "#version 330\nvoid main" the defines go in right after the newline, before "void". If
    // the version line ends the text, a newline is added first.
    const size_t lineEnd = source.find('\n', version);
    if (lineEnd == std::string::npos) return source + "\n" + defines;
    return source.substr(0, lineEnd + 1) + defines + source.substr(lineEnd + 1);
}

// Returns the program for a variant, building it on first request, so that the first draw with a
// new combination of controls pays for a compile. The result is 0 only while no primary program
// exists.
unsigned FragmentISPStrategy::programFor(int variant) {
    // A reference into the array, so that assigning to it below stores the result for later draws.
    // The array must have a slot for each combination of flags passed in.
    unsigned& program = variantPrograms_[static_cast<size_t>(variant)];
    if (program != 0 || primaryProgram_ == 0) return program != 0 ? program : primaryProgram_;
    GLProgramFailure failure = GLProgramFailure::None;
    std::string log;
    program = buildGLProgram(vertexSource_, withVariantDefines(activeSource_, variant), failure, log);
    if (program == 0) {
        // The general program stays in use for this combination; no rebuild every frame.
        LogBuilder(Logger::Error) << "[Strategy:Fragment] Look variant " << variant << " of "
                                  << activeShaderName_ << " failed to build:" << log;
        // The slot now shares the primary's name, which keeps the failure from being retried and
        // logged again at each draw.
        program = primaryProgram_;
    }
    return program;
}

void FragmentISPStrategy::releasePrograms() {
    for (unsigned& program : variantPrograms_) {
        // Slots can hold the primary's name, either as its own variant or as a fallback; skipping
        // them leaves its deletion to the line after the loop.
        if (program != 0 && program != primaryProgram_) QV_glDeleteProgram(program);
        program = 0;
    }
    if (primaryProgram_ != 0) QV_glDeleteProgram(primaryProgram_);
    primaryProgram_ = 0;
    // GL may give a new program the number of a deleted one. Without this reset, draw would take
    // it for the cached program and use the old uniform locations.
    cachedProgram_ = 0;
}

// Makes no GL call. The metadata is read by each later draw, whereas the draw methods take their
// parameters as arguments; the stored ones only choose the variant that compileShaders builds.
void FragmentISPStrategy::updateShaderParameters(const ISPParams& params,
                                                 const ImageMetadata& metadata) {
    params_ = params;
    metadata_ = metadata;
}

// Forgets what was derived from the previous source but keeps the compiled programs, so changing
// clips costs no compile. With cachedProgram_ at 0, the next draw looks up locations and sends the
// uniforms again.
void FragmentISPStrategy::resetForPreviewSource() {
    params_ = ISPParams{};
    metadata_ = ImageMetadata{};
    packedValid_ = false;
    cacheKey_ = PackedISPCacheKey{};
    cachedProgram_ = 0;
    locations_ = UniformLocations{};
    sent_ = SentFloats{};
}

// A uniform the program lacks gets location -1, which glUniform calls ignore, so variants that
// drop a control need no special handling.
void FragmentISPStrategy::cacheUniformLocations(unsigned program) {
    auto at = [program](const char* name) { return QV_glGetUniformLocation(program, name); };
    locations_.rawImage = at("u_raw_image");
    locations_.blackLevel = at("u_black_level");
    locations_.wbGains = at("u_wb_gains");
    locations_.bayerPattern = at("u_bayer_pattern");
    locations_.exposure = at("u_exposure");
    locations_.exposureGain = at("u_exposure_gain");
    locations_.gamma = at("u_gamma");
    locations_.lightness = at("u_lightness");
    locations_.contrast = at("u_contrast");
    locations_.saturation = at("u_saturation");
    locations_.maxRawValue = at("u_max_raw_value");
    locations_.whiteLevel = at("u_white_level");
    locations_.ccm = at("u_ccm");
    locations_.debugStage = at("u_debug_stage");
    locations_.transform = at("u_transform");
    locations_.gridScale = at("u_grid_scale");
    locations_.binFactor = at("u_bin_factor");
    cachedProgram_ = program;
}

// Full-size development at the size given to initialize, and the one path that honours setRegion.
void FragmentISPStrategy::execute(unsigned rawTexture, unsigned outputTexture,
                                  const ISPParams& params) {
    unsigned program = programFor(lookVariant(params));
    // Selector 2 takes effect only when the alternative program exists; otherwise the look variant
    // stays in use.
    if (params.programSelector == 2 && alternativeProgram_ != 0) program = alternativeProgram_;
    if (program == 0) return;
    draw(program, rawTexture, outputTexture, width_, height_, params, nullptr, 0, true);
}

// The rectangle is in output pixels, as glScissor takes it, and stays set for later execute calls.
// A width or height of 0 or less lifts the limit.
void FragmentISPStrategy::setRegion(int x, int y, int w, int h) {
    regionX_ = x;
    regionY_ = y;
    regionW_ = w;
    regionH_ = h;
}

void FragmentISPStrategy::executeQuads(unsigned rawTexture, unsigned outputTexture, const ISPParams& params,
                                       int width, int height) {
    // The size comes from the caller because the output need not match the one given to
    // initialize.
    const unsigned program = programFor(lookVariant(params) | kQuadInput);
    if (program == 0) return;
    draw(program, rawTexture, outputTexture, width, height, params, nullptr);
}

bool FragmentISPStrategy::executeBinned(unsigned rawTexture, unsigned outputTexture,
                                        const ISPParams& params, int width, int height, int factor) {
    // Factor 2 gets a define of its own on top of the general binning one; other factors rely on
    // the uniform alone.
    const unsigned program = programFor(lookVariant(params) | kBinned | (factor == 2 ? kBinnedByTwo : 0));
    // Getting the primary program back means the binned variant failed to build, and a missing
    // u_bin_factor means the source does not do binning. Either would draw a wrong picture, so
    // nothing is drawn and the caller is told to take another path.
    if (program == 0 || program == primaryProgram_ ||
        QV_glGetUniformLocation(program, "u_bin_factor") < 0) {
        return false;
    }
    draw(program, rawTexture, outputTexture, width, height, params, nullptr, factor);
    return true;
}

// Renders into a grid of the given size; scale must point to two floats.
void FragmentISPStrategy::executeReduced(unsigned rawTexture, unsigned gridTexture,
                                         const ISPParams& params, int gridWidth, int gridHeight,
                                         const float scale[2]) {
    const unsigned program = programFor(lookVariant(params) | kReducedGrid);
    if (program == 0) return;
    draw(program, rawTexture, gridTexture, gridWidth, gridHeight, params, scale);
}

// Shared by the execute methods. Order matters: the program must be in use before its uniforms are
// set, and its locations must be cached before updateUniforms uses them. Afterwards framebuffer 0
// is bound, texture unit 0 is active and empty, and the program stays in use.
void FragmentISPStrategy::draw(unsigned program, unsigned rawTexture, unsigned outputTexture,
                               int width, int height, const ISPParams& params,
                               const float* gridScale, int binFactor, bool limitToRegion) {
    QV_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture, 0);
    // Entry points tested like this one may be null where the platform does not supply them.
    if (QV_glDrawBuffers) {
        const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
        QV_glDrawBuffers(1, &drawBuffer);
    }
    // The shader writes display-encoded values; an sRGB conversion by the framebuffer would
    // encode them twice.
    bool srgbWasEnabled = false;
    if (QV_glDisable) {
        if (QV_glIsEnabled) srgbWasEnabled = QV_glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
        QV_glDisable(GL_FRAMEBUFFER_SRGB);
        QV_glDisable(GL_SCISSOR_TEST);
        QV_glDisable(GL_BLEND);
    }
    // The viewport covers the whole output even when a region is set. The scissor only discards
    // pixels outside the region, so those inside get the same coordinates as in a full draw.
    QV_glViewport(0, 0, width, height);
    const bool scissor = limitToRegion && regionW_ > 0 && regionH_ > 0 && QV_glEnable && QV_glScissor;
    if (scissor) {
        QV_glEnable(GL_SCISSOR_TEST);
        QV_glScissor(regionX_, regionY_, regionW_, regionH_);
    }
    QV_glUseProgram(program);

    // Locations and uniform values belong to a program. After a switch, even back to one used
    // before, the fixed uniforms are set again and the record of sent values is cleared so that
    // all of them are uploaded.
    if (program != cachedProgram_) {
        cacheUniformLocations(program);
        QV_glUniform1i(locations_.rawImage, 0);
        QV_glUniformMatrix4fv(locations_.transform, 1, GL_FALSE, kIdentity);
        QV_glUniform1fv(locations_.ccm, 9, g_ccm);
        packedValid_ = false;
        sent_ = SentFloats{};
    }
    updateUniforms(params);
    if (gridScale != nullptr) {
        // The uniform is a vec4, of which the last two components are filled with zeros.
        const float scale[4] = {gridScale[0], gridScale[1], 0.0f, 0.0f};
        QV_glUniform4fv(locations_.gridScale, 1, scale);
    }
    // A factor of 0 marks an unbinned draw and leaves the uniform alone.
    if (binFactor > 0) QV_glUniform1i(locations_.binFactor, binFactor);

    // Unit 0 is the one the RAW sampler was pointed at when the program was cached.
    QV_glActiveTexture(GL_TEXTURE0);
    QV_glBindTexture(GL_TEXTURE_2D, rawTexture);
    // The shaders read neighbours through the sampler (gathers and nearest reads), which repeats
    // the edge outside the frame.
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    quad_.bind();
    quad_.draw();
    GLFullscreenQuad::unbind();
    // Switched off again so that the region does not clip later clears and draws by others.
    if (scissor) QV_glDisable(GL_SCISSOR_TEST);
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (srgbWasEnabled && QV_glEnable) QV_glEnable(GL_FRAMEBUFFER_SRGB);
}

// Computes the packed values only when an input in the key changed, but uploads them on each draw.
// The remaining controls are single floats and are compared with what this program last received.
void FragmentISPStrategy::updateUniforms(const ISPParams& params) {
    const PackedISPCacheKey key = makeCacheKey(params, metadata_);
    if (!packedValid_ || !(key == cacheKey_)) {
        computePackedParams(params, metadata_, packedGains_, packedBlack_, patternIndex_);
        cacheKey_ = key;
        packedValid_ = true;
    }
    QV_glUniform4fv(locations_.wbGains, 1, packedGains_);
    QV_glUniform4fv(locations_.blackLevel, 1, packedBlack_);
    QV_glUniform1i(locations_.bayerPattern, patternIndex_);

    auto sendIfChanged = [](int location, float& sent, float value) {
        if (!floatChanged(sent, value)) return;
        QV_glUniform1f(location, value);
        sent = value;
    };
    sendIfChanged(locations_.gamma, sent_.gamma, params.gamma);
    sendIfChanged(locations_.exposure, sent_.exposure, params.exposure);
    // Constant per frame: computed here once rather than for every pixel.
    sendIfChanged(locations_.exposureGain, sent_.exposureGain, std::exp2(params.exposure));
    sendIfChanged(locations_.lightness, sent_.lightness, params.lightness);
    sendIfChanged(locations_.contrast, sent_.contrast, params.contrast);
    sendIfChanged(locations_.saturation, sent_.saturation, params.saturation);

    // Both uniforms carry the clip's white level, so a shader may declare either name.
    QV_glUniform1f(locations_.maxRawValue, metadata_.whiteLevel);
    QV_glUniform1f(locations_.whiteLevel, metadata_.whiteLevel);
    // The environment is read only when the shader has a debug stage, which spares ordinary
    // programs the lookup.
    if (locations_.debugStage >= 0) QV_glUniform1i(locations_.debugStage, debugStageFromEnvironment());

    logPackedParamsWhenChanged(params);
}

// The lock is held from comparison to storing, so that two strategies drawing at once cannot mix
// their values in the record.
void FragmentISPStrategy::logPackedParamsWhenChanged(const ISPParams& params) {
    LoggedPackedParams& logged = loggedPackedParams();
    std::lock_guard<std::mutex> lock(logged.mutex);
    // Gains are compared more tightly than black levels, and differences below these tolerances
    // write no line.
    if (approx_equal4(packedGains_, logged.gains, 0.0001f) &&
        approx_equal4(packedBlack_, logged.black, 0.001f) && patternIndex_ == logged.pattern) {
        return;
    }
    float adjR = 1.0f;
    float adjB = 1.0f;
    // Worked out again just for the log line; the draw itself uses the packed gains.
    computeWbAdjustments(params.whiteBalance, params.tint,
                         static_cast<int>(metadata_.colorTemperature), metadata_.tint, adjR, adjB);
    // Also for the log only: 6500 gives 6.5, while 50 would give 0.05 and is raised to 0.1.
    const float k = std::max(static_cast<float>(params.whiteBalance) / 1000.0f, 0.1f);
    LogBuilder(Logger::Info) << "FragmentISPStrategy: ISP packed params" << " pattern="
                             << patternIndex_ << " k=" << k << " tint=" << params.tint
                             << " adj_r=" << adjR << " adj_b=" << adjB
                             << " exposure=" << params.exposure << " BL={" << packedBlack_[0]
                             << "," << packedBlack_[1] << "," << packedBlack_[2] << ","
                             << packedBlack_[3] << "}" << " WB={" << packedGains_[0] << ","
                             << packedGains_[1] << "," << packedGains_[2] << ","
                             << packedGains_[3] << "}";
    for (int i = 0; i < 4; ++i) {
        logged.gains[i] = packedGains_[i];
        logged.black[i] = packedBlack_[i];
    }
    logged.pattern = patternIndex_;
}

}  // namespace quorvex::core
