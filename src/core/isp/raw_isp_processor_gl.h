// The OpenGL ISP: uploads one RAW Bayer frame and develops it into an RGBA16F texture through a
// fixed chain of passes (GPU servo, bad pixels, development strategy, export scaling and YUV
// conversion). Every GL object belongs to the context current when the object was initialised;
// one instance is used from that context's thread only. Shader texts are handed over by callers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/interfaces/raw_frame.h"
#include "core/isp/gpu_isp_strategy.h"
#include "core/isp/isp_processor.h"
#include "core/isp/raw_calibration_servo_gpu_params.h"
#include "core/raw/bad_pixel_correction_params.h"

namespace quorvex::core {

class RawISPProcessorGL : public ISPProcessor {
public:
    // Upload-buffer strategy; the words are those printed in the log.
    enum PBOMode : int32_t { AUTO = 0, ORPHAN = 1, PERSISTENT = 2 };

    static constexpr int kUnpackBufferCount = 4;
    static constexpr int kPackBufferCount = 8;

    RawISPProcessorGL();  // no GL call
    // Releases every GL object; the context of initialize must be current.
    ~RawISPProcessorGL() override;
    RawISPProcessorGL(const RawISPProcessorGL&) = delete;
    RawISPProcessorGL& operator=(const RawISPProcessorGL&) = delete;

    // --- ISPProcessor
    bool initialize(int width, int height) override;
    void process(const RawFrame& frame) override;
    unsigned getOutputTexture() const override;
    bool readPixels(RGBFrame& frame) override;
    void flush() override;
    void setParams(const ISPParams& params) override;
    ISPParams getParams() const override { return params_; }

    // Develops a frame; a non-empty sidecar feeds the GPU servo pass when that is switched on.
    void processWithServoCorrection(const RawFrame& frame,
                                    std::shared_ptr<const ServoFrameCorrection> sidecar);

    // --- Set-up (takes effect at the next initialize or process)
    void setPBOMode(PBOMode mode);
    PBOMode pboMode() const { return pboMode_; }
    void setProvidedShaderSources(std::string vertexSource,
                                  std::vector<std::pair<std::string, std::string>> candidates);
    void setProvidedComputeSources(std::string first, std::string second);
    void setBadPixelOptimizedShaderSources(std::string residual, std::string horizontalSum,
                                           std::string correct);
    void setBadPixelCorrectionParams(const BadPixelCorrectionParams& params);
    BadPixelCorrectionParams badPixelCorrectionParams() const { return badPixel_; }
    void setRawCalibrationServoShaderSource(std::string source);
    void setRawCalibrationServoGpuParams(const RawCalibrationServoGpuParams& params) {
        servo_ = params;
    }
    RawCalibrationServoGpuParams rawCalibrationServoGpuParams() const { return servo_; }
    bool readRawCalibrationServoCandidate(std::vector<uint16_t>& out);
    bool rawCalibrationServoGpuReady() const;
    bool rawCalibrationServoLastApplySucceeded() const;

    // Restores the look and pass settings when the preview switches clips; keeps the textures.
    // False (doing nothing but clearing the output) without a current GL context.
    bool resetForPreviewSource();
    // Marks the output texture stale; needs no GL context (the player calls it on a new clip).
    void invalidateOutput() { outputValid_.store(false, std::memory_order_relaxed); }

    // --- State
    bool isInitialized() const { return initialized_; }
    int sourceWidth() const { return sourceWidth_; }
    int sourceHeight() const { return sourceHeight_; }
    // The size frames leave the chain with: the export transform's when enabled, else the source.
    int outputWidth() const;
    int outputHeight() const;
    // Reasons of the last failed initialize (shader compile logs included).
    const std::string& lastError() const { return lastError_; }

private:
    // What resources were made for; initialize rebuilds only when it changes.
    struct InitKey {
        int sourceWidth = -1;
        int sourceHeight = -1;
        int outputWidth = -1;
        int outputHeight = -1;
        bool transformEnabled = false;
        int yuvFormat = 0;
        bool useYuvReadback = false;
        bool operator==(const InitKey&) const = default;
    };

    InitKey currentKey(int width, int height) const;
    bool createTexturesAndBuffers(int width, int height);
    void createFramebuffers();
    bool uploadRawToTexture(const uint16_t* samples, uint32_t stride);
    // Optional RAW-domain passes; each returns the texture the next stage reads.
    unsigned runServoPass(unsigned input, const RawFrame& frame,
                          const std::shared_ptr<const ServoFrameCorrection>& sidecar);
    unsigned runBadPixelPass(unsigned input, const RawFrame& frame);
    void releaseGLObjects();

    PBOMode pboMode_ = PERSISTENT;
    // Persistently mapped upload buffers are never available here; texture creation clears it.
    bool persistentMapped_ = false;
    std::unique_ptr<GPUISPStrategy> strategy_;
    RawCalibrationServoGpuParams servo_;
    BadPixelCorrectionParams badPixel_;

    unsigned rawTexture_ = 0;
    unsigned processedTexture_ = 0;
    unsigned displayFramebuffer_ = 0;
    std::array<unsigned, kUnpackBufferCount> unpackBuffers_{};
    int unpackIndex_ = 0;
    uint64_t uploadBytes_ = 0;
    std::vector<uint16_t> staging_;
    std::array<unsigned, kPackBufferCount> packBuffers_{};
    uint64_t readbackBytes_ = 0;
    int readbackWriteIndex_ = 0;

    // Export read-back through the YUV converter (set by the export path).
    bool useYuvReadback_ = false;
    int yuvFormat_ = 0;
    int yuvBitDepth_ = 8;
    bool yuvMsbAligned_ = false;

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    // Export scaling: the output size when transformEnabled_.
    int transformWidth_ = 0;
    int transformHeight_ = 0;
    bool transformEnabled_ = false;

    ISPParams params_;

    std::string vertexSource_;
    std::vector<std::pair<std::string, std::string>> fragmentCandidates_;
    std::string computeSources_[2];
    std::string badPixelSources_[3];
    std::string servoSource_;

    bool initialized_ = false;
    std::atomic<bool> outputValid_{false};
    InitKey initKey_;
    std::string lastError_;
};

}  // namespace quorvex::core
