// Removes isolated hot and dead samples from the RAW texture before demosaicing, in three integer
// passes: signed residual against the same-colour median of nine, a five-wide row sum of absolute
// residuals, and the decision with directional replacement. Applies the rule of
// CorrectBadPixelsReference. GL thread of the owning ISP only.
#pragma once

#include <string>

#include "core/gpu/gl_fullscreen_quad.h"
#include "core/interfaces/raw_frame.h"
#include "core/raw/bad_pixel_correction_params.h"

namespace quorvex::core {

class BadPixelPassGL {
public:
    BadPixelPassGL() = default;
    // Releases the GL objects when a context is current.
    ~BadPixelPassGL();
    BadPixelPassGL(const BadPixelPassGL&) = delete;
    BadPixelPassGL& operator=(const BadPixelPassGL&) = delete;

    // A changed text releases the resources; the next initialize rebuilds them.
    void setVertexShaderSource(std::string source);
    void setOptimizedShaderSources(std::string residual, std::string horizontalSum,
                                   std::string correct);

    bool initialize(int width, int height);
    // The corrected texture when the pass ran, else inputTexture. The metadata is not used.
    unsigned apply(unsigned inputTexture, int width, int height, const ImageMetadata& metadata,
                   const BadPixelCorrectionParams& params);
    void releaseResources();
    void pollTimingQueries() {}

    unsigned outputTexture() const { return outputTexture_; }

private:
    unsigned buildProgram(const std::string& fragmentSource);

    std::string vertexSource_;
    std::string residualSource_;
    std::string horizontalSumSource_;
    std::string correctSource_;
    unsigned residualProgram_ = 0;
    unsigned horizontalSumProgram_ = 0;
    unsigned correctProgram_ = 0;
    unsigned residualTexture_ = 0;
    unsigned horizontalSumTexture_ = 0;
    unsigned outputTexture_ = 0;
    unsigned residualFramebuffer_ = 0;
    unsigned horizontalSumFramebuffer_ = 0;
    unsigned outputFramebuffer_ = 0;
    GLFullscreenQuad quad_;
    int width_ = 0;
    int height_ = 0;
    int residualRawLocation_ = -1;
    int horizontalSumResidualLocation_ = -1;
    int correctRawLocation_ = -1;
    int correctResidualLocation_ = -1;
    int correctHorizontalSumLocation_ = -1;
    int thresholdLocation_ = -1;
    int detectHotLocation_ = -1;
    int detectDeadLocation_ = -1;
};

}  // namespace quorvex::core
