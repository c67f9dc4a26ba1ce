// The fenced read-back ring, its buffer pool and the encoder sink, down to an encoded file read
// back with libavcodec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "core/encoder/encoder_worker.h"
#include "core/encoder/rgb_frame.h"
#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "tests/core/encoder/support_state_scope.h"
#include "tests/core/encoder/video_readback.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/isp/shader_files.h"
#include "tests/core/isp/yuv_layout_decode.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

// Drives the GPU read-back path with synthetic mosaics and checks what reaches the encoder. A test
// develops a frame and issues a read that stays pending in a ring; a later read or a flush
// completes it and pushes it to the attached EncoderWorker. A worker has to be started before it
// accepts frames. Some tests pause the worker or swap a GL entry point to hold the pipeline in a
// chosen state. The last test decodes the finished file and compares it with the developed pixels.
constexpr int kW = 64;
constexpr int kH = 32;

// Four colour patches whose levels move with `index`, so every frame differs from the others.
RawFrame testFrame(int index, int width = kW, int height = kH) {
    RawFrame frame;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.stride = static_cast<uint32_t>(width);
    frame.frameIndex = index;
    frame.metadata.bayerPattern = BayerPattern::RGGB;
    for (int i = 0; i < 4; ++i) {
        frame.metadata.blackLevel[i] = 0.0f;
        frame.metadata.wbGains[i] = 1.0f;
    }
    frame.metadata.whiteLevel = 1023.0f;
    frame.metadata.colorTemperature = 6500;
    frame.data = std::make_shared<SampleBuffer>(static_cast<size_t>(width) * height);
    // Index 9, the highest used here, shifts by 180: the rising 120 reaches 300 and the falling
    // 600 drops to 420, so levels stay between black 0 and white 1023.
    const float shift = 20.0f * static_cast<float>(index);
    const float patches[4][3] = {{120 + shift, 300, 500},
                                 {600, 250 + shift, 90},
                                 {200, 400, 180 + shift},
                                 {700 - shift, 650 - shift, 600 - shift}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The right half adds 1 and the lower half adds 2, so pixel (40, 20) of a 64x32 frame
            // takes patch 3.
            const float* rgb = patches[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)];
            // The tap numbers the position in the 2x2 quad: 0 is red, 1 and 2 are green and 3 is
            // blue, which matches the RGGB pattern set above.
            const int tap = (x & 1) + 2 * (y & 1);
            const float value = tap == 0 ? rgb[0] : (tap == 3 ? rgb[2] : rgb[1]);
            (*frame.data)[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(value);
        }
    }
    return frame;
}

RawFrame shortFrame() {
    RawFrame frame = testFrame(0);
    // A 64x32 frame keeps 2047 of its 2048 samples while its width, height and stride still claim
    // the full size, so the frame contradicts itself.
    frame.data->resize(frame.data->size() - 1);
    return frame;
}

// Replaces one GL entry point for the life of the guard.
class EntryPointSwap {
public:
    // The initialiser list saves the current address before the body overwrites the slot. The slot
    // is held by reference and must outlive the guard.
    EntryPointSwap(GLEntryPointSlot& slot, void* replacement) : slot_(slot), saved_(slot.address()) {
        slot_.store(replacement);
    }
    ~EntryPointSwap() { slot_.store(saved_); }

private:
    GLEntryPointSlot& slot_;
    void* saved_;
};

// Reports a timeout at once, whatever wait was asked for, so the caller has to take its path for
// an unsignalled fence.
GLenum APIENTRY neverSignalled(GLsync, GLbitfield, GLuint64) { return GL_TIMEOUT_EXPIRED; }

// Has to be set before failPackMaps is installed. Once swapped, the slot holds failPackMaps
// itself, and forwarding through it would recurse.
void* g_realMapBufferRange = nullptr;
void* APIENTRY failPackMaps(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
    // Only pack-buffer maps fail; maps of other targets still reach the real function, so the rest
    // of the pipeline keeps working.
    if (target == GL_PIXEL_PACK_BUFFER) return nullptr;
    return reinterpret_cast<PFNGLMAPBUFFERRANGEPROC>(g_realMapBufferRange)(target, offset, length,
                                                                          access);
}

class ReadbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes GoogleTest skip the test body, so no test runs GL calls
        // without a context.
        ASSERT_TRUE(gl_.open()) << gl_.error();
        support_.pinSoftware();
    }

    std::unique_ptr<RawISPProcessorGL> makeIsp(GpuYuvFormat format = kGpuYuvYUV420P,
                                               int bitDepth = 8, bool msbAligned = false) {
        auto isp = std::make_unique<RawISPProcessorGL>();
        isp->setPBOMode(RawISPProcessorGL::ORPHAN);
        isp->setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
        isp->setUseYuvReadback(true);
        isp->setYuvFormat(format);
        isp->setYuvParams(bitDepth, msbAligned);
        isp->setExportTransform(kW, kH, kW, kH, 0.0, emFitRule::Fit);
        // ASSERT macros return void and cannot be used in a function that returns a value. A
        // failed initialize is therefore recorded as a test failure, but the processor is still
        // returned.
        EXPECT_TRUE(isp->initialize(kW, kH)) << isp->lastError();
        return isp;
    }

    FFmpegEncoder::Settings settings(const std::string& file,
                                     FFmpegEncoder::CodecType codec = FFmpegEncoder::H264) {
        FFmpegEncoder::Settings s;
        s.width = kW;
        s.height = kH;
        s.fps = 24.0;
        s.bitrate = 4000000;
        s.codec = codec;
        // The path depends on the file name alone within one test, so a second call with the same
        // name finds the file that the worker wrote.
        s.outputPath = (dir_ / file).string();
        return s;
    }

    // Develops frame `index` and issues its read.
    static bool developAndRead(RawISPProcessorGL& isp, int index) {
        isp.process(testFrame(index));
        RGBFrame templateFrame;
        // The result is that of the read. It can also be false because an older read, completed by
        // this call, could not be delivered.
        return isp.readPixels(templateFrame);
    }

    // Members are destroyed in reverse order, and locals of a test body go before them, so a
    // processor made in a test is destroyed while the context object still exists.
    test::EglTestContext gl_;
    test::SupportStateScope support_;
    test::TempDir dir_;
};

TEST_F(ReadbackTest, FirstThreeReadsPushNothingAndFlushDrainsTheRest) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settings("ring.mp4"), 16)) << worker.getEncoderError();
    ASSERT_EQ(worker.encoder->getNegotiatedFormat(), kRGBFrameYUV420P);
    auto isp = makeIsp();
    // The processor gets a plain pointer to a local. The worker is declared first and so outlives
    // the processor.
    isp->encoderWorker = &worker;

    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(developAndRead(*isp, i));
        EXPECT_EQ(isp->pushedFrames.load(), 0u) << "read " << i;
        EXPECT_EQ(isp->pendingReadbacks(), static_cast<size_t>(i + 1));
    }
    // The fourth read finds three pending and completes the oldest, which gives one pushed and
    // again three pending. The flush then delivers those three, four in all.
    ASSERT_TRUE(developAndRead(*isp, 3));
    EXPECT_EQ(isp->pushedFrames.load(), 1u);
    EXPECT_EQ(isp->pendingReadbacks(), 3u);

    test::LogCapture log;
    EXPECT_TRUE(isp->flush());
    EXPECT_TRUE(log.contains("RawISPProcessorGL: Draining 3 frames from PBO pipeline"));
    EXPECT_EQ(isp->pushedFrames.load(), 4u);
    EXPECT_EQ(isp->refusedFrames.load(), 0u);
    EXPECT_EQ(isp->pendingReadbacks(), 0u);
    EXPECT_EQ(isp->getOutputTexture(), 0u);  // flush clears the output
    // Stopping with true lets the queued frames be encoded first, which is why the count can be
    // checked right after.
    EXPECT_TRUE(worker.stop(true));
    EXPECT_EQ(worker.encodedFrames.load(), 4);
}

// An export keeps one read in flight: each read completes the one before, and the frames still
// arrive in order and whole.
TEST_F(ReadbackTest, OneReadInFlightCompletesEachReadAtTheNext) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settings("depth.mp4"), 16)) << worker.getEncoderError();
    auto isp = makeIsp();
    isp->setReadbackDepth(1);
    // makeIsp has already initialised the processor with its default depth, so initialize runs
    // again after the depth is changed and before any read is issued.
    ASSERT_TRUE(isp->initialize(kW, kH)) << isp->lastError();
    isp->encoderWorker = &worker;
    ASSERT_TRUE(developAndRead(*isp, 0));
    EXPECT_EQ(isp->pushedFrames.load(), 0u);
    // Read i completes read i - 1, so after read 4 four frames are pushed and one is pending; the
    // flush brings the fifth.
    for (int i = 1; i < 5; ++i) {
        ASSERT_TRUE(developAndRead(*isp, i));
        EXPECT_EQ(isp->pushedFrames.load(), static_cast<uint64_t>(i)) << "read " << i;
        EXPECT_EQ(isp->pendingReadbacks(), 1u);
    }
    EXPECT_TRUE(isp->flush());
    EXPECT_EQ(isp->pushedFrames.load(), 5u);
    EXPECT_TRUE(worker.stop(true));
    EXPECT_EQ(worker.encodedFrames.load(), 5);
    // Decoding has to wait for stop, which finishes the file. In the patch sampled below, red
    // alone rises, by 20 levels a frame, so swapped or repeated frames would break the strict
    // increase.
    const auto luma = test::DecodeLuma(settings("depth.mp4").outputPath);
    ASSERT_EQ(luma.size(), 5u);
    // The frames' top-left patch brightens with their index.
    for (size_t i = 1; i < luma.size(); ++i) EXPECT_GT(luma[i].at(2, 2), luma[i - 1].at(2, 2)) << i;
}

TEST_F(ReadbackTest, FramesCarryTheLayoutSizeAndDepthOfTheirSlot) {
    auto isp = makeIsp(kGpuYuvYUV420P10, 10, false);
    EXPECT_EQ(isp->readbackBytes(), RGBFrameLayoutBytes(kRGBFrameYUV420P10, 10, kW, kH));
    EncoderWorker worker;
    auto s = settings("ten.mp4", FFmpegEncoder::H265);
    s.profile = "main10";
    ASSERT_TRUE(worker.start(s, 16)) << worker.getEncoderError();
    ASSERT_EQ(worker.encoder->getNegotiatedFormat(), kRGBFrameYUV420P10);
    // A paused worker leaves the frames in its queue, so the count of 4 below does not depend on
    // how fast it encodes.
    worker.pause();
    isp->encoderWorker = &worker;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(developAndRead(*isp, i));
    EXPECT_TRUE(isp->flush());
    EXPECT_EQ(worker.queuedFrames(), 4u);
    worker.resume();
    EXPECT_TRUE(worker.stop(true)) << worker.getFatalErrorMessage();
    EXPECT_EQ(worker.encodedFrames.load(), 4);
}

TEST_F(ReadbackTest, PoolKeepsAtMostFourBuffersWhenFramesComeBack) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settings("pool.mp4"), 16));
    worker.pause();  // frames wait in the queue holding their buffers
    auto isp = makeIsp();
    isp->encoderWorker = &worker;
    // Nine frames fit the queue of 16, so no push has to wait for the paused worker. Each queued
    // frame holds its own buffer, five more than the pool may keep.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(developAndRead(*isp, i));
    EXPECT_TRUE(isp->flush());
    EXPECT_EQ(isp->pushedFrames.load(), 9u);
    auto pool = isp->bufferPool();
    {
        // The inner scope releases the mutex before the worker is stopped. Holding it across stop
        // could block the frames that hand their buffers back to the pool.
        std::lock_guard<std::mutex> lock(pool->mutex);
        EXPECT_TRUE(pool->buffers.empty());
    }
    worker.stop(false);  // drops the nine queued frames
    std::lock_guard<std::mutex> lock(pool->mutex);
    // Nine buffers come back and the pool stops at its limit; the surplus is not kept.
    EXPECT_EQ(pool->buffers.size(), RawISPProcessorGL::kMaxPooledBuffers);
}

TEST_F(ReadbackTest, PoolOutlivesTheIspWhileFramesAreQueued) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settings("late.mp4"), 16));
    worker.pause();
    // Declared outside the block so the pool can still be inspected once the processor is gone.
    std::shared_ptr<RawISPProcessorGL::BufferPool> pool;
    {
        // The block ends with all five frames queued in the paused worker. They are encoded after
        // the processor is destroyed, and their buffers must still have a pool to return to.
        auto isp = makeIsp();
        isp->encoderWorker = &worker;
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(developAndRead(*isp, i));
        EXPECT_TRUE(isp->flush());
        pool = isp->bufferPool();
    }
    worker.resume();
    EXPECT_TRUE(worker.stop(true));
    EXPECT_EQ(worker.encodedFrames.load(), 5);
    std::lock_guard<std::mutex> lock(pool->mutex);
    EXPECT_LE(pool->buffers.size(), RawISPProcessorGL::kMaxPooledBuffers);
}

TEST_F(ReadbackTest, WithoutWorkerReadsCompleteAndBuffersReturn) {
    auto isp = makeIsp();
    // With no worker attached the completed frames go nowhere, so neither counter moves. Reads 3
    // to 5 complete the first three frames and the flush completes the rest.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(developAndRead(*isp, i));
    EXPECT_TRUE(isp->flush());
    EXPECT_EQ(isp->pushedFrames.load(), 0u);
    EXPECT_EQ(isp->refusedFrames.load(), 0u);
    auto pool = isp->bufferPool();
    std::lock_guard<std::mutex> lock(pool->mutex);
    EXPECT_EQ(pool->buffers.size(), 1u);  // one buffer, reused for every frame
}

TEST_F(ReadbackTest, StoppedWorkerRefusesAndTheCountersSaySo) {
    EncoderWorker worker;  // never started: refuses every push
    auto isp = makeIsp();
    isp->encoderWorker = &worker;
    // The push timeout is kept short so that a push that waits instead of being refused at once
    // cannot stall the test.
    isp->encoderPushTimeoutMs = 50;
    // The reads still succeed, because a refused frame is counted and not treated as a read error.
    // The fourth read completes and loses the first frame, and the flush adds the other three.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(developAndRead(*isp, i));
    EXPECT_EQ(isp->refusedFrames.load(), 1u);
    EXPECT_TRUE(isp->flush());
    EXPECT_EQ(isp->refusedFrames.load(), 4u);
    EXPECT_EQ(isp->pushedFrames.load(), 0u);
}

TEST_F(ReadbackTest, ReadAfterFailedProcessIssuesNoRead) {
    auto isp = makeIsp();
    // The frame is one sample short, so the development fails and leaves no output to read. The
    // read must report that and not queue a stale picture.
    isp->process(shortFrame());
    RGBFrame templateFrame;
    EXPECT_FALSE(isp->readPixels(templateFrame));
    EXPECT_EQ(isp->pendingReadbacks(), 0u);
    RawISPProcessorGL uninitialised;
    EXPECT_FALSE(uninitialised.readPixels(templateFrame));
}

TEST_F(ReadbackTest, FenceThatDoesNotSignalStillDeliversEveryFrame) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settings("fence.mp4"), 16));
    auto isp = makeIsp();
    isp->encoderWorker = &worker;
    test::LogCapture log;
    {
        // The guard covers the flush as well, because reads and flush each wait on fences and log
        // their own message. Reads 3 and 4 deliver two frames and the flush three.
        EntryPointSwap wait(QV_glClientWaitSync, reinterpret_cast<void*>(&neverSignalled));
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(developAndRead(*isp, i)) << "read " << i;
        EXPECT_TRUE(isp->flush());
    }
    EXPECT_EQ(isp->pushedFrames.load(), 5u);
    EXPECT_TRUE(log.contains("RawISPProcessorGL: readback fence wait failed result="));
    EXPECT_TRUE(log.contains("RawISPProcessorGL: flush fence wait failed result="));
    EXPECT_TRUE(worker.stop(true));
    EXPECT_EQ(worker.encodedFrames.load(), 5);
}

TEST_F(ReadbackTest, FailedMapIsReportedToTheCaller) {
    auto isp = makeIsp();
    test::LogCapture log;
    // Saved before the swap below, since failPackMaps forwards other targets through this address.
    g_realMapBufferRange = QV_glMapBufferRange.address();
    {
        EntryPointSwap map(QV_glMapBufferRange, reinterpret_cast<void*>(&failPackMaps));
        // The first three reads only fill the ring. Nothing is mapped until the fourth has to
        // complete the first, so the failure shows up there.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(developAndRead(*isp, i));
        EXPECT_FALSE(developAndRead(*isp, 3));  // the first frame could not be delivered
        EXPECT_FALSE(isp->flush());
    }
    // Frames that could not be mapped are dropped from the ring and not kept for another try.
    EXPECT_EQ(isp->pendingReadbacks(), 0u);
    EXPECT_TRUE(log.contains("RawISPProcessorGL: glMapBufferRange failed for PBO 0"));
    EXPECT_TRUE(log.contains("RawISPProcessorGL: glMapBufferRange failed during flush for PBO"));
    // With mapping back the ring works again.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(developAndRead(*isp, i));
    EXPECT_TRUE(isp->flush());
}

TEST_F(ReadbackTest, SourceSizeChangeDeliversTheReadsAlreadyIssued) {
    EncoderWorker worker;
    auto s = settings("resize.mp4");
    // The output is 32x16 for both source sizes, so frames from before and after the change fit
    // the same encoder.
    s.width = kW / 2;
    s.height = kH / 2;
    ASSERT_TRUE(worker.start(s, 16));
    auto isp = std::make_unique<RawISPProcessorGL>();
    isp->setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
    isp->setUseYuvReadback(true);
    isp->setYuvFormat(kGpuYuvYUV420P);
    isp->setExportTransform(kW, kH, kW / 2, kH / 2, 0.0, emFitRule::Fit);
    ASSERT_TRUE(isp->initialize(kW, kH));
    isp->encoderWorker = &worker;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(developAndRead(*isp, i));
    EXPECT_EQ(isp->pushedFrames.load(), 0u);
    // The source grows from 64x32 to 80x40. The three pending reads belong to the old size and are
    // pushed during this call, before a further read is issued.
    isp->process(testFrame(3, kW + 16, kH + 8));  // re-initialises for the new size
    EXPECT_EQ(isp->pushedFrames.load(), 3u);
    RGBFrame templateFrame;
    ASSERT_TRUE(isp->readPixels(templateFrame));
    EXPECT_TRUE(isp->flush());
    EXPECT_EQ(isp->pushedFrames.load(), 4u);
    EXPECT_TRUE(worker.stop(true)) << worker.getFatalErrorMessage();
    EXPECT_EQ(worker.encodedFrames.load(), 4);
}

TEST_F(ReadbackTest, RgbaReadbackReadsHalfFloatsOfTheSource) {
    auto isp = std::make_unique<RawISPProcessorGL>();
    isp->setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
    ASSERT_TRUE(isp->initialize(kW, kH));
    // Without YUV read-back a pixel is four half floats, 8 bytes, so 64x32 takes 16384 bytes.
    EXPECT_EQ(isp->readbackBytes(), static_cast<uint64_t>(kW) * kH * 8);
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settings("rgba.mp4"), 16));
    // The worker stays paused and its queue is dropped at the end, so this test covers reading and
    // pushing but not encoding.
    worker.pause();
    isp->encoderWorker = &worker;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(developAndRead(*isp, i));
    EXPECT_TRUE(isp->flush());
    EXPECT_EQ(isp->pushedFrames.load(), 2u);
    worker.stop(false);
}

TEST_F(ReadbackTest, ResetForPreviewSourceDetachesTheSinkAndZeroesTheCounters) {
    EncoderWorker worker;
    std::atomic<bool> abort{false};
    auto isp = makeIsp();
    isp->encoderWorker = &worker;
    isp->encoderAbortFlag = &abort;
    isp->encoderPushTimeoutMs = 10;
    // The worker was never started, so the first frame, completed by the fourth read, is refused
    // and three reads stay pending.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(developAndRead(*isp, i));
    EXPECT_EQ(isp->refusedFrames.load(), 1u);
    // The reset has to clear the pending reads and the earlier refusal, and forget both pointers,
    // so that later frames cannot reach this test's worker or flag.
    ASSERT_TRUE(isp->resetForPreviewSource());
    EXPECT_EQ(isp->encoderWorker, nullptr);
    EXPECT_EQ(isp->encoderAbortFlag, nullptr);
    EXPECT_EQ(isp->encoderPushTimeoutMs, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(isp->refusedFrames.load(), 0u);
    EXPECT_EQ(isp->pendingReadbacks(), 0u);
    EXPECT_FALSE(isp->useYuvReadback());
    EXPECT_EQ(isp->yuvBitDepth(), 8);
}

// --- End to end: developed frames through the encoder worker into a file

struct DecodedFrame {
    int width = 0, height = 0, chromaWidth = 0, chromaHeight = 0;
    std::vector<double> y, cb, cr;  // 8-bit scale
};

std::vector<DecodedFrame> decodeFile(const std::string& path) {
    std::vector<DecodedFrame> frames;
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input frees the context itself, so this early return has nothing to
    // release. The caller sees an empty list and fails on the frame count.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return frames;
    avformat_find_stream_info(format, nullptr);
    const AVCodecParameters* par = format->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, par);
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        avformat_close_input(&format);
        return frames;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    auto receive = [&] {
        // One packet may yield no picture or several. The loop ends on a negative result, which
        // means either that more input is needed or that the stream has ended.
        while (avcodec_receive_frame(context, picture) >= 0) {
            const AVPixFmtDescriptor* d =
                av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
            DecodedFrame out;
            out.width = picture->width;
            out.height = picture->height;
            // The shift rounds up. A 64x32 picture has 32x16 chroma in 4:2:0 and 64x32 in 4:4:4,
            // and an odd width of 33 would give 17.
            out.chromaWidth = AV_CEIL_RSHIFT(out.width, d->log2_chroma_w);
            out.chromaHeight = AV_CEIL_RSHIFT(out.height, d->log2_chroma_h);
            // Component index and plane index are taken as the same, which holds for planar
            // formats but not for interleaved chroma.
            auto plane = [&](int index, int w, int h, std::vector<double>& values) {
                const int depth = d->comp[index].depth;
                // Brings codes to the 8-bit scale: at depth 10 the factor is 0.25, so code 512
                // becomes 128.
                const double scale = std::ldexp(1.0, 8 - depth);
                values.resize(static_cast<size_t>(w) * h);
                for (int y = 0; y < h; ++y) {
                    // Rows are stepped by linesize and not by width, because the decoder may pad
                    // them.
                    const uint8_t* row = picture->data[index] +
                                         static_cast<ptrdiff_t>(y) * picture->linesize[index];
                    for (int x = 0; x < w; ++x) {
                        int v = row[x];
                        if (depth > 8) {
                            uint16_t word;
                            // Samples deeper than 8 bits take two bytes, so the byte offset
                            // doubles; memcpy avoids an unaligned or aliased read.
                            std::memcpy(&word, row + 2 * x, 2);
                            v = word;
                        }
                        values[static_cast<size_t>(y) * w + x] = v * scale;
                    }
                }
            };
            plane(0, out.width, out.height, out.y);
            plane(1, out.chromaWidth, out.chromaHeight, out.cb);
            plane(2, out.chromaWidth, out.chromaHeight, out.cr);
            frames.push_back(std::move(out));
            av_frame_unref(picture);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == 0) {
            avcodec_send_packet(context, packet);
            receive();
        }
        av_packet_unref(packet);
    }
    // A null packet puts the decoder into draining mode. Without it, pictures held back for
    // reordering would be missing from the end of the list.
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

// The developed RGBA16F output as floats, row 0 first.
std::vector<float> developedRgba(const RawISPProcessorGL& isp) {
    std::vector<float> pixels(static_cast<size_t>(isp.sourceWidth()) * isp.sourceHeight() * 4);
    QV_glBindTexture(GL_TEXTURE_2D, isp.getOutputTexture());
    QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    QV_glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

struct EndToEndCase {
    const char* name;
    FFmpegEncoder::CodecType codec;
    const char* file;
    const char* profile;
    const char* proresProfile;
    int expectedCode;  // the encoder's negotiated layout
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const EndToEndCase& c, std::ostream* out) { *out << c.name; }

class EndToEndTest : public ReadbackTest, public ::testing::WithParamInterface<EndToEndCase> {};

TEST_P(EndToEndTest, TenDevelopedFramesDecodeAsDeveloped) {
    const EndToEndCase& c = GetParam();
    constexpr int kFrames = 10;
    auto s = settings(c.file, c.codec);
    // A low CRF keeps the loss of the codecs that use it small, so the limits below mainly measure
    // the colour conversion.
    s.crf = 2;
    s.profile = c.profile;
    s.proresProfile = c.proresProfile;
    s.frameCount = kFrames;
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(s, 8)) << worker.getEncoderError();
    // The layout is taken from the started encoder, so the worker has to start before the
    // processor is made. The shader then writes the planes the encoder expects.
    const int code = worker.encoder->getNegotiatedFormat();
    ASSERT_EQ(code, c.expectedCode);
    const GpuYuvFormat layout = gpuYuvFormatOfRGBFrameCode(code);
    const int depth = isGpuYuvTenBit(layout) ? 10 : 8;
    auto isp = makeIsp(layout, depth, worker.encoder->isMSBAligned());
    isp->encoderWorker = &worker;
    // The queue holds 8 frames and the test sends 10, so a push may have to wait for the encoder;
    // the limit keeps a stuck encoder from hanging the test.
    isp->encoderPushTimeoutMs = 90000;

    std::vector<std::vector<float>> developed;
    for (int i = 0; i < kFrames; ++i) {
        isp->process(testFrame(i));
        // The copy is taken between process and readPixels because the next frame replaces the
        // output and flush clears it.
        developed.push_back(developedRgba(*isp));
        RGBFrame templateFrame;
        ASSERT_TRUE(isp->readPixels(templateFrame)) << "frame " << i;
    }
    ASSERT_TRUE(isp->flush());
    EXPECT_EQ(isp->pushedFrames.load(), static_cast<uint64_t>(kFrames));
    ASSERT_TRUE(worker.stop(true)) << worker.getFatalErrorMessage();

    const std::vector<DecodedFrame> decoded = decodeFile(s.outputPath);
    ASSERT_EQ(decoded.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        const DecodedFrame& d = decoded[static_cast<size_t>(i)];
        ASSERT_EQ(d.width, kW);
        ASSERT_EQ(d.height, kH);
        const std::vector<float>& rgba = developed[static_cast<size_t>(i)];
        // Four floats per pixel, row by row: green of pixel (1, 1) is at (64 + 1) * 4 + 1 = 261.
        auto rgbAt = [&](int x, int y, int k) { return rgba[(static_cast<size_t>(y) * kW + x) * 4 + k]; };
        double lumaError = 0.0, lumaWorst = 0.0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const double expected =
                    test::expectedYuv(rgbAt(x, y, 0), rgbAt(x, y, 1), rgbAt(x, y, 2), 8).y;
                const double error = std::fabs(d.y[static_cast<size_t>(y) * kW + x] - expected);
                lumaError += error;
                lumaWorst = std::max(lumaWorst, error);
            }
        }
        lumaError /= kW * kH;
        // Chroma at the converter's sites: column 2j (or j), rows 2c and 2c + 1 averaged in 4:2:0.
        const int stepX = kW / d.chromaWidth;
        // True for 4:2:0, where 16 chroma rows cover 32 picture rows. In 4:4:4 the heights match,
        // stepX is 1 and each site reads its own pixel.
        const bool pairs = d.chromaHeight * 2 == kH;
        double chromaError = 0.0;
        for (int cy = 0; cy < d.chromaHeight; ++cy) {
            for (int cx = 0; cx < d.chromaWidth; ++cx) {
                const int x = cx * stepX;
                double rgb[3];
                for (int k = 0; k < 3; ++k) {
                    // For 4:2:0 the site (5, 3) averages column 10 of rows 6 and 7, before the
                    // conversion to YUV.
                    rgb[k] = pairs ? 0.5 * (rgbAt(x, 2 * cy, k) + rgbAt(x, 2 * cy + 1, k))
                                   : rgbAt(x, cy, k);
                }
                const test::YuvCodes expected = test::expectedYuv(rgb[0], rgb[1], rgb[2], 8);
                const size_t at = static_cast<size_t>(cy) * d.chromaWidth + cx;
                chromaError += std::fabs(d.cb[at] - expected.cb) + std::fabs(d.cr[at] - expected.cr);
            }
        }
        // Cb and Cr errors were added together, hence the factor 2: a 32x16 chroma plane gives
        // 1024 values to average over.
        chromaError /= 2.0 * d.chromaWidth * d.chromaHeight;
        EXPECT_LT(lumaError, 1.0) << c.name << " frame " << i;
        // The worst pixel gets a wider limit than the mean, since a codec may smear the sharp
        // patch borders while the flat areas stay close.
        EXPECT_LT(lumaWorst, 8.0) << c.name << " frame " << i;
        EXPECT_LT(chromaError, 1.5) << c.name << " frame " << i;
    }
}

// The cases cover 8-bit and 10-bit samples and both chroma branches above. The names become part
// of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Codecs, EndToEndTest,
    ::testing::Values(
        EndToEndCase{"H264", FFmpegEncoder::H264, "h264.mp4", "", "", kRGBFrameYUV420P},
        EndToEndCase{"H265Main10", FFmpegEncoder::H265, "h265.mp4", "main10", "",
                     kRGBFrameYUV420P10},
        EndToEndCase{"ProRes4444", FFmpegEncoder::ProRes, "prores.mov", "", "4444",
                     kRGBFrameYUV444P10}),
    [](const ::testing::TestParamInfo<EndToEndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvex::core
