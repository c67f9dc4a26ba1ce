// The encoder's packet writer against a stalled disk: a named pipe nobody reads stands in for
// it. The queue holds at most 120 packets, and at most 64 MiB of them; the encode thread then
// waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/encoder/ffmpeg_encoder.h"
#include "tests/core/encoder/support_state_scope.h"
#include "tests/support/temp_dir.h"

using namespace quorvex::core;
using quorvex::test::SupportStateScope;
using quorvex::test::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kFrames = 180;

// Noise compresses badly, so every packet is large and the pipe fills after a few.
RGBFrame noiseFrame(uint32_t seed) {
    RGBFrame frame;
    frame.width = kW;
    frame.height = kH;
    frame.pixelFormat = kRGBFrameYUV420P;
    auto data = std::make_shared<std::vector<uint8_t>>(RGBFrameLayoutBytes(3, 8, kW, kH));
    for (auto& byte : *data) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(16 + (seed >> 24) % 220);
    }
    frame.data = std::move(data);
    return frame;
}

// Noise in planar 4:2:2 10-bit, for ProRes packets of a few megabytes.
RGBFrame largeNoiseFrame(uint32_t seed, int width, int height) {
    RGBFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bitDepth = 10;
    frame.pixelFormat = kRGBFrameYUV422P10;
    auto data = std::make_shared<std::vector<uint8_t>>(RGBFrameLayoutBytes(frame.pixelFormat, 10, width, height));
    auto* words = reinterpret_cast<uint16_t*>(data->data());
    for (size_t i = 0; i < data->size() / 2; ++i) {
        seed = seed * 1664525u + 1013904223u;
        words[i] = static_cast<uint16_t>(64 + (seed >> 22) % 876);
    }
    frame.data = std::move(data);
    return frame;
}

class StalledWriter : public testing::Test {
protected:
    void SetUp() override {
        FFmpegEncoder::Settings s;
        s.width = kW;
        s.height = kH;
        s.fps = 25.0;
        s.codec = FFmpegEncoder::H264;
        s.crf = 0;
        for (int i = 0; i < 8; ++i) frames.push_back(noiseFrame(1234u + i));
        start(s, "stall.ts");
    }

    void start(FFmpegEncoder::Settings s, const char* name) {
        scope.pinSoftware();
        path = (dir / name).string();
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        // A reader that does not read yet: the encoder's open does not block, its writes stall.
        readFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(readFd, 0);
        s.outputPath = path;
        ASSERT_TRUE(encoder.open(s)) << encoder.getLastError();
        encodeThread = std::thread([this] {
            for (int i = 0; i < framesToEncode; ++i) {
                if (!encoder.encodeFrame(frames[i % frames.size()])) failures++;
                encoded++;
            }
        });
    }

    void TearDown() override {
        if (encodeThread.joinable()) encodeThread.join();
        if (readerThread.joinable()) readerThread.join();
        if (readFd >= 0) ::close(readFd);
    }

    // Waits until the queue is full and the encode thread stopped making progress.
    void waitForStall() {
        const auto start = Clock::now();
        while (encoder.getPendingPackets() < 120 && Clock::now() - start < std::chrono::seconds(30)) {
            ASSERT_LE(encoder.getPendingPackets(), 120);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(encoder.getPendingPackets(), 120);
        // The frame whose packet filled the queue may still be counted, and one more frame may
        // be encoded before its packet waits: the count must come to rest, short of the clip.
        int before = -1;
        for (int i = 0; i < 30 && encoded != before; ++i) {
            before = encoded;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        EXPECT_EQ(encoder.getPendingPackets(), 120) << "the 121st packet waits";
        EXPECT_EQ(encoded, before) << "the encode thread is blocked";
        EXPECT_LT(encoded, kFrames);
    }

    void startReading() {
        readerThread = std::thread([this] {
            fcntl(readFd, F_SETFL, 0);  // blocking reads from now on
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(readFd, buffer, sizeof(buffer))) != 0) {
                if (n > 0) bytesRead += n;
            }
        });
    }

    SupportStateScope scope;
    TempDir dir;
    std::string path;
    int readFd = -1;
    FFmpegEncoder encoder;
    std::vector<RGBFrame> frames;
    int framesToEncode = kFrames;
    std::thread encodeThread;
    std::thread readerThread;
    std::atomic<int> encoded{0};
    std::atomic<int> failures{0};
    std::atomic<int64_t> bytesRead{0};
};

// ProRes packets of 1920x1080 noise: the queue stops at its payload bound, long before 120.
class StalledWriterLargePackets : public StalledWriter {
protected:
    void SetUp() override {
        FFmpegEncoder::Settings s;
        s.width = 1920;
        s.height = 1080;
        s.fps = 25.0;
        s.codec = FFmpegEncoder::ProRes;
        s.proresProfile = "hq";
        for (int i = 0; i < 4; ++i) frames.push_back(largeNoiseFrame(99u + i, s.width, s.height));
        framesToEncode = 40;
        start(s, "stall.mkv");
    }
};

TEST_F(StalledWriterLargePackets, QueueHoldsAtMostItsPayloadBound) {
    // Wait until packets are queued and the encode thread has stopped making progress.
    const auto start = Clock::now();
    int before = -1;
    while (Clock::now() - start < std::chrono::seconds(60)) {
        before = encoded;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (encoder.getPendingPackets() > 0 && encoded == before) break;
    }
    EXPECT_EQ(encoded, before) << "the encode thread is blocked";
    EXPECT_LT(encoded, framesToEncode);
    const int64_t pending = encoder.getPendingPackets();
    EXPECT_GT(pending, 0);
    EXPECT_LT(pending, 120);
    EXPECT_LE(encoder.getPendingPacketBytes(), FFmpegEncoder::kMaxQueuedPacketBytes);
    // A 1920x1080 noise picture in ProRes HQ is some megabytes: the next one would not fit.
    EXPECT_GT(encoder.getPendingPacketBytes() + 16 * 1024 * 1024, FFmpegEncoder::kMaxQueuedPacketBytes);
    std::thread closer([this] { encoder.closeFast(); });
    startReading();  // the write in progress finishes, then the writer drops the rest
    closer.join();
}

TEST_F(StalledWriter, QueueIsBoundedAndDrainsWhenTheDiskCatchesUp) {
    waitForStall();
    startReading();
    encodeThread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(encoder.close()) << encoder.getLastError();
    EXPECT_EQ(encoder.getWrittenPackets(), kFrames);
    readerThread.join();
    EXPECT_GT(bytesRead, 0);
}

TEST_F(StalledWriter, CloseFastDropsTheQueuedPackets) {
    waitForStall();
    const int64_t writtenBefore = encoder.getWrittenPackets();
    std::thread closer([this] { encoder.closeFast(); });
    // closeFast has told the writer to drop everything; it waits for the write in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    startReading();
    closer.join();
    encodeThread.join();
    EXPECT_LE(encoder.getWrittenPackets(), writtenBefore + 1);
    EXPECT_EQ(encoder.getPendingPackets(), 0);
    EXPECT_EQ(failures, 0) << "frames after closeFast are accepted and discarded";
}

}  // namespace
