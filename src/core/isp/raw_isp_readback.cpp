// RawISPProcessorGL: the fenced read-back ring, the buffer pool and the encoder sink.
#include <algorithm>
#include <cstring>

#include "core/encoder/encoder_worker.h"
#include "core/encoder/rgb_frame.h"
#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

// Copies the GPU's finished pictures to memory without stalling on each one, then hands them to
// the encoder. readPixels queues a copy into a pixel pack buffer, fences it and records the slot
// in pendingReads_; once more than readbackDepth_ reads wait, completeRead maps the oldest and
// pushes it as a frame. flush drains what is left, oldest first, so frames keep their order.
// Everything that touches GL needs the context current on the calling thread, while pooled buffers
// may come back from other threads.
constexpr GLuint64 kFenceTimeoutNs = 1000000000ull;

GLsync asSync(void* fence) { return reinterpret_cast<GLsync>(fence); }

// A timeout and a failed wait both count as not signalled, so callers fall back to glFinish.
bool fenceSignalled(GLenum result) {
    return result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
}

// The flush bit matters because readPixels creates its fence after its own glFlush, so the fence
// may still sit unsubmitted when it is waited on. A missing entry point is reported as a failed
// wait.
GLenum waitSync(void* fence) {
    if (!QV_glClientWaitSync) return GL_WAIT_FAILED;
    return QV_glClientWaitSync(asSync(fence), GL_SYNC_FLUSH_COMMANDS_BIT, kFenceTimeoutNs);
}

// Takes the pointer by reference so that the stored handle is cleared too, which makes a second
// call harmless.
void deleteFence(void*& fence) {
    if (fence != nullptr && QV_glDeleteSync) QV_glDeleteSync(asSync(fence));
    fence = nullptr;
}

}  // namespace

// The passed frame supplies only a default pixel format and bit depth; no pixels are written to
// it. True means the read was queued and, if one was due, an older read was completed.
bool RawISPProcessorGL::readPixels(RGBFrame& frame) {
    if (!initialized_ || !outputValid_.load(std::memory_order_relaxed)) return false;
    if (processedTexture_ == 0) {
        Logger::log(Logger::Warning,
                    "RawISPProcessorGL: Attempting to read pixels from invalid texture");
        return false;
    }
    const int slot = readbackWriteIndex_;
    // With four slots, slot 3 is followed by slot 0. The ring needs at least readbackDepth_ + 1
    // slots, because the new read is issued before the oldest is completed.
    readbackWriteIndex_ = (slot + 1) % packSlots();
    const GpuYuvInfo info = getGpuYuvInfo(yuvFormat_, outputWidth(), outputHeight());
    int pixelFormat = frame.pixelFormat;
    int bitDepth = frame.bitDepth;
    if (useYuvReadback_) {
        const int code = rgbFrameCodeOfGpuYuvFormat(yuvFormat_);
        // A negative code means the YUV format has no frame equivalent, so the caller's format
        // stands.
        if (code >= 0) pixelFormat = code;
        bitDepth = yuvBitDepth_;
    }

    // Rows must be tightly packed: under GL's default alignment of 4, a 6-byte row would take 8
    // bytes.
    QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    QV_glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffers_[static_cast<size_t>(slot)]);
    // Storage is reallocated only when the read size changes, so a steady stream reuses each
    // slot's buffer.
    if (packBufferBytes_[static_cast<size_t>(slot)] != readbackBytes_) {
        QV_glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(readbackBytes_), nullptr,
                        GL_STREAM_READ);
        packBufferBytes_[static_cast<size_t>(slot)] = readbackBytes_;
    }
    int readWidth = sourceWidth_;
    int readHeight = sourceHeight_;
    GLenum readFormat = GL_RGBA;
    GLenum readType = GL_HALF_FLOAT;
    if (useYuvReadback_) {
        readWidth = info.textureWidth;
        readHeight = info.textureHeight;
        readFormat = info.format;
        readType = info.type;
        QV_glBindFramebuffer(GL_FRAMEBUFFER, yuvFramebuffers_[static_cast<size_t>(yuvRingIndex_)]);
    } else {
        QV_glBindFramebuffer(GL_FRAMEBUFFER, displayFramebuffer_);
    }
    QV_glReadBuffer(GL_COLOR_ATTACHMENT0);
    // With a pack buffer bound, the null pointer is offset 0 in that buffer, and the call need not
    // wait for the pixels.
    QV_glReadPixels(0, 0, readWidth, readHeight, readFormat, readType, nullptr);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    QV_glFlush();
    if (const GLenum error = QV_glGetError(); error != GL_NO_ERROR) {
        LogBuilder(Logger::Error) << "RawISPProcessorGL: glReadPixels reported GL error=" << error
                                  << " texW=" << readWidth << " texH=" << readHeight
                                  << " readFmt=" << readFormat << " readType=" << readType;
    }
    void*& fence = fences_[static_cast<size_t>(slot)];
    // completeRead leaves its fence in place, so the slot's previous one is released here.
    deleteFence(fence);
    fence = QV_glFenceSync ? QV_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
    slotPixelFormats_[static_cast<size_t>(slot)] = pixelFormat;
    slotBitDepths_[static_cast<size_t>(slot)] = bitDepth;
    // Format and size are stored per slot, since the frame is built several calls later, when the
    // members may describe another picture. In YUV mode this is the picture's size, not that of
    // the texture read.
    slotWidths_[static_cast<size_t>(slot)] = useYuvReadback_ ? outputWidth() : sourceWidth_;
    slotHeights_[static_cast<size_t>(slot)] = useYuvReadback_ ? outputHeight() : sourceHeight_;
    slotBytes_[static_cast<size_t>(slot)] = readbackBytes_;
    pendingReads_.push_back(slot);
    QV_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

    // At depth 2 the first two calls only queue; the third makes three pending and completes the
    // first.
    if (pendingReads_.size() <= static_cast<size_t>(readbackDepth_)) return true;
    const int oldest = pendingReads_.front();
    pendingReads_.erase(pendingReads_.begin());
    return completeRead(oldest, false);
}

// A changed depth clears initialized_, so readPixels refuses until the processor is set up again.
void RawISPProcessorGL::setReadbackDepth(int pendingReads) {
    const int depth = std::clamp(pendingReads, 1, static_cast<int>(kMaxPendingReads));
    if (depth == readbackDepth_) return;
    readbackDepth_ = depth;
    initialized_ = false;
}

// Clearing outputValid_ first makes readPixels refuse until new output is marked valid. A failed
// slot does not stop the drain; it only turns the result false.
bool RawISPProcessorGL::flush() {
    outputValid_.store(false, std::memory_order_relaxed);
    LogBuilder(Logger::Info) << "RawISPProcessorGL: Draining " << pendingReads_.size()
                             << " frames from PBO pipeline";
    bool allDelivered = true;
    while (!pendingReads_.empty()) {
        const int oldest = pendingReads_.front();
        pendingReads_.erase(pendingReads_.begin());
        if (!completeRead(oldest, true)) allDelivered = false;
    }
    return allDelivered;
}

// Without a fence it returns at once, and the synchronised map in completeRead does the waiting.
void RawISPProcessorGL::waitForFence(int slot, bool duringFlush) {
    void* fence = fences_[static_cast<size_t>(slot)];
    if (fence == nullptr) return;
    const GLenum result = waitSync(fence);
    if (fenceSignalled(result)) return;
    LogBuilder(Logger::Error) << (duringFlush ? "RawISPProcessorGL: flush fence wait failed"
                                              : "RawISPProcessorGL: readback fence wait failed")
                              << " result=" << result << " pbo=" << slot;
    // glFinish completes every command issued so far, this read included; the frame is then
    // in its buffer and is delivered instead of being dropped.
    QV_glFinish();
    LogBuilder(Logger::Warning) << "RawISPProcessorGL: finished GL to complete the read of pbo="
                                << slot;
}

// False means only that the buffer could not be mapped. A frame the encoder refuses is counted in
// refusedFrames and still returns true, as does running with no encoder.
bool RawISPProcessorGL::completeRead(int slot, bool duringFlush) {
    const auto index = static_cast<size_t>(slot);
    QV_glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffers_[index]);
    waitForFence(slot, duringFlush);
    const uint64_t slotBytes = slotBytes_[index];
    const auto bytes = static_cast<GLsizeiptr>(slotBytes);
    const void* mapped = QV_glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
    if (mapped == nullptr) {
        const GLenum error = QV_glGetError();
        if (duringFlush) {
            LogBuilder(Logger::Error)
                << "RawISPProcessorGL: glMapBufferRange failed during flush for PBO " << slot;
        } else {
            LogBuilder(Logger::Error) << "RawISPProcessorGL: glMapBufferRange failed for PBO "
                                      << slot << " readPboSize=" << slotBytes
                                      << " GL_error=" << error;
        }
        QV_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        return false;
    }
    // The pixels are copied out so that the pack buffer can be unmapped at once; GL rejects a read
    // into a buffer that is still mapped.
    std::shared_ptr<std::vector<uint8_t>> buffer = takePooledBuffer(slotBytes);
    std::memcpy(buffer->data(), mapped, static_cast<size_t>(slotBytes));
    QV_glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    QV_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

    RGBFrame frame;
    frame.data = std::move(buffer);
    frame.width = slotWidths_[index];
    frame.height = slotHeights_[index];
    frame.bitDepth = slotBitDepths_[index];
    frame.pixelFormat = slotPixelFormats_[index];
    if (encoderWorker != nullptr) {
        if (encoderWorker->pushFrame(std::move(frame), encoderAbortFlag, encoderPushTimeoutMs)) {
            pushedFrames.fetch_add(1);
        } else {
            refusedFrames.fetch_add(1);
        }
    }
    return true;
}

// Takes the most recently returned vector, or a new one if the pool is empty. The resize happens
// outside the lock, and a vector already of the right size is not refilled.
std::shared_ptr<std::vector<uint8_t>> RawISPProcessorGL::takePooledBuffer(uint64_t bytes) {
    std::unique_ptr<std::vector<uint8_t>> vector;
    {
        std::lock_guard<std::mutex> lock(bufferPool_->mutex);
        if (!bufferPool_->buffers.empty()) {
            vector = std::move(bufferPool_->buffers.back());
            bufferPool_->buffers.pop_back();
        }
    }
    if (!vector) vector = std::make_unique<std::vector<uint8_t>>();
    vector->resize(static_cast<size_t>(bytes));
    // The deleter runs on whichever thread drops the last share, normally an encoder thread.
    std::shared_ptr<BufferPool> pool = bufferPool_;
    // The deleter holds its own share of the pool, so a frame may outlive the processor and still
    // return its buffer.
    return std::shared_ptr<std::vector<uint8_t>>(
        vector.release(), [pool](std::vector<uint8_t>* returned) {
            // Declared before the lock, so when the pool is full the vector is freed after the
            // mutex is released.
            std::unique_ptr<std::vector<uint8_t>> owned(returned);
            std::lock_guard<std::mutex> lock(pool->mutex);
            if (pool->buffers.size() < kMaxPooledBuffers) pool->buffers.push_back(std::move(owned));
        });
}

// Pending reads are dropped, not delivered; flush must run first if their frames are wanted. Each
// fence is waited on so that no copy is still running when the buffers are reused.
void RawISPProcessorGL::retireReadbackFences() {
    for (void*& fence : fences_) {
        if (fence == nullptr) continue;
        if (!fenceSignalled(waitSync(fence))) {
            Logger::log(Logger::Warning,
                        "RawISPProcessorGL: readback fence retirement did not complete; "
                        "finishing GL before reuse");
            QV_glFinish();
        }
        deleteFence(fence);
    }
    pendingReads_.clear();
}

}  // namespace quorvex::core
