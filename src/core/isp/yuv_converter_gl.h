// Packs a developed RGB texture into the exact bytes of an encoder YUV layout (BT.709, studio
// range) by drawing into the packed RGBA8 image of getGpuYuvInfo. The caller binds the target
// framebuffer and sets the viewport to the packed size before convert. GL thread of the owner.
#pragma once

#include <string>

#include "core/gpu/gl_fullscreen_quad.h"
#include "core/isp/gpu_yuv_format.h"

namespace quorvex::core {

class YuvConverterGL {
public:
    YuvConverterGL() = default;
    // Deletes the program and the quad; the owning context must be current.
    ~YuvConverterGL();
    YuvConverterGL(const YuvConverterGL&) = delete;
    YuvConverterGL& operator=(const YuvConverterGL&) = delete;

    // Builds the program of `format` for a width x height output; bit depth becomes 10 for the
    // 16-bit layouts, else 8, and MSB alignment false. False when the program does not build
    // (an unknown format has no program).
    bool initialize(int width, int height, GpuYuvFormat format);
    // Sample depth and, for 16-bit words, whether the value sits in the high bits (value x 64).
    // The planar 10-bit layouts are low-bit by definition and ignore msbAligned.
    void setParams(int bitDepth, bool msbAligned);
    // Draws the packed image from `texture` (sampled with linear filtering) into the bound
    // framebuffer. Draws nothing without a program.
    void convert(unsigned texture);

    int bitDepth() const { return bitDepth_; }
    bool msbAligned() const { return msbAligned_; }
    GpuYuvFormat format() const { return format_; }
    bool hasProgram() const { return program_ != 0; }

    // The fragment text of `format` (the shared conversion header and the format's main), empty
    // for an unknown format.
    static std::string fragmentSource(GpuYuvFormat format);

private:
    bool compileShaders();
    void updateUniforms();

    unsigned program_ = 0;
    GLFullscreenQuad quad_;
    int width_ = 0;
    int height_ = 0;
    GpuYuvFormat format_ = kGpuYuvNV12;
    int bitDepth_ = 8;
    bool msbAligned_ = false;
    float lumaOffset_ = 0.0f;
    float lumaScale_ = 0.0f;
    float chromaOffset_ = 0.0f;
    float chromaScale_ = 0.0f;
    float outputScale_ = 1.0f;
    float wordScale_ = 1.0f;
    int inputLocation_ = -1;
    int lumaOffsetLocation_ = -1;
    int lumaScaleLocation_ = -1;
    int chromaOffsetLocation_ = -1;
    int chromaScaleLocation_ = -1;
    int outputScaleLocation_ = -1;
    int wordScaleLocation_ = -1;
};

}  // namespace quorvex::core
