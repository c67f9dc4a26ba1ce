/*
 * Turns RAW Bayer frames into a developed GL texture and, for exports, starts their conversion to
 * YUV. A frame is checked, copied through a ring of upload buffers into an integer texture, run
 * through the optional servo and bad-pixel passes and handed to the strategy, whose result
 * getOutputTexture returns. initialize must succeed first; it compares a key of sizes and formats
 * to decide whether to rebuild. The big source-size textures and upload buffers get storage at
 * first use, tracked by ready flags and byte counts. outputValid_ links the stages: while it is
 * false, convertForReadback does nothing and getOutputTexture returns 0.
 */
#include "core/isp/raw_isp_processor_gl.h"

#include <cstring>

#include "core/encoder/rgb_frame.h"
#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_object_release.h"
#include "core/gpu/gl_shader.h"
#include "core/gpu/gl_texture.h"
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

// Empties GL's error state so that the next glGetError reports only the calls made after this one.
// The bound of 16 ends the loop even if the driver keeps returning an error, as can happen without
// a usable context.
void drainGLErrors() {
    for (int i = 0; i < 16; ++i) {
        if (QV_glGetError() == GL_NO_ERROR) break;
    }
}

}  // namespace

RawISPProcessorGL::RawISPProcessorGL() = default;

RawISPProcessorGL::~RawISPProcessorGL() {
    {
        // Buffers still held by queued frames come back later; the pool outlives this object.
        std::lock_guard<std::mutex> lock(bufferPool_->mutex);
        // The pool is shared with frames still queued elsewhere, so only the buffers that have
        // already come back are freed here, under the lock that returning threads also use.
        if (!bufferPool_->buffers.empty()) {
            LogBuilder(Logger::Info) << "RawISPProcessorGL: releasing retained readback buffers="
                                     << bufferPool_->buffers.size();
            bufferPool_->buffers.clear();
        }
    }
    // Without a current context the GL names die with their context; calling GL would crash.
    if (hasCurrentGLContext()) {
        // Pending reads are dropped here, not delivered: call flush first if their frames still
        // matter. The fences go before the pack buffers they guard are deleted.
        retireReadbackFences();
        releaseGLObjects();
    }
    servoPass_.reset();
    badPixelPass_.reset();
    yuvConverter_.reset();
    strategy_.reset();
}

// Deletes the GL names and resets the matching flags and sizes together, so nothing later takes a
// deleted object for one with storage. Needs a current context, which the destructor checks before
// calling.
void RawISPProcessorGL::releaseGLObjects() {
    ReleaseGLTexture(rawTexture_);
    rawStorageReady_ = false;
    ReleaseGLTexture(processedTexture_);
    ReleaseGLTexture(transformTexture_);
    ReleaseGLFramebuffer(transformFramebuffer_);
    if (transformProgram_ != 0) QV_glDeleteProgram(transformProgram_);
    transformProgram_ = 0;
    transformQuad_.release();
    ReleaseGLFramebuffer(displayFramebuffer_);
    processedStorageReady_ = false;
    for (unsigned& texture : yuvTextures_) ReleaseGLTexture(texture);
    for (unsigned& framebuffer : yuvFramebuffers_) ReleaseGLFramebuffer(framebuffer);
    releaseReducedTargets();
    // This is only an alias of the processed or the binned texture, so it is cleared and not
    // deleted.
    developedTexture_ = 0;
    releaseSmallMosaicTargets();
    for (unsigned& buffer : unpackBuffers_) ReleaseGLBuffer(buffer);
    for (unsigned& buffer : packBuffers_) ReleaseGLBuffer(buffer);
    // The byte counts must fall to zero with the names: a new buffer under an old count would pass
    // for allocated in ensureNextUnpackBufferStorage, and the upload would map a buffer without
    // storage.
    unpackBufferBytes_.fill(0);
    packBufferBytes_.fill(0);
}

void RawISPProcessorGL::setPBOMode(PBOMode mode) {
    pboMode_ = mode;
    LogBuilder(Logger::Info) << "RawISPProcessorGL: PBO Mode set to " << pboModeName(mode);
}

// Only stores the texts. initialize hands them to the strategy when it rebuilds, not when it
// returns early on an unchanged key; the servo and bad-pixel passes take the vertex source when
// they are built.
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
    // A pass already built gets the new texts at once. Otherwise they wait until runBadPixelPass
    // builds it, and that method skips the pass while any of the three is empty.
    if (badPixelPass_) {
        badPixelPass_->setOptimizedShaderSources(badPixelSources_[0], badPixelSources_[1],
                                                 badPixelSources_[2]);
    }
}

// Keeps the threshold within 20 to 200, both included: 5 becomes 20, 500 becomes 200 and 100
// stays. The other fields are taken as given, and badPixelCorrectionParams returns the clamped
// value.
void RawISPProcessorGL::setBadPixelCorrectionParams(const BadPixelCorrectionParams& params) {
    badPixel_ = params;
    if (badPixel_.threshold < 20) badPixel_.threshold = 20;
    if (badPixel_.threshold > 200) badPixel_.threshold = 200;
}

void RawISPProcessorGL::setRawCalibrationServoShaderSource(std::string source) {
    servoSource_ = std::move(source);
    // The current vertex source goes along with the fragment text, so set the vertex source first
    // when both change.
    if (servoPass_) servoPass_->setShaderSources(vertexSource_, servoSource_);
}

bool RawISPProcessorGL::readRawCalibrationServoCandidate(std::vector<uint16_t>& out) {
    // Reading back needs the validate switch as well as a pass that has been built; runServoPass
    // builds it with the first frame that needs it, so earlier calls return false.
    if (!rawCalibrationServoGpuParams().validate || !servoPass_) return false;
    return servoPass_->readOutput(out);
}

bool RawISPProcessorGL::rawCalibrationServoGpuReady() const {
    // Readiness is asked for the present source size, so a pass prepared for another size does not
    // count.
    return servoPass_ && servoPass_->isReady(sourceWidth_, sourceHeight_);
}

bool RawISPProcessorGL::rawCalibrationServoLastApplySucceeded() const {
    return servoPass_ && servoPass_->lastApplySucceeded();
}

int RawISPProcessorGL::outputWidth() const {
    return transformEnabled_ ? transformWidth_ : sourceWidth_;
}

int RawISPProcessorGL::outputHeight() const {
    return transformEnabled_ ? transformHeight_ : sourceHeight_;
}

// Takes the size as arguments because initialize calls it before sourceWidth_ and sourceHeight_
// change. With a 4608x3072 source and a 1920x1080 transform the key's output is 1920x1080; without
// a transform it equals the source. Bit depth, word alignment, fit rule and aspect are not part of
// the key, so changing one of them does not alter it.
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

// Rebuilds only when the key differs or the last attempt failed. The steps depend on each other:
// pending reads are delivered, the platform functions loaded, textures made, framebuffers attached
// to them, then the strategy and converter set up. A failure returns false with the reason in
// lastError_.
bool RawISPProcessorGL::initialize(int width, int height) {
    const InitKey key = currentKey(width, height);
    if (initialized_ && key == initKey_) {
        // Depth and alignment are outside the key, so this early path must still pass them to the
        // converter, or a change of either would be lost when the geometry stays the same.
        if (yuvConverter_) yuvConverter_->setParams(yuvBitDepth_, yuvMsbAligned_);
        return true;
    }

    if (hasCurrentGLContext()) {
        // Reads already issued hold frames the caller was told about: deliver them before the
        // buffers are re-specified.
        if (!pendingReads_.empty()) {
            LogBuilder(Logger::Info) << "RawISPProcessorGL: completing " << pendingReads_.size()
                                     << " pending reads before re-initialisation";
            // The slot leaves the list before its read is completed, so a read that fails cannot
            // be tried again, and the ignored result lets the remaining frames still be delivered,
            // oldest first.
            while (!pendingReads_.empty()) {
                const int oldest = pendingReads_.front();
                pendingReads_.erase(pendingReads_.begin());
                completeRead(oldest, true);
            }
        }
        retireReadbackFences();
    }
    // Both rings start again at slot 0, since the delivered reads no longer occupy a slot.
    readbackWriteIndex_ = 0;
    unpackIndex_ = 0;
    // The old picture stops being valid even if this attempt fails below, including for an invalid
    // size.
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
    // Loads the GL entry points, which the texture and shader steps below call through.
    platform->initializeFunctions();

    // Until this initialisation succeeds the old resources do not match the key.
    initialized_ = false;
    // The new size is set before the resources are made because ensureRawStorage, outputWidth and
    // outputHeight read these members. After a failure below they hold the refused size while
    // initialized_ is false.
    sourceWidth_ = width;
    sourceHeight_ = height;
    // Must come before createFramebuffers, which attaches the textures named here.
    if (!createTexturesAndBuffers(width, height)) {
        lastError_ = "texture creation failed";
        return false;
    }
    createFramebuffers();

    if (!strategy_) strategy_ = std::make_unique<FragmentISPStrategy>();
    // The static_cast is valid only if this exact name belongs to FragmentISPStrategy, so a
    // strategy of another type must not return it. With no vertex source and no candidates the
    // strategy keeps the sources it has.
    if (std::strcmp(strategy_->getName(), "Fragment Shader ISP Strategy") == 0 &&
        (!vertexSource_.empty() || !fragmentCandidates_.empty())) {
        static_cast<FragmentISPStrategy*>(strategy_.get())
            ->setShaderSources(vertexSource_, fragmentCandidates_);
    }
    // setParams may have been called before the strategy existed, so the stored parameters are
    // handed over before it initialises.
    strategy_->updateParams(params_);
    if (!strategy_->initialize(width, height)) {
        // Only the fragment strategy offers an error text. lastError_ was cleared above, so an
        // empty one here means no reason was given and the general text is used.
        if (auto* fragment = dynamic_cast<FragmentISPStrategy*>(strategy_.get())) {
            lastError_ = fragment->error();
        }
        if (lastError_.empty()) lastError_ = "the ISP strategy failed to initialise";
        return false;
    }
    if (useYuvReadback_) {
        // The packed image must hold exactly the encoder's layout, or frames would be misread.
        const int code = rgbFrameCodeOfGpuYuvFormat(yuvFormat_);
        const uint64_t packed = getGpuYuvInfo(yuvFormat_, outputWidth(), outputHeight()).bytes;
        // A negative code skips the comparison. Otherwise the packed size must match to the byte,
        // because the read-back image is copied as it is into a frame of that layout.
        if (code >= 0 && packed != RGBFrameLayoutBytes(code, yuvBitDepth_, outputWidth(), outputHeight())) {
            lastError_ = "output size " + std::to_string(outputWidth()) + "x" +
                         std::to_string(outputHeight()) + " cannot be packed in YUV layout " +
                         std::to_string(static_cast<int>(yuvFormat_));
            LogBuilder(Logger::Error) << "RawISPProcessorGL: " << lastError_;
            return false;
        }
        if (!yuvConverter_) yuvConverter_ = std::make_unique<YuvConverterGL>();
        if (!yuvConverter_->initialize(outputWidth(), outputHeight(), yuvFormat_)) {
            lastError_ = "the YUV converter failed to initialise for layout " +
                         std::to_string(static_cast<int>(yuvFormat_));
            return false;
        }
        yuvConverter_->setParams(yuvBitDepth_, yuvMsbAligned_);
    } else {
        yuvConverter_.reset();
    }

    // Chosen last, once source and output sizes are both settled. A factor above 1 makes
    // developUploaded try the binned development first.
    binFactor_ = chooseExportBinFactor();
    if (binFactor_ > 1) {
        LogBuilder(Logger::Info) << "RawISPProcessorGL: export develops the RAW mosaic binned by "
                                 << binFactor_ << " (" << width / binFactor_ << "x" << height / binFactor_
                                 << " for " << outputWidth() << "x" << outputHeight() << ")";
    }

    // Key and flag are written only after every step has succeeded, so after a failure past the
    // size check the next call with the same size goes through the whole set-up again instead of
    // returning early.
    initKey_ = key;
    initialized_ = true;
    return true;
}

// Makes names and works out sizes, leaving most storage to first use. It may run again on live
// objects: names that exist are kept, while the ready flags are cleared so that storage is
// specified anew for the new size.
bool RawISPProcessorGL::createTexturesAndBuffers(int width, int height) {
    drainGLErrors();

    // The raw texture gets its storage at the first full upload (ensureRawStorage), as the
    // processed texture below: a preview that develops reduced mosaics never uploads the whole
    // frame, and a software rasteriser clears every byte of new storage (a quarter of a second
    // on the GUI thread at 4608x3072). A size GL cannot hold is refused now, by the call that
    // would give the storage: it fails without allocating.
    if (rawTexture_ == 0) QV_glGenTextures(1, &rawTexture_);
    QV_glBindTexture(GL_TEXTURE_2D, rawTexture_);
    // Integer textures cannot be filtered linearly; with a linear filter the texture would be
    // incomplete and the shaders could not read the samples.
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    rawStorageReady_ = false;
    GLint maxSize = 0;
    QV_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Only a side above the GL limit forces the allocation now. With a limit of 16384, a
    // 20000-wide frame is tried here, while a 4608-wide one waits for its first upload.
    if (maxSize > 0 && (width > maxSize || height > maxSize) && !ensureRawStorage()) {
        // Setting the name to 0 makes uploadRawToTexture refuse frames until an initialisation
        // succeeds.
        QV_glDeleteTextures(1, &rawTexture_);
        rawTexture_ = 0;
        return false;
    }

    // The processed texture gets its storage at the first full development
    // (ensureProcessedStorage): reduced developments never use it, and a software rasteriser
    // clears every byte of new storage.
    if (processedTexture_ == 0) QV_glGenTextures(1, &processedTexture_);
    processedStorageReady_ = false;
    Logger::log(Logger::Info, "RawISPProcessorGL: created processed texture as GL_RGBA16F");
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    Logger::log(Logger::Info, "[ISP] Using integer texture mode (GL_R16UI / GL_RED_INTEGER)");
    LogBuilder(Logger::Info) << "RawISPProcessorGL: created textures raw=" << rawTexture_
                             << " processed=" << processedTexture_ << " useCompat=" << 0;

    // Two bytes per sample, multiplied in 64 bits so large sizes do not overflow an int: 4608 x
    // 3072 x 2 gives 28,311,552 bytes. Upload buffers whose recorded size differs from this are
    // given new storage when their turn comes.
    uploadBytes_ = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2u;
    for (unsigned& buffer : unpackBuffers_) {
        if (buffer == 0) QV_glGenBuffers(1, &buffer);
    }
    persistentMapped_ = false;
    // These two modes log the message, but uploadRawToTexture follows the same path whichever mode
    // is set.
    if (pboMode_ == AUTO || pboMode_ == PERSISTENT) {
        Logger::log(Logger::Info,
                    "RawISPProcessorGL: persistent PBO unavailable; using orphan+mapRange.");
    }
    // Storage is given at first use (uploadRawToTexture); a software rasteriser clears every
    // byte of a new buffer, and most set-ups never use the whole ring.

    if (useYuvReadback_) {
        const GpuYuvInfo info = getGpuYuvInfo(yuvFormat_, outputWidth(), outputHeight());
        readbackBytes_ = info.bytes;
        LogBuilder(Logger::Info) << "RawISPProcessorGL: YUV readback params: fmt=" << yuvFormat_
                                 << " texWidth=" << info.textureWidth
                                 << " texHeight=" << info.textureHeight
                                 << " bufferBytes=" << info.bytes
                                 << " readPboSize=" << readbackBytes_
                                 << " outputWidth=" << outputWidth()
                                 << " outputHeight=" << outputHeight() << " srcWidth=" << width
                                 << " srcHeight=" << height;
    } else {
        // RGBA16F of the source.
        readbackBytes_ = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 8u;
    }
    // Pack buffers get their storage at their first read (readPixels): only the video export
    // reads back, and a whole ring at the source size is close to a gigabyte at 4608x3072.
    for (size_t i = 0; i < packBuffers_.size(); ++i) {
        unsigned& buffer = packBuffers_[i];
        if (buffer == 0) QV_glGenBuffers(1, &buffer);
        // A fence left from earlier reads says nothing about the new ring. It is deleted here if
        // still present, provided the driver offers the entry point.
        if (fences_[i] != nullptr && QV_glDeleteSync) {
            QV_glDeleteSync(reinterpret_cast<GLsync>(fences_[i]));
        }
        fences_[i] = nullptr;
    }
    if (useYuvReadback_) createYuvTargets();
    return true;
}

bool RawISPProcessorGL::ensureRawStorage() {
    // Makes the call cheap enough for every upload; only the first after an initialisation
    // allocates.
    if (rawStorageReady_) return true;
    // A stale error from an earlier call would otherwise be taken for a refused allocation and
    // fail the upload.
    drainGLErrors();
    QV_glBindTexture(GL_TEXTURE_2D, rawTexture_);
    QV_glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, sourceWidth_, sourceHeight_, 0, GL_RED_INTEGER,
                    GL_UNSIGNED_SHORT, nullptr);
    const GLenum error = QV_glGetError();
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    if (error != GL_NO_ERROR) {
        LogBuilder(Logger::Error)
            << "RawISPProcessorGL: glTexImage2D integer-format raw texture failed with GL error="
            << error;
        return false;
    }
    rawStorageReady_ = true;
    return true;
}

// Called before each full development and does its work once per initialisation. The display
// framebuffer is attached again after the texture has its new storage.
void RawISPProcessorGL::ensureProcessedStorage() {
    if (processedStorageReady_) return;
    createGLTexture2D(processedTexture_, GL_LINEAR, GL_RGBA16F, sourceWidth_, sourceHeight_,
                      GL_RGBA, GL_HALF_FLOAT);
    if (const GLenum error = QV_glGetError(); error != GL_NO_ERROR) {
        LogBuilder(Logger::Error) << "RawISPProcessorGL: glTexImage2D processed texture error: "
                                  << error;
    }
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    if (displayFramebuffer_ == 0) QV_glGenFramebuffers(1, &displayFramebuffer_);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, displayFramebuffer_);
    QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              processedTexture_, 0);
    const bool complete = !QV_glCheckFramebufferStatus ||
                          QV_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) Logger::log(Logger::Error, "Display Framebuffer is incomplete!");
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    processedStorageReady_ = true;
}

// Attaches the export targets, and only for the YUV read-back; the display framebuffer is handled
// by ensureProcessedStorage. An incomplete framebuffer is logged and does not fail initialize.
void RawISPProcessorGL::createFramebuffers() {
    if (useYuvReadback_ && transformEnabled_) {
        if (transformFramebuffer_ == 0) QV_glGenFramebuffers(1, &transformFramebuffer_);
        QV_glBindFramebuffer(GL_FRAMEBUFFER, transformFramebuffer_);
        QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  transformTexture_, 0);
        if (QV_glCheckFramebufferStatus &&
            QV_glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Logger::log(Logger::Error, "Transform Framebuffer is incomplete!");
        }
    }
    if (useYuvReadback_) {
        // Follows the read-back depth: at depth 1 a single target is attached, from depth 2 on
        // both are.
        for (size_t i = 0; i < static_cast<size_t>(yuvTargets()); ++i) {
            if (yuvFramebuffers_[i] == 0) QV_glGenFramebuffers(1, &yuvFramebuffers_[i]);
            QV_glBindFramebuffer(GL_FRAMEBUFFER, yuvFramebuffers_[i]);
            QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                      yuvTextures_[i], 0);
            if (QV_glCheckFramebufferStatus &&
                QV_glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                LogBuilder(Logger::Error) << "YUV Framebuffer " << i << " is incomplete!";
            }
        }
    }
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Looks only at the slot the next upload will use, so the answer can turn false again after an
// upload moves on to a slot not yet allocated.
bool RawISPProcessorGL::nextUnpackBufferReady() const {
    return unpackBufferBytes_[static_cast<size_t>(unpackIndex_)] == uploadBytes_;
}

// Allocates without filling. The recorded size also catches a change of frame size, since a buffer
// holding the old byte count no longer matches uploadBytes_.
void RawISPProcessorGL::ensureNextUnpackBufferStorage() {
    const auto index = static_cast<size_t>(unpackIndex_);
    if (unpackBufferBytes_[index] == uploadBytes_) return;
    QV_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffers_[index]);
    QV_glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(uploadBytes_), nullptr, GL_STREAM_DRAW);
    QV_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    unpackBufferBytes_[index] = uploadBytes_;
}

// An ISP that is not initialised counts as ready because there is nothing to prepare; a caller
// that waits for readiness would otherwise wait forever, as prepareFullDevelopmentStorage returns
// false then.
bool RawISPProcessorGL::fullDevelopmentStorageReady() const {
    return !initialized_ || (rawStorageReady_ && nextUnpackBufferReady() && processedStorageReady_);
}

// Hands out at most one piece per call, in the order a development needs them. After a fresh
// initialisation three calls return true and the fourth false. False can also mean not initialised
// or a raw texture GL refused, so it is not proof that all storage is there.
bool RawISPProcessorGL::prepareFullDevelopmentStorage() {
    if (!initialized_) return false;
    if (!rawStorageReady_) return ensureRawStorage();
    if (!nextUnpackBufferReady()) {
        ensureNextUnpackBufferStorage();
        return true;
    }
    if (!processedStorageReady_) {
        ensureProcessedStorage();
        return true;
    }
    return false;
}

// Copies the samples into the next upload buffer and lets GL fill the raw texture from it. The
// samples must cover every row, which uploadFrame checks beforehand; here only a null pointer and
// a bad stride are caught.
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
    const uint16_t* source = tightSamples(samples, stride, sourceWidth_, sourceHeight_);
    if (source == nullptr || !ensureRawStorage()) return false;

    // No orphaning glBufferData per frame: on a software rasteriser it allocates and clears a
    // new buffer every frame (most of the upload time). Mapping with invalidate-buffer leaves a
    // GPU driver free to rename the storage instead.
    ensureNextUnpackBufferStorage();
    // The slot is taken after its storage is ensured and before the index advances, as both steps
    // mean the same buffer. At read-back depth 3 the index runs 0, 1, 2, 3 and back to 0; at depth
    // 1 it alternates between 0 and 1.
    const auto index = static_cast<size_t>(unpackIndex_);
    unpackIndex_ = (unpackIndex_ + 1) % unpackSlots();
    QV_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffers_[index]);
    // Rows are packed tightly at 2 bytes a sample. A row of 5 samples is 10 bytes, but GL's
    // default alignment of 4 would step 12 and shift every following row.
    QV_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto bytes = static_cast<GLsizeiptr>(uploadBytes_);
    // The unsynchronised flag lets the mapping return without waiting for the GPU, so reuse of a
    // slot relies on the ring's rotation and on the old contents being discarded.
    void* mapped = QV_glMapBufferRange(
        GL_PIXEL_UNPACK_BUFFER, 0, bytes,
        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (mapped != nullptr) {
        std::memcpy(mapped, source, static_cast<size_t>(uploadBytes_));
        QV_glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    } else {
        // If mapping fails, the same bytes are copied by GL, so the frame is still uploaded.
        QV_glBufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, bytes, source);
    }
    QV_glBindTexture(GL_TEXTURE_2D, rawTexture_);
    // With an unpack buffer bound, the null pointer means offset 0 in that buffer, not missing
    // data.
    QV_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sourceWidth_, sourceHeight_, GL_RED_INTEGER,
                       GL_UNSIGNED_SHORT, nullptr);
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    // Left bound, this buffer would make later texture uploads elsewhere read their client
    // pointers as offsets into it.
    QV_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return true;
}

const uint16_t* RawISPProcessorGL::tightSamples(const uint16_t* samples, uint32_t stride, int textureWidth,
                                                int textureHeight) {
    const auto width = static_cast<uint32_t>(textureWidth);
    const auto height = static_cast<uint32_t>(textureHeight);
    if (stride > 0 && stride < width) {
        LogBuilder(Logger::Warning) << "RawISPProcessorGL: invalid stride " << stride
                                    << " smaller than width " << width;
        return nullptr;
    }
    // A stride of 0 means tightly packed rows, so 0 and the exact width both return the caller's
    // pointer without a copy.
    if (stride <= width) return samples;
    // The staging copy belongs to this object and is overwritten by the next padded frame. For a
    // width of 4 and a stride of 6, row 2 is read from sample 12 and written to sample 8.
    staging_.resize(static_cast<size_t>(width) * height);
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(staging_.data() + static_cast<size_t>(row) * width,
                    samples + static_cast<size_t>(row) * stride, width * sizeof(uint16_t));
    }
    return staging_.data();
}

void RawISPProcessorGL::process(const RawFrame& frame) { processWithServoCorrection(frame, nullptr); }

void RawISPProcessorGL::processWithServoCorrection(
    const RawFrame& frame, std::shared_ptr<const ServoFrameCorrection> sidecar) {
    const unsigned input = uploadFrame(frame, sidecar);
    if (input == 0) return;
    developUploaded(input, frame.metadata);
    convertForReadback();
}

// Tries the binned development first when the factor is above 1 and falls back to the full one if
// that returns false. The input must be what uploadFrame returned; 0 leaves the output as it was,
// already invalid for a refused frame.
void RawISPProcessorGL::developUploaded(unsigned input, const ImageMetadata& metadata) {
    if (input == 0 || !strategy_) return;
    if (binFactor_ > 1 && developBinned(input, metadata)) {
        outputValid_.store(true, std::memory_order_relaxed);
        return;
    }
    ensureProcessedStorage();
    // getOutputTexture returns this alias, so it has to follow whichever texture is being written.
    developedTexture_ = processedTexture_;
    const ISPParams params = params_;
    // The metadata differs from frame to frame, so the shader parameters are refreshed before
    // every execute.
    strategy_->updateShaderParameters(params, metadata);
    auto* fragment = dynamic_cast<FragmentISPStrategy*>(strategy_.get());
    if (fragment != nullptr) {
        fragment->setRegion(developRegion_[0], developRegion_[1], developRegion_[2], developRegion_[3]);
    }
    strategy_->execute(input, processedTexture_, params);
    // The strategy outlives this call, so the region is lifted again; otherwise it would still
    // limit the next development that does not set one.
    if (fragment != nullptr) fragment->setRegion(0, 0, 0, 0);
    if (processedTexture_ != 0) {
        outputValid_.store(true, std::memory_order_relaxed);
    } else {
        Logger::log(Logger::Error, "RawISPProcessorGL: Processed texture is Invalid after processing");
    }
}

void RawISPProcessorGL::convertForReadback() {
    // Checks the valid flag because a refused frame must not be converted from the previous
    // picture.
    if (useYuvReadback_ && yuvConverter_ && outputValid_.load(std::memory_order_relaxed)) convertToYuv();
}

// Checks the frame, re-initialises when its size changed, uploads it and runs the servo pass
// before the bad-pixel pass. Returns the texture of the last pass that ran, which is the raw
// texture itself when both are off.
unsigned RawISPProcessorGL::uploadFrame(const RawFrame& frame,
                                        const std::shared_ptr<const ServoFrameCorrection>& sidecar) {
    // Only a new frame size re-initialises from here. An ISP that was never initialised, or whose
    // initialisation was cleared or failed, refuses frames until initialize is called.
    if (!initialized_) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Process called before initialization");
        if (!strategy_) {
            Logger::log(Logger::Warning, "RawISPProcessorGL: Process called without valid strategy");
        }
        return 0;
    }
    if (!strategy_) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Process called without valid strategy");
        return 0;
    }
    const int width = static_cast<int>(frame.width);
    const int height = static_cast<int>(frame.height);
    if (width != sourceWidth_ || height != sourceHeight_) {
        if (!initialize(width, height)) {
            LogBuilder(Logger::Error) << "RawISPProcessorGL: failed to reinitialize for frame "
                                      << width << "x" << height;
            return 0;
        }
    }
    // Cleared before the data checks, so a frame refused below leaves no valid output from its
    // predecessor.
    outputValid_.store(false, std::memory_order_relaxed);

    if (!frame.data || frame.data->empty()) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Process called with empty frame data");
        return 0;
    }
    // The upload reads stride x (height - 1) + width samples when rows are padded.
    const uint64_t w = frame.width;
    const uint64_t h = frame.height;
    // The last row needs no padding: width 4, height 3 and stride 6 need 6 x 2 + 4 = 16 samples,
    // against 12 when packed. A height of 0 cannot reach this line, since initialize refuses it,
    // so h - 1 does not wrap.
    const uint64_t required = frame.stride > frame.width ? frame.stride * (h - 1) + w : w * h;
    if (frame.data->size() < required) {
        LogBuilder(Logger::Warning) << "RawISPProcessorGL: Buffer size " << frame.data->size()
                                    << " is smaller than expected " << required;
        return 0;
    }

    if (!uploadRawToTexture(frame.data->data(), frame.stride)) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: raw upload failed");
        return 0;
    }
    unsigned input = rawTexture_;
    input = runServoPass(input, frame, sidecar);
    return runBadPixelPass(input, frame);
}

unsigned RawISPProcessorGL::runServoPass(unsigned input, const RawFrame& frame,
                                         const std::shared_ptr<const ServoFrameCorrection>& sidecar) {
    // One copy is taken under the lock, so the test and the pass below work with the same
    // settings.
    const RawCalibrationServoGpuParams servo = rawCalibrationServoGpuParams();
    // Without a sidecar, a shader text or the switch, the input goes on unchanged and no pass is
    // built.
    if (!servo.runs() || !sidecar || servoSource_.empty()) return input;
    if (!servoPass_) {
        servoPass_ = std::make_unique<RawCalibrationServoPassGL>();
        servoPass_->setShaderSources(vertexSource_, servoSource_);
    }
    const unsigned output = servoPass_->apply(input, sourceWidth_, sourceHeight_, servo, sidecar);
    if (!servoPass_->lastApplySucceeded()) {
        LogBuilder(Logger::Warning) << "RawCalibrationServo GPU bypass: frame=" << frame.width
                                    << "x" << frame.height
                                    << " reason=gpu_pass_failed action=unprocessed_raw";
    }
    return output;
}

unsigned RawISPProcessorGL::runBadPixelPass(unsigned input, const RawFrame& frame) {
    // Enabled alone is not enough: with neither hot nor dead detection chosen there is nothing to
    // correct, and the input passes through.
    if (!badPixel_.enabled || !(badPixel_.detectHot || badPixel_.detectDead)) return input;
    for (const std::string& source : badPixelSources_) {
        if (source.empty()) return input;
    }
    // Built with the first frame that needs it and then kept, taking the shader sources stored at
    // that moment.
    if (!badPixelPass_) {
        badPixelPass_ = std::make_unique<BadPixelPassGL>();
        badPixelPass_->setVertexShaderSource(vertexSource_);
        badPixelPass_->setOptimizedShaderSources(badPixelSources_[0], badPixelSources_[1],
                                                 badPixelSources_[2]);
    }
    return badPixelPass_->apply(input, sourceWidth_, sourceHeight_, frame.metadata, badPixel_);
}

unsigned RawISPProcessorGL::getOutputTexture() const {
    // A negative width in the key means no initialisation has ever succeeded. An ISP that was set
    // up once and then cleared goes on to the check of the texture and the valid flag instead.
    if (!initialized_ && initKey_.sourceWidth < 0) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Requested texture before initialization");
        return 0;
    }
    if (developedTexture_ == 0 || !outputValid_.load(std::memory_order_relaxed)) {
        Logger::log(Logger::Warning, "RawISPProcessorGL: Requested output texture is invalid");
        return 0;
    }
    return developedTexture_;
}

// Needs no new initialisation: developUploaded reads params_ for every frame, so the change shows
// with the next full development.
void RawISPProcessorGL::setParams(const ISPParams& params) {
    params_ = params;
    if (strategy_) strategy_->updateParams(params);
}

bool RawISPProcessorGL::resetForPreviewSource() {
    const bool hasContext = hasCurrentGLContext();
    // Comes before the context test so that the old clip's picture is withdrawn even when the rest
    // cannot be done.
    outputValid_.store(false, std::memory_order_relaxed);
    if (!hasContext) return false;
    // Reads still in flight are forgotten, not delivered, so flush first if their frames are
    // wanted. The ring positions and slot labels below are reset to match.
    retireReadbackFences();
    readbackWriteIndex_ = 0;
    yuvRingIndex_ = 0;
    slotPixelFormats_.fill(0);
    slotBitDepths_.fill(0);
    // Dropping the pass also drops its last result. The shader text is kept, so runServoPass can
    // build it again when the servo is switched on.
    servoPass_.reset();
    params_ = ISPParams{};
    badPixel_ = BadPixelCorrectionParams{};
    setRawCalibrationServoGpuParams(RawCalibrationServoGpuParams{});
    if (strategy_) strategy_->resetForPreviewSource();
    // Back to the plain preview set-up, with output size equal to source size. If an export had
    // changed these, the key differs and the next initialize rebuilds; otherwise it still matches
    // and the textures are reused.
    useYuvReadback_ = false;
    yuvFormat_ = kGpuYuvNV12;
    transformWidth_ = 0;
    transformHeight_ = 0;
    transformAspect_ = 0.0;
    fitRule_ = emFitRule::Fit;
    transformEnabled_ = false;
    // With a factor of 1 the next frame takes the full development even if initialize is not
    // called in between.
    binFactor_ = 1;
    yuvBitDepth_ = 8;
    yuvMsbAligned_ = false;
    // The sink is not owned, so the pointers are only forgotten. An exporter has to set them
    // again, and its counters start from zero.
    encoderWorker = nullptr;
    encoderAbortFlag = nullptr;
    encoderPushTimeoutMs = std::numeric_limits<int64_t>::max();
    pushedFrames.store(0);
    refusedFrames.store(0);
    return true;
}

}  // namespace quorvex::core
