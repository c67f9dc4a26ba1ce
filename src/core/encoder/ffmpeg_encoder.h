// One video file written through FFmpeg: a muxer with one video stream, one encoder chosen from
// the supported candidates, a cached pixel converter, one reusable picture and an asynchronous
// packet writer thread. No audio.
//
// Threads: `open` runs on the caller's thread before anything else touches the encoder;
// `encodeFrame` runs on the encoder worker's encode thread; the writer thread writes packets;
// `close` runs after the encode thread has been joined, `closeFast` may run while it encodes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/encoder/rgb_frame.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace quorvex::core {

class FFmpegEncoder {
public:
    enum CodecType : int32_t { H264 = 0, H265 = 1, ProRes = 2 };

    // Everything that describes one output file.
    struct Settings {
        int32_t width = 0;
        int32_t height = 0;
        double fps = 0.0;  // 0 or less is taken as 24
        int32_t bitrate = 0;  // bit/s, used when crf is negative
        CodecType codec = H264;
        std::string outputPath;  // a file; the container follows its extension
        // When set, the container follows this name's extension instead (a file written under
        // a temporary name and renamed when complete).
        std::string containerPath;
        int32_t crf = -1;  // constant-quality factor; negative selects bit-rate mode
        // "proxy", "lt", "standard", "hq", "4444" or "4444xq"; empty leaves the encoder's default
        std::string proresProfile;
        std::string profile;  // H.264 / H.265 profile name; empty leaves the encoder's default
        std::string title;  // not written when empty
        std::string artist = "QUORVEX";
        std::string comment = "Exported with QUORVEX Ruru";
        double displayAspect = 0.0;  // 0: the frames' own pixel proportions
        uint64_t frameCount = 0;  // 1 switches on the single-frame adjustments
        bool force8Bit = false;  // H.265: 8-bit when `profile` does not decide the depth
    };

    FFmpegEncoder();
    ~FFmpegEncoder();
    FFmpegEncoder(const FFmpegEncoder&) = delete;
    FFmpegEncoder& operator=(const FFmpegEncoder&) = delete;

    // Chooses and opens an encoder, writes the file header and starts the writer thread. False
    // with getLastError() set; a file it created is removed again.
    [[nodiscard]] bool open(const Settings& settings);

    // Converts one frame into the encoder's picture and encodes it (encode thread only).
    bool encodeFrame(const RGBFrame& frame);

    // Finishes the file: drains the encoder, writes every queued packet, the trailer, closes the
    // file. True when all of that succeeded. Harmless on a closed encoder.
    bool close();
    // Abandons the file: queued packets are dropped, no trailer. Safe against a concurrent
    // encodeFrame.
    void closeFast();

    // RGBFrame layout code the read-back should produce for the open encoder (2 without one).
    int getNegotiatedFormat() const;
    // The open encoder's format keeps 10-bit samples in the high bits (P010, P210, P410).
    bool isMSBAligned() const;
    // Bits of the first component of the encoder's pixel format; 8 without an encoder.
    int getBitDepth() const;

    // The last error meant for the user; safe from any thread.
    std::string getLastError() const;
    // The FFmpeg result (AVERROR) of the failed call behind getLastError(): opening or writing
    // the file, its header, a packet, its trailer; 0 when that failure has no such code.
    int getLastErrorCode() const;
    // The system error (errno) an FFmpeg result stands for; 0 for FFmpeg's own errors.
    static int SystemErrorOf(int averror);
    // Name of the encoder that opened, for example "libx264"; set by open only.
    const std::string& getOpenedEncoderName() const { return openedEncoderName; }
    int64_t getWrittenPackets() const { return writtenPackets.load(); }
    int64_t getPendingPackets() const { return pendingPackets.load(); }
    // Payload of the queued packets. The queue holds at most kMaxQueuedPacketBytes of it (and
    // always at least one packet) beside its 120 packets: 120 frames of a large ProRes picture
    // would be gigabytes behind a slow disk.
    uint64_t getPendingPacketBytes() const;
    static constexpr uint64_t kMaxQueuedPacketBytes = uint64_t{64} << 20;
    int64_t getFrameCounter() const { return frameCounter.load(); }

    // Support probe: which candidate encoders open on this machine, cached per codec family.
    static bool IsEncoderSupported(const std::string& name);
    static bool IsProres4444Supported(bool xq);
    static std::vector<std::string> GetSupportedCodecCandidates(CodecType codec);
    static std::vector<std::string> GetCachedSupportedCodecCandidates(CodecType codec);
    static bool IsCodecTypeCurrentlySupported(CodecType codec);
    static std::string GetBestSupportedCodec(CodecType codec);
    static void StartAsyncSupportProbe();
    static bool IsSupportProbeFinished();

private:
    using PacketSink = std::function<bool(const AVPacket*)>;

    bool encodeInternal(AVFrame* picture, const PacketSink& sink);
    void pushPacket(AVPacket* packet);
    void writerLoop();
    void flushWriter(bool drop);
    void cleanup();
    // FFmpeg's text of a result (at most 127 characters).
    static std::string errorText(int averror);
    bool fail(const std::string& text, int code = 0);
    void setLastError(const std::string& text, int code = 0);
    bool openCandidate(const std::string& name, bool prores4444, std::vector<std::string>& tried);
    void removeCreatedOutput();
    bool paintBlack();
    bool makePictureWritable();
    AVFrame* wrapSharedBuffer(const std::shared_ptr<std::vector<uint8_t>>& data);
    bool encodeWithSink(AVFrame* picture);

    Settings settings;
    mutable std::mutex errorMutex;  // guards lastError and its code (encode thread writes, others read)
    std::string lastError;
    int lastErrorCode = 0;
    std::string openedEncoderName;
    AVFormatContext* formatContext = nullptr;
    AVCodecContext* codecContext = nullptr;
    AVStream* stream = nullptr;  // owned by formatContext
    AVFrame* frame = nullptr;
    SwsContext* swsContext = nullptr;
    std::atomic<int64_t> frameCounter{0};  // written by the encode thread, logged by others
    bool createdOutputFile = false;  // open created the file (it did not exist before)

    // Packet writer (guarded by queueMutex unless atomic).
    std::thread writerThread;
    mutable std::mutex queueMutex;
    std::condition_variable queueCv;
    std::deque<AVPacket*> packetQueue;
    std::atomic<bool> writerRunning{false};
    bool dropPending = false;
    std::atomic<bool> writerFailed{false};
    std::string writerError;
    int writerErrorCode = 0;  // the FFmpeg result behind writerError
    std::atomic<int64_t> pendingPackets{0};
    uint64_t pendingBytes = 0;  // payload of the queued packets (guarded by queueMutex)
    std::atomic<int64_t> writtenPackets{0};
    uint64_t maxQueuedPackets = 120;
    std::atomic<bool> fastClosing{false};
};

}  // namespace quorvex::core
