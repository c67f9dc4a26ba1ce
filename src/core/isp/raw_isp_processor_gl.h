// The OpenGL ISP: uploads one RAW Bayer frame and develops it into an RGBA16F texture through a
// fixed chain of passes (GPU servo, bad pixels, development strategy, export scaling and YUV
// conversion). Every GL object belongs to the context current when the object was initialised;
// one instance is used from that context's thread only. Shader texts are handed over by callers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/gpu/gl_fullscreen_quad.h"
#include "core/interfaces/raw_frame.h"
#include "core/isp/gpu_isp_strategy.h"
#include "core/isp/gpu_yuv_format.h"
#include "core/isp/isp_processor.h"
#include "core/isp/raw_calibration_servo_gpu_params.h"
#include "core/raw/bad_pixel_correction_params.h"
#include "core/settings/clip_enums.h"

namespace quorvex::core {

class BadPixelPassGL;
class EncoderWorker;
class RawCalibrationServoPassGL;
class YuvConverterGL;

class RawISPProcessorGL : public ISPProcessor {
public:
    // Upload-buffer strategy; the words are those printed in the log.
    enum PBOMode : int32_t { AUTO = 0, ORPHAN = 1, PERSISTENT = 2 };

    // The rings below at their deepest; setReadbackDepth uses fewer of their slots.
    static constexpr int kUnpackBufferCount = 4;
    // The pending reads and the one being issued: a frame at 4608x3072 in 4:2:2 10-bit is 57 MB,
    // so every further buffer is memory the export holds for nothing.
    static constexpr int kPackBufferCount = 4;
    // GL orders a draw into a target after the read-back already issued from it, so two targets
    // keep the converter one frame ahead of the reads.
    static constexpr int kYuvTargetCount = 2;
    // Reads stay in flight this long before they are completed, so their fences have signalled.
    static constexpr size_t kMaxPendingReads = 3;
    // Returned frame buffers kept for reuse; further ones are freed.
    static constexpr size_t kMaxPooledBuffers = 4;

    // Recycled read-back buffers. Shared with every frame whose buffer came from it, so it
    // outlives the ISP while frames wait in the encoder; buffers come back from encoder threads.
    struct BufferPool {
        std::mutex mutex;
        std::vector<std::unique_ptr<std::vector<uint8_t>>> buffers;  // guarded by mutex
    };

    RawISPProcessorGL();  // no GL call
    // Releases every GL object; the context of initialize must be current.
    ~RawISPProcessorGL() override;
    RawISPProcessorGL(const RawISPProcessorGL&) = delete;
    RawISPProcessorGL& operator=(const RawISPProcessorGL&) = delete;

    // --- ISPProcessor
    bool initialize(int width, int height) override;
    void process(const RawFrame& frame) override;
    unsigned getOutputTexture() const override;
    // Issues an asynchronous read of the last processed frame into the pack-buffer ring and, when
    // more than kMaxPendingReads are in flight, completes the oldest: copies it into a pooled
    // buffer and pushes it into `encoderWorker`. `frame` only supplies the labels of an RGBA
    // read-back. False when there is no valid output to read or a completed read could not be
    // mapped (that frame is lost); a fence that does not signal in time is waited out with
    // glFinish. A push the worker refuses counts in `refusedFrames`.
    bool readPixels(RGBFrame& frame) override;
    // Completes every pending read, oldest first, and clears the output. True when every one
    // was copied out (refused pushes count in `refusedFrames`).
    bool flush() override;
    void setParams(const ISPParams& params) override;
    ISPParams getParams() const override { return params_; }

    // Develops a frame; a non-empty sidecar feeds the GPU servo pass when that is switched on.
    // process(frame) is this with an empty sidecar: uploadFrame, developUploaded and
    // convertForReadback in turn.
    void processWithServoCorrection(const RawFrame& frame,
                                    std::shared_ptr<const ServoFrameCorrection> sidecar);
    // The steps of processWithServoCorrection, for callers that time or schedule them apart.
    // Uploads the frame and runs the RAW-domain passes: the texture the development reads, or 0
    // when the frame was refused (the output is then invalid).
    unsigned uploadFrame(const RawFrame& frame,
                         const std::shared_ptr<const ServoFrameCorrection>& sidecar);
    // Develops what uploadFrame returned; the output is valid afterwards. An export reduced to
    // half the source size or less develops the binned mosaic (exportBinFactor).
    void developUploaded(unsigned input, const ImageMetadata& metadata);
    // With the YUV read-back: scales the output into the export geometry and converts it to the
    // encoder's layout, ready for readPixels. Without: nothing.
    void convertForReadback();
    // Develops a frame reduced to width x height (at most the source size): the picture a
    // linear-filtered blit of the full development gives, while only the source pixels such a
    // blit reads (two columns and two rows around each output pixel) are developed. For the
    // embedded DNG previews, a fifth of the work at 4608x3072. Returns an RGBA16F texture of
    // width x height owned by the ISP (valid until the next call), or 0 when the frame could not
    // be developed; the full-size output is left invalid.
    unsigned processReduced(const RawFrame& frame, int width, int height);
    // Develops a mosaic smaller than the source (the preview's reduced mosaic, binBayerQuads)
    // one quad per pixel, without the RAW-domain passes and without re-initialising for its size:
    // a frame of even size at most the source's, developed into an RGBA16F texture of half its
    // size owned by the ISP (valid until the next call). 0 when the frame could not be developed.
    // The full-size output is left invalid. `slot` (0 or 1) picks one of two outputs, so two
    // pictures (the part of a frame on screen and the whole frame) can be developed at once.
    unsigned processSmallMosaic(const RawFrame& frame, int slot = 0);
    // Whether the texture is a processSmallMosaic output still held (not released since).
    bool holdsSmallMosaicOutput(unsigned texture) const {
        return texture != 0 && (texture == smallTextures_[0] || texture == smallTextures_[1]);
    }
    // Gives one piece of the storage a full development of the source uses (the raw texture,
    // the next upload buffer, the processed texture), the first one missing; true when it gave
    // one. A software rasteriser clears every byte of new storage, which at large sizes takes
    // longer than a frame: a caller may give it piece by piece, apart from the development.
    bool prepareFullDevelopmentStorage();
    // Whether a full development finds all of its storage there.
    bool fullDevelopmentStorageReady() const;
    // Limits full developments (process, processWithServoCorrection) to the pixels x .. x+w-1,
    // y .. y+h-1 of the output; the rest keeps what it held. w or h of 0 or less: every pixel.
    void setDevelopRegion(int x, int y, int w, int h);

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
    // The servo switches are set on the GL thread and read by the player's decode thread (its GPU
    // servo route), so they are kept under a lock of their own.
    void setRawCalibrationServoGpuParams(const RawCalibrationServoGpuParams& params) {
        std::lock_guard<std::mutex> lock(servoMutex_);
        servo_ = params;
    }
    RawCalibrationServoGpuParams rawCalibrationServoGpuParams() const {
        std::lock_guard<std::mutex> lock(servoMutex_);
        return servo_;
    }
    bool readRawCalibrationServoCandidate(std::vector<uint16_t>& out);
    bool rawCalibrationServoGpuReady() const;
    bool rawCalibrationServoLastApplySucceeded() const;

    // --- Export scaling and YUV read-back (a change clears the initialisation; the next
    // initialize rebuilds).
    // Scales developed frames to outputWidth x outputHeight, placed by fitRule at displayAspect
    // (0: the source's own proportions). A pass is needed only when the size or the aspect
    // differs; it runs only with the YUV read-back.
    void setExportTransform(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight,
                            double displayAspect, emFitRule fitRule);
    bool exportTransformEnabled() const { return transformEnabled_; }
    // The factor b by which an export develops a smaller picture than the source: each pixel
    // from the means of the colours over its b x b block of whole quads (an area reduction), the
    // export scaling then reducing by less than 2. Set by initialize from the export geometry:
    // the largest even b that keeps the picture at least as large as its place in the output and
    // tiles the frame; 1 (the full development) below 2.
    int exportBinFactor() const { return binFactor_; }
    // Builds the scaling program, vertex array and buffer when any is missing.
    bool ensureTransformResources();
    // Draws the processed texture into the transform texture; returns the texture to convert
    // (the processed one when no transform is enabled or it cannot be built).
    unsigned renderExportTransform();
    // Half extents (sx, sy) of the scaled picture in the output, by the fit rule: Fit shrinks
    // one side (bars), Crop enlarges one (cut), Fill stretches (1, 1).
    std::array<float, 2> exportTransformScale() const;
    void setYuvFormat(GpuYuvFormat format);
    GpuYuvFormat yuvFormat() const { return yuvFormat_; }
    void setUseYuvReadback(bool use);
    bool useYuvReadback() const { return useYuvReadback_; }
    // Depth stamped on YUV frames and whether 16-bit words hold the value in their high bits.
    void setYuvParams(int bitDepth, bool msbAligned);
    int yuvBitDepth() const { return yuvBitDepth_; }
    bool yuvMsbAligned() const { return yuvMsbAligned_; }
    // Reads left in flight before the oldest is completed (1 .. kMaxPendingReads, the default).
    // Each costs a pack buffer of a frame, and the upload ring and the YUV targets follow it: one
    // read in flight already lets the copy of a frame overlap the development of the next, so an
    // export of large frames keeps just that. A change clears the initialisation.
    void setReadbackDepth(int pendingReads);
    int readbackDepth() const { return readbackDepth_; }
    // Bytes of one read-back: the packed YUV image, or RGBA16F of the source.
    uint64_t readbackBytes() const { return readbackBytes_; }
    // Reads issued and not yet completed.
    size_t pendingReadbacks() const { return pendingReads_.size(); }
    // Waits for and deletes every read-back fence and forgets the pending reads.
    void retireReadbackFences();
    std::shared_ptr<BufferPool> bufferPool() const { return bufferPool_; }

    // --- Encoder sink. The exporter sets the three inputs before its first process and reads the
    // counters after each readPixels (they are atomic: frames are in flight meanwhile).
    EncoderWorker* encoderWorker = nullptr;               // not owned; none: frames are dropped
    const std::atomic<bool>* encoderAbortFlag = nullptr;  // not owned; aborts a blocked push
    int64_t encoderPushTimeoutMs = std::numeric_limits<int64_t>::max();
    std::atomic<uint64_t> pushedFrames{0};   // pushes the worker accepted
    std::atomic<uint64_t> refusedFrames{0};  // pushes refused (time-out, abort, stopped worker)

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
    // Gives the processed texture its source-size storage and attaches it to the display
    // framebuffer, once per initialisation.
    void ensureProcessedStorage();
    // Gives the raw texture its source-size storage, once per initialisation; false (logged)
    // when GL refuses the size.
    bool ensureRawStorage();
    bool uploadRawToTexture(const uint16_t* samples, uint32_t stride);
    // The upload buffer the next upload writes has its storage; gives it when not.
    bool nextUnpackBufferReady() const;
    void ensureNextUnpackBufferStorage();
    void releaseReducedTargets();
    // Slots of the rings in use at the read-back depth: every pending read and the one being
    // issued, and as many uploads (a slot is reused only after its frame's read completed).
    int packSlots() const { return readbackDepth_ + 1; }
    int unpackSlots() const { return readbackDepth_ + 1; }
    int yuvTargets() const { return readbackDepth_ >= 2 ? kYuvTargetCount : 1; }
    int chooseExportBinFactor() const;
    // The binned development of developUploaded; false when its targets cannot be made.
    bool developBinned(unsigned input, const ImageMetadata& metadata);
    // The samples with rows packed tightly (the staging copy when stride exceeds the width);
    // null, with a warning, for a stride below the width.
    const uint16_t* tightSamples(const uint16_t* samples, uint32_t stride, int textureWidth, int textureHeight);
    void releaseSmallMosaicTargets();
    void createYuvTargets();
    void convertToYuv();
    // Completes the read in pack buffer `slot`: waits for its fence, copies it into a pooled
    // buffer and pushes the frame. False when the frame could not be delivered.
    bool completeRead(int slot, bool duringFlush);
    void waitForFence(int slot, bool duringFlush);
    std::shared_ptr<std::vector<uint8_t>> takePooledBuffer(uint64_t bytes);
    // Optional RAW-domain passes; each returns the texture the next stage reads.
    unsigned runServoPass(unsigned input, const RawFrame& frame,
                          const std::shared_ptr<const ServoFrameCorrection>& sidecar);
    unsigned runBadPixelPass(unsigned input, const RawFrame& frame);
    void releaseGLObjects();

    PBOMode pboMode_ = PERSISTENT;
    std::unique_ptr<BadPixelPassGL> badPixelPass_;
    std::unique_ptr<RawCalibrationServoPassGL> servoPass_;
    std::unique_ptr<YuvConverterGL> yuvConverter_;
    // Persistently mapped upload buffers are never available here; texture creation clears it.
    bool persistentMapped_ = false;
    std::unique_ptr<GPUISPStrategy> strategy_;
    mutable std::mutex servoMutex_;
    RawCalibrationServoGpuParams servo_;  // guarded by servoMutex_
    BadPixelCorrectionParams badPixel_;

    unsigned rawTexture_ = 0;
    bool rawStorageReady_ = false;
    unsigned processedTexture_ = 0;
    bool processedStorageReady_ = false;
    unsigned displayFramebuffer_ = 0;
    std::array<unsigned, kUnpackBufferCount> unpackBuffers_{};
    // Bytes each buffer holds: buffers get their storage when first used, so a single frame
    // (headless render, first DNG preview) does not pay for the whole ring.
    std::array<uint64_t, kUnpackBufferCount> unpackBufferBytes_{};
    int unpackIndex_ = 0;
    uint64_t uploadBytes_ = 0;
    std::vector<uint16_t> staging_;
    std::array<unsigned, kYuvTargetCount> yuvTextures_{};
    std::array<unsigned, kYuvTargetCount> yuvFramebuffers_{};
    int yuvRingIndex_ = 0;
    // processReduced: the developed source pixels (2 x width by 2 x height), the reduced
    // picture, their framebuffers and the program that blends the first into the second.
    unsigned gridTexture_ = 0;
    unsigned gridFramebuffer_ = 0;
    unsigned reducedTexture_ = 0;
    unsigned reducedFramebuffer_ = 0;
    int reducedWidth_ = 0;
    int reducedHeight_ = 0;
    // processSmallMosaic, per slot: the mosaic and its development (half the mosaic's size).
    static constexpr int kSmallSlots = 2;
    std::array<unsigned, kSmallSlots> smallRawTextures_{};
    std::array<unsigned, kSmallSlots> smallTextures_{};
    std::array<int, kSmallSlots> smallWidths_{};
    std::array<int, kSmallSlots> smallHeights_{};
    std::array<int, 4> developRegion_{};  // setDevelopRegion: x, y, w, h
    unsigned reduceProgram_ = 0;
    GLFullscreenQuad reduceQuad_;
    // Binned development of reduced exports: the factor and the developed picture.
    int binFactor_ = 1;
    unsigned binnedTexture_ = 0;
    int binnedWidth_ = 0;
    int binnedHeight_ = 0;
    // The texture the last development wrote: the processed texture or the binned development.
    unsigned developedTexture_ = 0;
    unsigned transformTexture_ = 0;
    unsigned transformFramebuffer_ = 0;
    unsigned transformProgram_ = 0;
    GLFullscreenQuad transformQuad_;

    // Read-back ring: pack buffer i is read into with fence i; pending reads oldest first.
    std::array<unsigned, kPackBufferCount> packBuffers_{};
    std::array<uint64_t, kPackBufferCount> packBufferBytes_{};  // storage, given at first read
    std::array<void*, kPackBufferCount> fences_{};  // GLsync
    std::array<int, kPackBufferCount> slotPixelFormats_{};
    std::array<int, kPackBufferCount> slotBitDepths_{};
    // Geometry of the read issued into each slot, so a read completed after a re-initialisation
    // still describes its own frame.
    std::array<int, kPackBufferCount> slotWidths_{};
    std::array<int, kPackBufferCount> slotHeights_{};
    std::array<uint64_t, kPackBufferCount> slotBytes_{};
    std::vector<int> pendingReads_;
    int readbackDepth_ = static_cast<int>(kMaxPendingReads);
    uint64_t readbackBytes_ = 0;
    int readbackWriteIndex_ = 0;
    std::shared_ptr<BufferPool> bufferPool_ = std::make_shared<BufferPool>();

    // Export read-back through the YUV converter (set by the export path).
    bool useYuvReadback_ = false;
    GpuYuvFormat yuvFormat_ = kGpuYuvNV12;
    int yuvBitDepth_ = 8;
    bool yuvMsbAligned_ = false;

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    // Export scaling: the output size when transformEnabled_.
    int transformWidth_ = 0;
    int transformHeight_ = 0;
    double transformAspect_ = 0.0;
    emFitRule fitRule_ = emFitRule::Fit;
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
