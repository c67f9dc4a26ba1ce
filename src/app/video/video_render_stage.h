// The GPU stage of a video export: the export's own ISP on the export thread's context, set up
// with the shader texts, bad-pixel and servo settings, scaled into the output geometry, read back
// in the encoder's layout and pushed into the encoder worker. Counts frames the worker accepted
// and refused. Every call needs the export's GL context current.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/interfaces/raw_frame.h"
#include "core/isp/isp_processor.h"
#include "core/raw/bad_pixel_correction_params.h"

namespace quorvex::core {
class EncoderWorker;
class RawISPProcessorGL;
}  // namespace quorvex::core

namespace quorvex::app {

struct VideoRenderSetup {
    int sourceWidth = 0;
    int sourceHeight = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    double transformAspect = 0.0;
    int fitRule = 0;
    int yuvFormat = 0;
    int bitDepth = 8;
    bool msbAligned = false;
    quorvex::core::BadPixelCorrectionParams badPixel;
    quorvex::core::EncoderWorker* worker = nullptr;
    const std::atomic<bool>* abort = nullptr;
    int64_t pushTimeoutMs = 90000;
};

class VideoRenderStage {
public:
    VideoRenderStage();
    // Releases the GL objects; the context must be current.
    ~VideoRenderStage();
    VideoRenderStage(const VideoRenderStage&) = delete;
    VideoRenderStage& operator=(const VideoRenderStage&) = delete;

    // False with the ISP's reasons in error.
    bool initialize(const VideoRenderSetup& setup, std::string& error);
    void setParams(const quorvex::core::ISPParams& params);
    // Develops one frame and starts its read-back; finished read-backs are pushed into the
    // worker. False when the read-back fails.
    bool render(const quorvex::core::RawFrame& frame);
    // Completes every read-back in flight and pushes the frames; false when one was lost.
    bool flush();
    // Forgets the worker and the abort flag.
    void detachSink();

    // The ISP's counters of frames the worker accepted and refused.
    uint64_t pushedFrames() const;
    uint64_t refusedFrames() const;

    // The ISP as set up, for benchmarks that time its steps alone; null before initialize.
    quorvex::core::RawISPProcessorGL* isp() const { return isp_.get(); }

private:
    std::unique_ptr<quorvex::core::RawISPProcessorGL> isp_;
};

}  // namespace quorvex::app
