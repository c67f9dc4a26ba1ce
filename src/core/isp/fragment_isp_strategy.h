// The development pass as one full-screen fragment-shader draw: black level, white balance,
// demosaic, highlight repair, colour matrix, exposure, display transfer and the look adjustments.
// Shader texts are handed over by the caller; this class never reads files. A look adjustment
// that is off is compiled out of the program (one program per combination in use, built when
// first needed): a software rasteriser runs every branch of a shader, taken or not.
#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/gpu/gl_fullscreen_quad.h"
#include "core/isp/gpu_isp_strategy.h"

namespace quorvex::core {

// (file name, GLSL source) of one fragment program to try.
using ShaderCandidate = std::pair<std::string, std::string>;

class FragmentISPStrategy final : public GPUISPStrategy {
public:
    FragmentISPStrategy() = default;
    FragmentISPStrategy(std::string vertexSource, std::vector<ShaderCandidate> candidates);
    // Releases the programs and GL objects; the owning context must be current.
    ~FragmentISPStrategy() override;
    FragmentISPStrategy(const FragmentISPStrategy&) = delete;
    FragmentISPStrategy& operator=(const FragmentISPStrategy&) = delete;

    void setShaderSources(std::string vertexSource, std::vector<ShaderCandidate> candidates);

    // Compiles the first candidate that builds an ISP program and creates the quad and the
    // framebuffer. False when no ISP program could be built; error() then holds the reasons.
    bool initialize(int width, int height) override;
    void execute(unsigned rawTexture, unsigned outputTexture, const ISPParams& params) override;
    // Develops, into a gridWidth x gridHeight output, the source pixels a linear-filtered
    // reduction by `scale` (source size / reduced size, per axis) reads: pixel (x, y) of the grid
    // holds the left (x even) or right column and the upper (y even) or lower row of the
    // footprint of reduced pixel (x / 2, y / 2), clamped to the frame.
    void executeReduced(unsigned rawTexture, unsigned gridTexture, const ISPParams& params,
                        int gridWidth, int gridHeight, const float scale[2]);
    // Develops the RAW texture into a picture `factor` (even) times smaller in each direction,
    // width x height: each pixel from the mean of each colour's samples in the block of whole
    // quads it covers (an area reduction of the mosaic, no demosaic). False, drawing nothing, when
    // the active candidate has no such variant.
    bool executeBinned(unsigned rawTexture, unsigned outputTexture, const ISPParams& params,
                       int width, int height, int factor);
    // Limits execute() to the output pixels x .. x+w-1, y .. y+h-1 (a scissor); w or h of 0 or
    // less develops every pixel again. Pixels outside keep what they held.
    void setRegion(int x, int y, int w, int h);
    // Develops each quad of a reduced mosaic (binned by whole quads, twice the output size) into
    // one pixel of a width x height output, red and blue from their taps and green the mean of
    // the two green taps, with no interpolation.
    void executeQuads(unsigned rawTexture, unsigned outputTexture, const ISPParams& params, int width,
                      int height);
    void updateParams(const ISPParams& params) override { params_ = params; }
    void updateShaderParameters(const ISPParams& params, const ImageMetadata& metadata) override;
    void resetForPreviewSource() override;
    const char* getName() const override { return "Fragment Shader ISP Strategy"; }

    // File name of the candidate in use; empty before a successful initialize.
    const std::string& activeShaderName() const { return activeShaderName_; }
    // The compile and link logs of the last failed initialize.
    const std::string& error() const { return error_; }

private:
    struct UniformLocations {
        int rawImage = -1, blackLevel = -1, wbGains = -1, bayerPattern = -1, exposure = -1,
            exposureGain = -1, gamma = -1, lightness = -1, contrast = -1, saturation = -1,
            maxRawValue = -1, whiteLevel = -1, ccm = -1, debugStage = -1, transform = -1,
            gridScale = -1, binFactor = -1;
    };
    struct SentFloats {
        float exposure = std::numeric_limits<float>::quiet_NaN();
        float exposureGain = std::numeric_limits<float>::quiet_NaN();
        float gamma = std::numeric_limits<float>::quiet_NaN();
        float lightness = std::numeric_limits<float>::quiet_NaN();
        float contrast = std::numeric_limits<float>::quiet_NaN();
        float saturation = std::numeric_limits<float>::quiet_NaN();
    };

    // Bit set of the look adjustments a program leaves out (1, 2, 4), 8 for the reduced grid and
    // 16 for the binned picture, 32 with it for the binned picture by two, 64 for quad input.
    static constexpr int kReducedGrid = 8;
    static constexpr int kBinned = 16;
    static constexpr int kBinnedByTwo = 32;
    static constexpr int kQuadInput = 64;
    static int lookVariant(const ISPParams& params);
    static std::string withVariantDefines(const std::string& source, int variant);
    bool compileShaders();
    // The program of the active candidate for a variant, built when missing; the primary program
    // when it cannot be built.
    unsigned programFor(int variant);
    // Binds the output, sets the uniforms and draws the quad over a width x height viewport.
    void draw(unsigned program, unsigned rawTexture, unsigned outputTexture, int width, int height,
              const ISPParams& params, const float* gridScale, int binFactor = 0,
              bool limitToRegion = false);
    void releasePrograms();
    void cacheUniformLocations(unsigned program);
    void updateUniforms(const ISPParams& params);
    void logPackedParamsWhenChanged(const ISPParams& params);

    int width_ = 0;
    int height_ = 0;
    int regionX_ = 0, regionY_ = 0, regionW_ = 0, regionH_ = 0;  // setRegion
    ISPParams params_;
    ImageMetadata metadata_;
    bool sourcesProvided_ = false;
    std::string vertexSource_;
    std::vector<ShaderCandidate> candidates_;
    unsigned primaryProgram_ = 0;      // built at initialize for the look variant of that time
    unsigned alternativeProgram_ = 0;  // never built; kept for the program selector
    std::string activeSource_;         // fragment text of the active candidate
    std::array<unsigned, 128> variantPrograms_{};  // by variant; 0 until built
    GLFullscreenQuad quad_;
    unsigned framebuffer_ = 0;
    unsigned cachedProgram_ = 0;
    UniformLocations locations_;
    bool packedValid_ = false;
    float packedGains_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float packedBlack_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int patternIndex_ = 0;
    PackedISPCacheKey cacheKey_;
    SentFloats sent_;
    std::string activeShaderName_;
    std::string error_;
};

}  // namespace quorvex::core
