// FFmpegEncoder: the bounded packet queue, its writer thread, and closing the file (finished
// with a trailer, or abandoned).
#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include "core/encoder/ffmpeg_encoder.h"
#include "core/utils/logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace quorvex::core {
namespace {

using Clock = std::chrono::steady_clock;

int64_t millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

// pendingBytes is not atomic, unlike the packet counters, so reading it takes the lock.
uint64_t FFmpegEncoder::getPendingPacketBytes() const {
    std::lock_guard<std::mutex> lock(queueMutex);
    return pendingBytes;
}

// Takes ownership of `packet`, which ends up either in the queue or freed. Blocks the calling
// thread while the queue is full.
void FFmpegEncoder::pushPacket(AVPacket* packet) {
    const auto bytes = static_cast<uint64_t>(std::max(packet->size, 0));
    std::unique_lock<std::mutex> lock(queueMutex);
    // Room means fewer than maxQueuedPackets and a byte total within the limit. With 50 MiB
    // queued, a 20 MiB packet waits, as 70 exceeds 64. An empty queue accepts a packet of any
    // size; otherwise one of 80 MiB would wait forever. A stopping writer also ends the wait.
    queueCv.wait(lock, [this, bytes] {
        const auto pending = static_cast<uint64_t>(pendingPackets.load());
        return !writerRunning ||
               (pending < maxQueuedPackets && (pending == 0 || pendingBytes + bytes <= kMaxQueuedPacketBytes));
    });
    // The wait ends for room or for a stop, so the flag decides which it was; the lock is still
    // held, so it cannot change in between.
    if (writerRunning) {
        packetQueue.push_back(packet);
        ++pendingPackets;
        pendingBytes += bytes;
        lock.unlock();
        queueCv.notify_one();
        return;
    }
    av_packet_free(&packet);  // the writer is stopping and takes no more
}

// Takes packets in order and writes them until writerRunning is cleared. A plain stop still writes
// what is queued; a stop with dropPending discards it.
void FFmpegEncoder::writerLoop() {
    LogBuilder() << "FFmpegEncoder: Async writer thread started";
    try {
        while (true) {
            AVPacket* packet = nullptr;
            {
                std::unique_lock<std::mutex> lock(queueMutex);
                queueCv.wait(lock, [this] { return !packetQueue.empty() || !writerRunning; });
                // The wait lets an empty queue through only when the writer has been stopped, so
                // this is the normal exit after the last packet.
                if (packetQueue.empty()) break;
                if (dropPending) {
                    for (AVPacket* queued : packetQueue) av_packet_free(&queued);
                    packetQueue.clear();
                    pendingPackets = 0;
                    pendingBytes = 0;
                    lock.unlock();
                    queueCv.notify_all();
                    break;
                }
                packet = packetQueue.front();
                packetQueue.pop_front();
                --pendingPackets;
                // The subtraction is clamped because pendingBytes is unsigned and would wrap to a
                // huge value below zero.
                pendingBytes -= std::min<uint64_t>(pendingBytes, static_cast<uint64_t>(std::max(packet->size, 0)));
            }
            // The slot is free before the packet is written, so a blocked pushPacket can continue
            // during the disk access, which happens without the lock.
            queueCv.notify_all();
            // After a failed write the loop keeps taking and freeing packets without writing them.
            // If it stopped instead, the queue would fill up and pushPacket would block.
            if (formatContext != nullptr && !writerFailed) {
                const int ret = av_write_frame(formatContext, packet);
                if (ret >= 0) {
                    ++writtenPackets;
                } else {
                    LogBuilder(Logger::Error) << "Async writer failed to write frame: " << ret;
                    {
                        std::lock_guard<std::mutex> lock(queueMutex);
                        // Only the first failure is kept, since later ones would hide the cause.
                        if (writerError.empty()) {
                            writerError = "failed to write encoded packet: " + errorText(ret);
                            writerErrorCode = ret;
                        }
                    }
                    // Set after the text and code, so that a thread seeing the flag finds both
                    // filled in.
                    writerFailed = true;
                }
            }
            // av_write_frame leaves ownership with the caller, so the packet is freed here whether
            // or not it was written.
            av_packet_free(&packet);
        }
    } catch (const std::exception& e) {
        // An exception leaving a thread function would end the whole process, so it is logged and
        // the thread finishes.
        LogBuilder(Logger::Error) << "FFmpegEncoder: UNHANDLED EXCEPTION in writerLoop: "
                                  << e.what();
    } catch (...) {
        LogBuilder(Logger::Error) << "FFmpegEncoder: UNHANDLED UNKNOWN EXCEPTION in writerLoop";
    }
    LogBuilder() << "FFmpegEncoder: Async writer thread stopped";
}

// Stops the writer and waits for it. With `drop` false the join lasts until the queue has been
// worked off; with true, at most the packet in hand is still written.
void FFmpegEncoder::flushWriter(bool drop) {
    const auto start = Clock::now();
    LogBuilder() << "FFmpegEncoder::flushWriter begin codec=" << openedEncoderName
                 << " pendingPackets=" << pendingPackets.load()
                 << " writtenPackets=" << writtenPackets.load() << " dropPending=" << (drop ? 1 : 0);
    {
        // Both flags change under the mutex, so a thread between testing its condition and going
        // to sleep cannot miss the notification.
        std::lock_guard<std::mutex> lock(queueMutex);
        dropPending = drop;
        writerRunning = false;
    }
    // Wakes the writer and also a pushPacket waiting for room, which then frees its packet.
    queueCv.notify_all();
    if (writerThread.joinable()) writerThread.join();
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // Catches packets left behind if the writer ended early, and resets the counters to match
        // the empty queue.
        for (AVPacket* queued : packetQueue) av_packet_free(&queued);
        packetQueue.clear();
        pendingPackets = 0;
        pendingBytes = 0;
        dropPending = false;
    }
    LogBuilder() << "FFmpegEncoder::flushWriter end codec=" << openedEncoderName
                 << " durationMs=" << millisecondsSince(start)
                 << " writtenPackets=" << writtenPackets.load();
}

// The order matters: drain the encoder, stop the writer, write the trailer, close the file, then
// clean up. A failed step makes the result false, but the later steps still run so that resources
// are released.
bool FFmpegEncoder::close() {
    if (codecContext == nullptr) return true;
    if (fastClosing) {
        // Already abandoned: the file has no trailer and cannot get one now.
        cleanup();
        return false;
    }
    const auto start = Clock::now();
    LogBuilder() << "FFmpegEncoder::close begin codec=" << openedEncoderName
                 << " frameCount=" << frameCounter.load() << " packetsWritten=" << writtenPackets.load()
                 << " pendingPackets=" << pendingPackets.load();
    bool ok = true;

    const auto flushStart = Clock::now();
    // Draining must come before flushWriter, because pushPacket discards packets once
    // writerRunning is false and the delayed last frames would be lost.
    const bool drained = encodeInternal(nullptr, [this](const AVPacket* packet) {
        AVPacket* copy = av_packet_clone(packet);
        if (copy != nullptr) pushPacket(copy);
        return copy != nullptr;
    });
    if (!drained) {
        if (getLastError().empty()) setLastError("failed to flush encoder during close");
        ok = false;
    }
    const int64_t encodeFlushMs = millisecondsSince(flushStart);

    const auto writerStart = Clock::now();
    // Once the writer has been joined, formatContext is no longer used by a second thread, and the
    // trailer can follow the last packet.
    flushWriter(false);
    const int64_t writerFlushMs = millisecondsSince(writerStart);

    if (writerFailed) {
        ok = false;
        // An error recorded earlier is kept, as it is closer to the cause than the writer's own
        // message.
        if (getLastError().empty()) {
            std::string text;
            int code = 0;
            {
                std::lock_guard<std::mutex> lock(queueMutex);
                text = writerError;
                code = writerErrorCode;
            }
            setLastError(text.empty() ? "failed while writing encoded packets" : text, code);
        }
    }

    const auto trailerStart = Clock::now();
    if (formatContext != nullptr) {
        const int ret = av_write_trailer(formatContext);
        if (ret < 0) {
            setLastError("failed to write output trailer: " + errorText(ret), ret);
            LogBuilder(Logger::Error) << "FFmpegEncoder::close trailer failed: ret=" << ret
                                      << " path=" << settings.outputPath;
            ok = false;
        }
    }
    const int64_t trailerMs = millisecondsSince(trailerStart);

    const auto ioStart = Clock::now();
    // Muxers with AVFMT_NOFILE do their own output and have no pb of ours to close.
    if (formatContext != nullptr && !(formatContext->oformat->flags & AVFMT_NOFILE) &&
        formatContext->pb != nullptr) {
        // Closing flushes bytes still buffered, so a full disk may show up only here; the result
        // counts towards success.
        const int ret = avio_closep(&formatContext->pb);
        if (ret < 0) {
            setLastError("failed to close output file: " + errorText(ret), ret);
            LogBuilder(Logger::Error) << "FFmpegEncoder::close file close failed: ret=" << ret
                                      << " path=" << settings.outputPath;
            ok = false;
        }
    }
    const int64_t ioCloseMs = millisecondsSince(ioStart);

    LogBuilder() << "FFmpegEncoder::close end codec=" << openedEncoderName
                 << " encodeFlushMs=" << encodeFlushMs << " writerFlushMs=" << writerFlushMs
                 << " trailerMs=" << trailerMs << " ioCloseMs=" << ioCloseMs
                 << " totalCloseMs=" << millisecondsSince(start)
                 << " packetsWrittenFinal=" << writtenPackets.load()
                 << " pendingPacketsFinal=" << pendingPackets.load()
                 << " writerError=" << (writerFailed ? 1 : 0) << " closeOk=" << (ok ? 1 : 0);
    cleanup();
    return ok;
}

// Leaves codecContext and the picture alone because the encode thread may be inside them; a later
// close() releases them through cleanup and returns false.
void FFmpegEncoder::closeFast() {
    // Set first, so that encodeInternal stops handing over packets while the queue is being
    // dropped.
    fastClosing = true;
    flushWriter(true);
    if (formatContext != nullptr && !(formatContext->oformat->flags & AVFMT_NOFILE) &&
        formatContext->pb != nullptr) {
        // The writer has been joined by now, so it can no longer write through the pb being
        // closed.
        avio_closep(&formatContext->pb);
    }
    LogBuilder() << "FFmpegEncoder::closeFast complete codec=" << openedEncoderName
                 << " frameCount=" << frameCounter.load();
}

}  // namespace quorvex::core
