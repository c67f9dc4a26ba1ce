#include "core/isp/development_shader_warm_up.h"

#include <memory>

#include "core/gpu/gl_entry_points.h"
#include "core/isp/preview_mosaic.h"
#include "core/isp/raw_isp_processor_gl.h"

namespace quorvex::core {

namespace {

// A 10-bit ramp with the levels of the camera's clips; the values do not matter to the driver.
RawFrame syntheticFrame(int width, int height) {
    RawFrame frame;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.stride = static_cast<uint32_t>(width);
    frame.metadata.bayerPattern = BayerPattern::RGGB;
    for (float& black : frame.metadata.blackLevel) black = 64.0f;
    for (float& gain : frame.metadata.wbGains) gain = 1.0f;
    frame.metadata.whiteLevel = 1023.0f;
    frame.data = std::make_shared<SampleBuffer>(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            (*frame.data)[static_cast<size_t>(y) * width + x] =
                static_cast<uint16_t>(64 + (x * 13 + y * 7) % 900);
    frame.sourceData = frame.data;
    return frame;
}

}  // namespace

bool CompileDevelopmentShadersAhead(RawISPProcessorGL& isp) {
    // Sizes of no power of two, like the clips': the driver's compiled code depends on that.
    constexpr int kWidth = 66;
    constexpr int kHeight = 50;
    const RawFrame frame = syntheticFrame(kWidth, kHeight);
    if (!isp.initialize(kWidth, kHeight)) return false;
    isp.process(frame);
    const bool full = isp.getOutputTexture() != 0;
    const PreviewRegion region{0.0, 0.0, kWidth, kHeight, 11, 9};
    const RawFrame mosaic = reducePreviewMosaic(frame, region, nullptr);
    const bool reduced = mosaic.data && isp.processSmallMosaic(mosaic) != 0;
    QV_glFinish();
    return full && reduced;
}

}  // namespace quorvex::core
