// The small sRGB picture embedded in each exported DNG: the frame developed by an own GL ISP with
// fixed neutral settings, scaled to at most 1024 pixels on the long side by one linear blit and
// read back as 8-bit RGB rows, top row first.
//
// Threads: initialize, render, cleanup and destruction run on one thread (the export worker),
// never on the application's thread: with a Qt context the surface is made there through
// blocking queued calls. Without a windowing application the context is EGL surfaceless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/interfaces/raw_frame.h"
#include "core/isp/raw_isp_processor_gl.h"

namespace quorvex::core {
class OffscreenGLContext;
}

namespace quorvex::app {

// RGB, three bytes per pixel, rows without padding; an empty buffer has no vector.
struct DngPreviewBuffer {
    std::shared_ptr<std::vector<uint8_t>> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

class VadoDngPreviewRenderer {
public:
    static constexpr int kMaxPreviewSide = 1024;

    VadoDngPreviewRenderer();
    // Releases the ISP's GL objects with the context current, then everything else.
    ~VadoDngPreviewRenderer();
    VadoDngPreviewRenderer(const VadoDngPreviewRenderer&) = delete;
    VadoDngPreviewRenderer& operator=(const VadoDngPreviewRenderer&) = delete;

    // Every failure releases whatever was made before returning false.
    bool initialize(const core::ISPParams& parameters, int width, int height, std::string& error);
    bool render(const core::RawFrame& frame, DngPreviewBuffer& buffer, std::string& error);
    // Safe to call more than once.
    void cleanup();

    int outputWidth() const { return outputWidth_; }
    int outputHeight() const { return outputHeight_; }

    // The preview size for a source: scale min(1024 / long side, 1), rounded half away from
    // zero, at least 1.
    static void PreviewSize(int width, int height, int& outWidth, int& outHeight);

private:
    std::unique_ptr<core::OffscreenGLContext> context_;
    std::unique_ptr<core::RawISPProcessorGL> isp_;
    unsigned readFramebuffer_ = 0;
    unsigned drawFramebuffer_ = 0;
    unsigned texture_ = 0;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
};

}  // namespace quorvex::app
