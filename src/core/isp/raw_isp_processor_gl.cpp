#include "core/isp/raw_isp_processor_gl.h"

#include <cstring>

#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_shader.h"
#include "core/interfaces/platform_gl.h"
#include "core/isp/bad_pixel_pass_gl.h"
#include "core/isp/fragment_isp_strategy.h"
#include "core/isp/raw_calibration_servo_pass_gl.h"
#include "core/isp/yuv_converter_gl.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

const char* pboModeName(int mode) {
    switch (mode) {
        case RawISPProcessorGL::ORPHAN: return "ORPHAN";
        case RawISPProcessorGL::PERSISTENT: return "PERSISTENT";
        default: return "AUTO";
    }
}

void drainGLErrors() {
    for (int i = 0; i < 16; ++i) {
        if (QV_glGetError() == GL_NO_ERROR) break;
    }
}

void deleteTexture(unsigned& name) {
    if (name != 0) QV_glDeleteTextures(1, &name);
    name = 0;
}

void deleteFramebuffer(unsigned& name) {
    if (name != 0) QV_glDeleteFramebuffers(1, &name);
    name = 0;
}

void deleteBuffer(unsigned& name) {
    if (name != 0) QV_glDeleteBuffers(1, &name);
    name = 0;
}

}  // namespace

RawISPProcessorGL::RawISPProcessorGL() = default;

RawISPProcessorGL::~RawISPProcessorGL() {
    // Without a current context the GL names die with their context; calling GL would crash.
    if (hasCurrentGLContext()) releaseGLObjects();
    strategy_.reset();
}

void RawISPProcessorGL::releaseGLObjects() {
    deleteTexture(rawTexture_);
    deleteTexture(processedTexture_);
    deleteFramebuffer(displayFramebuffer_);
    for (unsigned& buffer : unpackBuffers_) deleteBuffer(buffer);
    for (unsigned& buffer : packBuffers_) deleteBuffer(buffer);
}

void RawISPProcessorGL::setPBOMode(PBOMode mode) {
    pboMode_ = mode;
    LogBuilder(Logger::Info) << "RawISPProcessorGL: PBO Mode set to " << pboModeName(mode);
}

void RawISPProcessorGL::setProvidedShaderSources(
    std::string vertexSource, std::vector<std::pair<std::string, std::string>> candidates) {
    vertexSource_ = std::move(vertexSource);
    fragmentCandidates_ = std::move(candidates);
}

void RawISPProcessorGL::setProvidedComputeSources(std::string first, std::string second) {
    computeSources_[0] = std::move(first);
    computeSources_[1] = std::move(second);
}

void RawISPProcessorGL::setBadPixelOptimizedShaderSources(std::string residual,
                                                          std::string horizontalSum,
                                                          std::string correct) {
    badPixelSources_[0] = std::move(residual);
    badPixelSources_[1] = std::move(horizontalSum);
    badPixelSources_[2] = std::move(correct);
}

void RawISPProcessorGL::setBadPixelCorrectionParams(const BadPixelCorrectionParams& params) {
    badPixel_ = params;
    if (badPixel_.threshold < 20) badPixel_.threshold = 20;
    if (badPixel_.threshold > 200) badPixel_.threshold = 200;
}

void RawISPProcessorGL::setRawCalibrationServoShaderSource(std::string source) {
    servoSource_ = std::move(source);
}

bool RawISPProcessorGL::readRawCalibrationServoCandidate(std::vector<uint16_t>& out) {
    // Needs the GPU servo pass, which keeps the corrected plane readable.
    return false;
}

bool RawISPProcessorGL::rawCalibrationServoGpuReady() const { return false; }

bool RawISPProcessorGL::rawCalibrationServoLastApplySucceeded() const { return false; }

int RawISPProcessorGL::outputWidth() const {
    return transformEnabled_ ? transformWidth_ : sourceWidth_;
}

int RawISPProcessorGL::outputHeight() const {
    return transformEnabled_ ? transformHeight_ : sourceHeight_;
}

RawISPProcessorGL::InitKey RawISPProcessorGL::currentKey(int width, int height) const {
    InitKey key;
    key.sourceWidth = width;
    key.sourceHeight = height;
    key.outputWidth = transformEnabled_ ? transformWidth_ : width;
    key.outputHeight = transformEnabled_ ? transformHeight_ : height;
    key.transformEnabled = transformEnabled_;
    key.yuvFormat = yuvFormat_;
    key.useYuvReadback = useYuvReadback_;
    return key;
}

bool RawISPProcessorGL::initialize(int width, int height) {
    const InitKey key = currentKey(width, height);
    if (initialized_ && key == initKey_) return true;

    readbackWriteIndex_ = 0;
    outputValid_.store(false, std::memory_order_relaxed);
    lastError_.clear();

    LogBuilder(Logger::Info) << "RawISPProcessorGL: Re-initializing textures... " << width << "x"
                             << height << " YuvFmt=" << yuvFormat_
                             << " YuvReadback=" << (useYuvReadback_ ? 1 : 0);

    if (width < 1 || height < 1) {
        // Nothing was touched: resources made for an earlier size stay usable.
        lastError_ = "invalid frame size";
        LogBuilder(Logger::Error) << "RawISPProcessorGL: invalid frame size " << width << "x"
                                  << height;
        return false;
    }
    const std::shared_ptr<PlatformGL> platform = GetPlatformGL();
    if (!platform) {
        lastError_ = "no PlatformGL registered";
        Logger::log(Logger::Error, "[ISP] No PlatformGL registered during initialization!");
        initialized_ = false;
        return false;
    }
    platform->initializeFunctions();

    // Until this initialisation succeeds the old resources do not match the key.
    initialized_ = false;
    sourceWidth_ = width;
    sourceHeight_ = height;
    if (!createTexturesAndBuffers(width, height)) {
        lastError_ = "texture creation failed";
        return false;
    }
    createFramebuffers();

    if (!strategy_) strategy_ = std::make_unique<FragmentISPStrategy>();
    if (std::strcmp(strategy_->getName(), "Fragment Shader ISP Strategy") == 0 &&
        (!vertexSource_.empty() || !fragmentCandidates_.empty())) {
        static_cast<FragmentISPStrategy*>(strategy_.get())
            ->setShaderSources(vertexSource_, fragmentCandidates_);
    }
    strategy_->updateParams(params_);
    if (!strategy_->initialize(width, height)) {
        if (auto* fragment = dynamic_cast<FragmentISPStrategy*>(strategy_.get())) {
            lastError_ = fragment->error();
        }
        if (lastError_.empty()) lastError_ = "the ISP strategy failed to initialise";
        return false;
    }

    initKey_ = key;
    initialized_ = true;
    return true;
}

bool RawISPProcessorGL::createTexturesAndBuffers(int width, int height) {
    drainGLErrors();

    if (rawTexture_ == 0) QV_glGenTextures(1, &rawTexture_);
    QV_glBindTexture(GL_TEXTURE_2D, rawTexture_);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    QV_glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, width, height, 0, GL_RED_INTEGER,
                    GL_UNSIGNED_SHORT, nullptr);
    if (const GLenum error = QV_glGetError(); error != GL_NO_ERROR) {
        LogBuilder(Logger::Error)
            << "RawISPProcessorGL: glTexImage2D integer-format raw texture failed with GL error="
            << error;
        QV_glDeleteTextures(1, &rawTexture_);
        rawTexture_ = 0;
        QV_glBindTexture(GL_TEXTURE_2D, 0);
        return false;
    }

    if (processedTexture_ == 0) QV_glGenTextures(1, &processedTexture_);
    QV_glBindTexture(GL_TEXTURE_2D, processedTexture_);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    QV_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_HALF_FLOAT,
                    nullptr);
    Logger::log(Logger::Info, "RawISPProcessorGL: created processed texture as GL_RGBA16F");
    if (const GLenum error = QV_glGetError(); error != GL_NO_ERROR) {
        LogBuilder(Logger::Error) << "RawISPProcessorGL: glTexImage2D processed texture error: "
                                  << error;
    }
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    Logger::log(Logger::Info, "[ISP] Using integer texture mode (GL_R16UI / GL_RED_INTEGER)");
    LogBuilder(Logger::Info) << "RawISPProcessorGL: created textures raw=" << rawTexture_
                             << " processed=" << processedTexture_ << " useCompat=" << 0;

    uploadBytes_ = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2u;
    for (unsigned& buffer : unpackBuffers_) {
        if (buffer == 0) QV_glGenBuffers(1, &buffer);
    }
    persistentMapped_ = false;
    if (pboMode_ == AUTO || pboMode_ == PERSISTENT) {
        Logger::log(Logger::Info,
                    "RawISPProcessorGL: persistent PBO unavailable; using orphan+mapRange.");
    }
    for (unsigned buffer : unpackBuffers_) {
        QV_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        QV_glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(uploadBytes_), nullptr,
                        GL_STREAM_DRAW);
    }
    QV_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    // RGBA16F of the source; the YUV read-back sizes its buffers from the converter's layout.
    readbackBytes_ = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 8u;
    for (unsigned& buffer : packBuffers_) {
        if (buffer == 0) QV_glGenBuffers(1, &buffer);
        QV_glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        QV_glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(readbackBytes_), nullptr,
                        GL_STREAM_READ);
    }
    QV_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return true;
}

void RawISPProcessorGL::createFramebuffers() {
    if (displayFramebuffer_ == 0) QV_glGenFramebuffers(1, &displayFramebuffer_);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, displayFramebuffer_);
    QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              processedTexture_, 0);
    const bool complete = !QV_glCheckFramebufferStatus ||
                          QV_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) Logger::log(Logger::Error, "Display Framebuffer is incomplete!");
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool RawISPProcessorGL::uploadRawToTexture(const uint16_t* samples, uint32_t stride) {
    if (rawTexture_ == 0) {
        Logger::log(Logger::Warning,
                    "RawISPProcessorGL: Attempting to upload to uninitialized raw texture");
        return false;
    }
    if (samples == nullptr) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Attempting to upload null raw data");
        return false;
    }
    const auto width = static_cast<uint32_t>(sourceWidth_);
    const auto height = static_cast<uint32_t>(sourceHeight_);
    if (stride > 0 && stride < width) {
        LogBuilder(Logger::Warning) << "RawISPProcessorGL: invalid stride " << stride
                                    << " smaller than width " << width;
        return false;
    }
    const uint16_t* source = samples;
    if (stride > width) {
        staging_.resize(static_cast<size_t>(width) * height);
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(staging_.data() + static_cast<size_t>(row) * width,
                        samples + static_cast<size_t>(row) * stride, width * sizeof(uint16_t));
        }
        source = staging_.data();
    }

    const unsigned buffer = unpackBuffers_[static_cast<size_t>(unpackIndex_)];
    unpackIndex_ = (unpackIndex_ + 1) % kUnpackBufferCount;
    QV_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    QV_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto bytes = static_cast<GLsizeiptr>(uploadBytes_);
    QV_glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    void* mapped = QV_glMapBufferRange(
        GL_PIXEL_UNPACK_BUFFER, 0, bytes,
        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (mapped != nullptr) {
        std::memcpy(mapped, source, static_cast<size_t>(uploadBytes_));
        QV_glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    } else {
        QV_glBufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, bytes, source);
    }
    QV_glBindTexture(GL_TEXTURE_2D, rawTexture_);
    QV_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sourceWidth_, sourceHeight_, GL_RED_INTEGER,
                       GL_UNSIGNED_SHORT, nullptr);
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    QV_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return true;
}

void RawISPProcessorGL::process(const RawFrame& frame) { processWithServoCorrection(frame, nullptr); }

void RawISPProcessorGL::processWithServoCorrection(
    const RawFrame& frame, std::shared_ptr<const ServoFrameCorrection> sidecar) {
    if (!initialized_) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Process called before initialization");
        if (!strategy_) {
            Logger::log(Logger::Warning, "RawISPProcessorGL: Process called without valid strategy");
        }
        return;
    }
    if (!strategy_) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Process called without valid strategy");
        return;
    }
    const int width = static_cast<int>(frame.width);
    const int height = static_cast<int>(frame.height);
    if (width != sourceWidth_ || height != sourceHeight_) {
        if (!initialize(width, height)) {
            LogBuilder(Logger::Error) << "RawISPProcessorGL: failed to reinitialize for frame "
                                      << width << "x" << height;
            return;
        }
    }
    outputValid_.store(false, std::memory_order_relaxed);

    if (!frame.data || frame.data->empty()) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Process called with empty frame data");
        return;
    }
    // The upload reads stride x (height - 1) + width samples when rows are padded.
    const uint64_t w = frame.width;
    const uint64_t h = frame.height;
    const uint64_t required = frame.stride > frame.width ? frame.stride * (h - 1) + w : w * h;
    if (frame.data->size() < required) {
        LogBuilder(Logger::Warning) << "RawISPProcessorGL: Buffer size " << frame.data->size()
                                    << " is smaller than expected " << required;
        return;
    }

    const ISPParams params = params_;
    if (!uploadRawToTexture(frame.data->data(), frame.stride)) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: raw upload failed");
        return;
    }
    unsigned input = rawTexture_;
    input = runServoPass(input, frame, sidecar);
    input = runBadPixelPass(input, frame);

    strategy_->updateShaderParameters(params, frame.metadata);
    strategy_->execute(input, processedTexture_, params);

    if (processedTexture_ != 0) {
        outputValid_.store(true, std::memory_order_relaxed);
    } else {
        Logger::log(Logger::Error, "RawISPProcessorGL: Processed texture is Invalid after processing");
    }
}

unsigned RawISPProcessorGL::runServoPass(unsigned input, const RawFrame& frame,
                                         const std::shared_ptr<const ServoFrameCorrection>& sidecar) {
    // The GPU servo pass plugs in here: it runs when servo_.runs(), a sidecar is given and its
    // shader source is set, and returns its own output texture.
    return input;
}

unsigned RawISPProcessorGL::runBadPixelPass(unsigned input, const RawFrame& frame) {
    // The three-pass bad-pixel correction plugs in here: it runs when enabled with a detection
    // flag and all three sources set, and returns its own output texture.
    return input;
}

unsigned RawISPProcessorGL::getOutputTexture() const {
    if (!initialized_ && initKey_.sourceWidth < 0) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Requested texture before initialization");
        return 0;
    }
    if (processedTexture_ == 0 || !outputValid_.load(std::memory_order_relaxed)) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Requested output texture is invalid");
        return 0;
    }
    return processedTexture_;
}

bool RawISPProcessorGL::readPixels(RGBFrame& frame) { return false; }

bool RawISPProcessorGL::flush() {
    outputValid_.store(false, std::memory_order_relaxed);
    return true;
}

void RawISPProcessorGL::setExportTransform(int, int, int, int, double, emFitRule) {}
bool RawISPProcessorGL::ensureTransformResources() { return false; }
unsigned RawISPProcessorGL::renderExportTransform() { return processedTexture_; }
void RawISPProcessorGL::setYuvFormat(GpuYuvFormat format) {
    if (format == yuvFormat_) return;
    yuvFormat_ = format;
    initialized_ = false;
}
void RawISPProcessorGL::setUseYuvReadback(bool use) {
    if (use == useYuvReadback_) return;
    useYuvReadback_ = use;
    initialized_ = false;
}
void RawISPProcessorGL::setYuvParams(int bitDepth, bool msbAligned) {
    yuvBitDepth_ = bitDepth;
    yuvMsbAligned_ = msbAligned;
}
void RawISPProcessorGL::retireReadbackFences() { pendingReads_.clear(); }

void RawISPProcessorGL::setParams(const ISPParams& params) {
    params_ = params;
    if (strategy_) strategy_->updateParams(params);
}

bool RawISPProcessorGL::resetForPreviewSource() {
    const bool hasContext = hasCurrentGLContext();
    outputValid_.store(false, std::memory_order_relaxed);
    if (!hasContext) return false;
    readbackWriteIndex_ = 0;
    params_ = ISPParams{};
    badPixel_ = BadPixelCorrectionParams{};
    servo_ = RawCalibrationServoGpuParams{};
    if (strategy_) strategy_->resetForPreviewSource();
    useYuvReadback_ = false;
    yuvFormat_ = kGpuYuvNV12;
    transformWidth_ = 0;
    transformHeight_ = 0;
    transformEnabled_ = false;
    yuvBitDepth_ = 8;
    yuvMsbAligned_ = false;
    return true;
}

}  // namespace quorvex::core
