/*
 * Checks the decoder against samples known in advance: clips from the synthetic writer, one frame
 * put together bit by bit, and files that are invalid, short or cut after opening. A clip is
 * opened, decodeNext goes through it frame by frame, and the samples land in a ring of buffers or
 * in memory the caller supplies. Thread count, batch size, prefetch, mapping and ring size come
 * from environment variables, so the tests set them before constructing a decoder. The last test
 * calls the two frame decode functions directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/decoder/qvxc_bit_reader.h"
#include "core/decoder/qvxc_rebuilt_decoder.h"
#include "core/decoder/qvxc_tables.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"
#include "tools/qvxc_encoder/qvxc_frame_encoder.h"

namespace quorvex::core {
namespace {

using quorvex::test::ScopedEnv;
using quorvex::test::SyntheticPattern;
using quorvex::test::TempDir;

// 448 x 64: 16 passes of 16 packets, enough for the parallel path (64 packets and more).
constexpr uint32_t kWideW = 448;
// 448 / 4 = 112 groups a pass fill 16 packets of seven exactly, so this clip has no short packets;
// 64 / 4 = 16 passes make 256 packets a frame.
constexpr uint32_t kWideH = 64;

// Writes the header as it is, so impossible sizes reach the file. The rest of the 4096-byte header
// area and the extraBytes after it are zeros.
std::string writeHeaderOnly(const TempDir& dir, const std::string& name, const CINEMADNG_HEADER& header,
                            uint64_t extraBytes) {
    std::string bytes(qvxc::kHeaderAreaBytes + extraBytes, '\0');
    std::memcpy(bytes.data(), &header, sizeof(header));
    return dir.writeFile(name, bytes).string();
}

// Decodes from the current position up to the first status other than Ok, copying each frame
// because the ring may reuse its buffer. An error ends the list just as the end of the clip does,
// so callers must also notice a list that is too short.
std::vector<SampleBuffer> decodeAll(QvxcRebuiltDecoder& decoder) {
    std::vector<SampleBuffer> frames;
    while (decoder.decodeNext() == kRebuiltDecodeOk) frames.push_back(decoder.currentRawFrameBuffer());
    return frames;
}

TEST(QvxcRebuiltDecoder, DecodesExactlyWhatTheEncoderWrote) {
    TempDir dir;
    struct Case { uint32_t w, h; SyntheticPattern pattern; };
    // The sizes reach different layouts: 8 x 8 is a single band, 16 x 24, 64 x 40 and 232 x 56
    // have an unpaired middle band, 4608 x 16 ends its passes with a packet of four groups, and
    // 232 x 56 with one of two.
    for (const Case& c : {Case{8, 8, SyntheticPattern::Noise}, Case{16, 24, SyntheticPattern::Gradient},
                          Case{64, 40, SyntheticPattern::Bars}, Case{4608, 16, SyntheticPattern::Noise},
                          Case{232, 56, SyntheticPattern::Noise}}) {
        const auto path = dir / ("clip_" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".qvxc");
        const auto expected = quorvex::test::writeSyntheticClip(path, c.w, c.h, 2, c.pattern);
        ASSERT_EQ(expected.size(), 2u);
        QvxcRebuiltDecoder decoder;
        ASSERT_TRUE(decoder.open(path.string())) << decoder.lastOpenError();
        EXPECT_TRUE(decoder.lastOpenError().empty());
        EXPECT_EQ(decoder.totalFrames(), 2u);
        EXPECT_EQ(decoder.format().frameSizeBytes, quorvex::test::syntheticFrameSizeBytes(c.w, c.h));
        const auto frames = decodeAll(decoder);
        ASSERT_EQ(frames.size(), 2u) << c.w << "x" << c.h;
        EXPECT_EQ(frames[0], expected[0]) << c.w << "x" << c.h;
        EXPECT_EQ(frames[1], expected[1]) << c.w << "x" << c.h;
        // Were the two frames alike, handing out the first one twice would go unnoticed.
        EXPECT_NE(frames[0], frames[1]);
    }
}

// Bits written out by hand from the format description, independent of our encoder.
std::vector<uint8_t> bytesFromBits(const std::string& bits) {
    // The first character becomes the top bit of the first byte, and a partial last byte is filled
    // with zeros: "101" gives 0xA0.
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    }
    return bytes;
}

// Each pass is one packet of two groups, group 0 for the even columns and group 1 for the odd
// ones, with 10 bits of A, 10 of B and sixteen 3-bit codes apiece. pass0 covers rows 0, 2, 4 and
// 6, and pass2, stored second, rows 1, 3, 5 and 7.
TEST(QvxcRebuiltDecoder, DecodesAHandAssembledFrame) {
    // 8 x 8: one band, so two passes (even rows, odd rows) of two groups in one padded packet.
    const std::string ones48(48, '1');
    const std::string zeros48(48, '0');
    std::string pass0 = "1111111111" "0000000000" + ones48     // g0: A 1023, B 0, all code 7
                        + "0000000101" "0000000101" + zeros48;  // g1: A 5, B 5
    std::string pass2 = "0001100100" "0000101000" + zeros48     // g0: A 100, B 40, all code 0
                        // g1: A 1023, B 0, codes 0 1 2 3 / 4 5 6 7 / 7 6 5 4 / 3 2 1 0
                        + "1111111111" "0000000000" "000001010011" "100101110111" "111110101100"
                          "011010001000";
    // Two groups take 136 bits; without the zeros up to 512 the second pass would start at the
    // wrong bit.
    pass0.resize(512, '0');
    pass2.resize(512, '0');
    auto header = quorvex::test::syntheticClipHeader(8, 8);
    std::string file(4096, '\0');
    std::memcpy(file.data(), &header, sizeof(header));
    const auto frame = bytesFromBits(pass0 + pass2);
    file.append(reinterpret_cast<const char*>(frame.data()), frame.size());
    TempDir dir;
    QvxcRebuiltDecoder decoder(dir.writeFile("hand.qvxc", file).string());
    ASSERT_EQ(decoder.totalFrames(), 1u);
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    const SampleBuffer& plane = decoder.currentRawFrameBuffer();
    // Levels for A 1023 and B 0: code 0 is B, code 7 is A, and codes 1 to 6 read Delta at 584 to
    // 3504.
    uint16_t levels[8] = {0};
    for (int k = 1; k < 7; ++k) levels[k] = qvxc::Delta[std::min(584 * k, 4091)];
    levels[7] = 1023;
    const int g1Codes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            uint16_t want = 0;
            const int j = col / 2;
            // On even rows code 7 throughout gives A, 1023, and code 0 throughout gives B, 5. On
            // odd rows the second group follows its codes: row 5, column 3 has j = 1, index 4 * 2
            // + 1 = 9, code 6 and so levels[6].
            if (row % 2 == 0) {
                want = col % 2 == 0 ? 1023 : 5;
            } else {
                want = col % 2 == 0 ? 40 : levels[g1Codes[4 * (row / 2) + j]];
            }
            EXPECT_EQ(plane[row * 8 + col], want) << "row " << row << " col " << col;
        }
    }
}

TEST(QvxcRebuiltDecoder, RejectsGeometryTheFormatDoesNotDefine) {
    TempDir dir;
    struct Case { uint32_t w, h; const char* reason; };
    // 65536 and 65552 are multiples of 8 and fail on the side limit alone; 65528 x 65528 gets past
    // both of those checks and fails on the size of the plane. The expected text tells which check
    // refused it.
    for (const Case& c : {Case{0, 16, "is 0"}, Case{16, 0, "is 0"}, Case{12, 16, "multiple of 8"},
                          Case{16, 20, "multiple of 8"}, Case{65536, 16, "65536"},
                          Case{16, 65536 + 16, "65536"}, Case{65528, 65528, "too large"}}) {
        auto header = quorvex::test::syntheticClipHeader(c.w, c.h);
        const auto path = writeHeaderOnly(dir, "bad.qvxc", header, 4096);
        QvxcRebuiltDecoder decoder;
        EXPECT_FALSE(decoder.open(path)) << c.w << "x" << c.h;
        EXPECT_NE(decoder.lastOpenError().find(c.reason), std::string::npos) << decoder.lastOpenError();
        EXPECT_FALSE(decoder.isOpen());
        // A decoder with no clip answers End and not Error, so a loop over decodeNext stops at
        // once.
        EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeEnd);
    }
}

TEST(QvxcRebuiltDecoder, RefusesARingThatWouldNeedAbsurdMemory) {
    TempDir dir;
    // 8192 x 8192 is a plane the format allows, but 256 slots of it are 32 GiB.
    const auto path = writeHeaderOnly(dir, "big.qvxc", quorvex::test::syntheticClipHeader(8192, 8192), 0);
    // The refusal has to come at open, from the memory a full ring would need, because the buffers
    // themselves are not allocated until frames are decoded.
    ScopedEnv ring("QUORVEX_REBUILT_RAW_BUFFER_RING", "256");
    QvxcRebuiltDecoder decoder;
    EXPECT_FALSE(decoder.open(path));
    EXPECT_NE(decoder.lastOpenError().find("memory"), std::string::npos) << decoder.lastOpenError();
}

TEST(QvxcRebuiltDecoder, ShortFilesCountWholeFramesOnly) {
    TempDir dir;
    const auto header = quorvex::test::syntheticClipHeader(16, 16);
    const uint64_t f = quorvex::test::syntheticFrameSizeBytes(16, 16);
    QvxcRebuiltDecoder decoder;
    // A header with no frames behind it is a valid, empty clip.
    ASSERT_TRUE(decoder.open(writeHeaderOnly(dir, "empty.qvxc", header, 0)));
    EXPECT_EQ(decoder.totalFrames(), 0u);
    EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeEnd);
    // 640 bytes follow the header: two frames of 256 and half of a third, which is left out of the
    // count.
    ASSERT_TRUE(decoder.open(writeHeaderOnly(dir, "two.qvxc", header, f * 5 / 2)));
    EXPECT_EQ(decoder.totalFrames(), 2u);
    EXPECT_EQ(decoder.locateFrameOffset(1), 4096 + f);
    EXPECT_FALSE(decoder.open(dir.writeFile("tiny.qvxc", std::string(4095, '\0')).string()));
    EXPECT_FALSE(decoder.open((dir / "missing.qvxc").string()));
    EXPECT_FALSE(decoder.open(dir.path().string()));
}

TEST(QvxcRebuiltDecoder, StatusesAndClipRanges) {
    TempDir dir;
    const auto path = dir / "three.qvxc";
    const auto expected = quorvex::test::writeSyntheticClip(path, 16, 16, 3, SyntheticPattern::Noise);
    QvxcRebuiltDecoder decoder(path.string());
    ASSERT_TRUE(decoder.isOpen());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeEnd);
    EXPECT_EQ(decoder.decodedFrames(), 3u);

    // Setting a range also moves the position to its start, so decoding resumes at frame 1
    // although the end had been reached. clipEnd is exclusive: 2 means that frame 1 is the last
    // one delivered.
    ASSERT_TRUE(decoder.setClip(1, 1));
    EXPECT_EQ(decoder.clipEnd(), 2u);
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    EXPECT_EQ(decoder.currentRawFrameBuffer(), expected[1]);
    EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeEnd);

    // A range reaching past the clip is cut to its end, but one that starts there is refused. The
    // refusal does no harm to the range in force, as the seek to frame 2 shows.
    ASSERT_TRUE(decoder.setClip(0, 100));
    EXPECT_EQ(decoder.clipEnd(), 3u);
    EXPECT_FALSE(decoder.setClip(3, 0));
    ASSERT_TRUE(decoder.seekFrame(2));
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    EXPECT_EQ(decoder.currentRawFrameBuffer(), expected[2]);
    EXPECT_FALSE(decoder.seekFrame(3));

    decoder.close();
    EXPECT_FALSE(decoder.isOpen());
    EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeEnd);
    EXPECT_FALSE(decoder.setClip(0, 0));
    EXPECT_TRUE(decoder.currentRawFrameBuffer().empty());
}

TEST(QvxcRebuiltDecoder, RingGrowsOnlyUpToItsLimitAndNeverOverwritesHeldFrames) {
    TempDir dir;
    const auto path = dir / "ring.qvxc";
    const auto expected = quorvex::test::writeSyntheticClip(path, 8, 8, 12, SyntheticPattern::Noise);
    QvxcRebuiltDecoder decoder(path.string());
    ASSERT_TRUE(decoder.isOpen());
    EXPECT_EQ(decoder.ringStats().currentSlots, 4u);
    // A slot cannot be reused while its buffer is held from outside, so keeping these pointers
    // uses up the four slots.
    std::vector<std::shared_ptr<SampleBuffer>> held;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
        held.push_back(decoder.currentRawFrameBufferShared());
    }
    // With four slots held and no room to grow, the decode fails instead of overwriting a held
    // frame, and it stays at frame 4. Raising the limit lets the same call succeed by adding one
    // slot.
    EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeError);
    EXPECT_EQ(decoder.currentFrame(), 4u);
    decoder.setRawFrameBufferGrowthLimit(8);
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    EXPECT_EQ(decoder.ringStats().currentSlots, 5u);
    EXPECT_EQ(decoder.ringStats().growthAllocations, 1u);
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(*held[i], expected[i]) << i;

    // Released frames are reused without growing.
    held.clear();
    for (int i = 5; i < 12; ++i) {
        ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
        EXPECT_EQ(decoder.currentRawFrameBuffer(), expected[i]);
    }
    EXPECT_EQ(decoder.ringStats().currentSlots, 5u);
}

TEST(QvxcRebuiltDecoder, GrowthLimitIsClampedToOneAndTwoHundredFiftySix) {
    TempDir dir;
    const auto path = dir / "many.qvxc";
    // 260 frames are more than the largest ring, so the loop below is ended by the ring and not by
    // the clip. A limit of 1000 is cut to 256; 0 does not take away the four slots the ring starts
    // with.
    quorvex::test::writeSyntheticClip(path, 8, 8, 260, SyntheticPattern::Gradient);
    for (auto [limit, slots] : {std::pair{1000u, 256u}, {0u, 4u}}) {
        QvxcRebuiltDecoder decoder(path.string());
        decoder.setRawFrameBufferGrowthLimit(limit);
        std::vector<std::shared_ptr<SampleBuffer>> held;
        while (decoder.decodeNext() == kRebuiltDecodeOk) held.push_back(decoder.currentRawFrameBufferShared());
        EXPECT_EQ(held.size(), slots) << limit;
    }
    // Starting with one slot makes the lower bound visible: a limit of 0 counts as 1, so one frame
    // decodes and, while it is held, the next one fails.
    ScopedEnv ring("QUORVEX_REBUILT_RAW_BUFFER_RING", "1");
    QvxcRebuiltDecoder decoder(path.string());
    decoder.setRawFrameBufferGrowthLimit(0);
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    auto first = decoder.currentRawFrameBufferShared();
    EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeError);
}

class QvxcRebuiltDecoderPaths : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (dir_ / "wide.qvxc").string();
        expected_ = quorvex::test::writeSyntheticClip(path_, kWideW, kWideH, 4, SyntheticPattern::Noise);
        ASSERT_EQ(expected_.size(), 4u);
    }
    // Decodes the whole clip with the given variables set and, if asked, reports the thread count
    // the decoder chose. scoped is declared before decoder, so it outlives the decoder.
    std::vector<SampleBuffer> decodeWith(std::initializer_list<std::pair<const char*, const char*>> env,
                                         int* threads = nullptr) {
        std::vector<std::unique_ptr<ScopedEnv>> scoped;
        for (const auto& [name, value] : env) scoped.push_back(std::make_unique<ScopedEnv>(name, value));
        QvxcRebuiltDecoder decoder(path_);
        if (threads != nullptr) *threads = decoder.selectDecodeThreadCount();
        return decodeAll(decoder);
    }

    TempDir dir_;
    std::string path_;
    std::vector<SampleBuffer> expected_;
};

// The samples must not depend on which thread takes which packets. The batch of 5 does not divide
// the 256 packets: it leaves 51 full batches and a last one of a single packet.
TEST_F(QvxcRebuiltDecoderPaths, OneAndEightThreadsGiveIdenticalSamples) {
    int one = 0, eight = 0;
    const auto single = decodeWith({{"QUORVEX_REBUILT_DECODE_THREADS", "1"}}, &one);
    const auto parallel = decodeWith({{"QUORVEX_REBUILT_DECODE_THREADS", "8"}}, &eight);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(eight, 8);
    EXPECT_EQ(single, expected_);
    EXPECT_EQ(parallel, expected_);
    // Odd batch sizes cut the packets differently.
    EXPECT_EQ(decodeWith({{"QUORVEX_REBUILT_DECODE_THREADS", "3"}, {"QUORVEX_REBUILT_DECODE_CHUNK_BATCH", "5"}}),
              expected_);
}

TEST_F(QvxcRebuiltDecoderPaths, ParallelFramesMatchWhileAnotherDecoderRuns) {
    // A second clip of the same size (so both decoders use one shared plan) decodes on eight
    // threads all the while; neither decoder may see the other's frames or claims.
    const std::string otherPath = (dir_ / "other.qvxc").string();
    const auto otherExpected =
        quorvex::test::writeSyntheticClip(otherPath, kWideW, kWideH, 4, SyntheticPattern::Bars);
    std::unique_ptr<QvxcRebuiltDecoder> otherDecoder;
    {
        // Opened and started here: the environment is read on this thread only.
        ScopedEnv threads("QUORVEX_REBUILT_DECODE_THREADS", "8");
        otherDecoder = std::make_unique<QvxcRebuiltDecoder>(otherPath);
        ASSERT_EQ(otherDecoder->decodeNext(), kRebuiltDecodeOk);
        ASSERT_EQ(otherDecoder->currentRawFrameBuffer(), otherExpected[0]);
    }
    // The worker counts mismatches instead of asserting; the main thread checks the counts once
    // the worker has ended.
    std::atomic<bool> stop{false};
    std::atomic<int> otherFrames{0};
    std::atomic<int> otherMismatches{0};
    std::thread other([&] {
        QvxcRebuiltDecoder& decoder = *otherDecoder;
        while (!stop.load()) {
            if (decoder.currentFrame() >= decoder.totalFrames()) decoder.seekFrame(0);
            // Read before decoding, because a successful decodeNext moves currentFrame on to the
            // next frame.
            const uint64_t index = decoder.currentFrame();
            if (decoder.decodeNext() != kRebuiltDecodeOk ||
                decoder.currentRawFrameBuffer() != otherExpected[index]) {
                ++otherMismatches;
            }
            ++otherFrames;
        }
    });
    while (otherFrames.load() == 0) std::this_thread::yield();
    for (int round = 0; round < 20; ++round) {
        const auto single = decodeWith({{"QUORVEX_REBUILT_DECODE_THREADS", "1"}});
        const auto parallel = decodeWith({{"QUORVEX_REBUILT_DECODE_THREADS", "8"}});
        ASSERT_EQ(single, expected_) << round;
        ASSERT_EQ(parallel, single) << round;
    }
    // The worker uses otherDecoder and the counters by reference, so it must have ended before
    // they go out of scope.
    stop = true;
    other.join();
    EXPECT_GT(otherFrames.load(), 0);
    EXPECT_EQ(otherMismatches.load(), 0);
}

TEST_F(QvxcRebuiltDecoderPaths, ClaimUnitFollowsThePacketAndThreadCounts) {
    struct Case { uint64_t packets; int threads; uint32_t batch; };
    // The expected batches fit packets / (16 * threads), rounded down and kept within 8 to 1024:
    // 126720 / 128 = 990, 126720 / 64 = 1980 cut to 1024, and 18630 / 128 = 145. A thread count of
    // 0 counts as 1, giving 1024 / 16 = 64.
    for (const Case& c : {Case{768 * 165, 8, 990}, Case{768 * 165, 4, 1024}, Case{270 * 69, 8, 145},
                          Case{1024, 8, 8}, Case{1024, 0, 64}}) {
        EXPECT_EQ(QvxcRebuiltDecoder::defaultChunkBatch(c.packets, c.threads), c.batch)
            << c.packets;
    }
    // 448 x 64 has 256 packets: the default is the smallest unit; the variable overrides it up
    // to 1024 packets.
    struct EnvCase { const char* value; uint32_t batch; };
    // By that rule 256 packets on eight threads give 2, raised to 8. The value "0" leaves the
    // default in place, while "5" is used although it is below the default's minimum.
    for (const EnvCase& c : {EnvCase{nullptr, 8}, EnvCase{"0", 8}, EnvCase{"5", 5},
                             EnvCase{"1024", 1024}, EnvCase{"5000", 1024}}) {
        std::unique_ptr<ScopedEnv> env;
        if (c.value != nullptr)
            env = std::make_unique<ScopedEnv>("QUORVEX_REBUILT_DECODE_CHUNK_BATCH", c.value);
        ScopedEnv threads("QUORVEX_REBUILT_DECODE_THREADS", "8");
        QvxcRebuiltDecoder decoder(path_);
        EXPECT_EQ(decoder.chunkBatch(), c.batch) << (c.value ? c.value : "unset");
        EXPECT_EQ(decodeAll(decoder), expected_);
    }
}

TEST_F(QvxcRebuiltDecoderPaths, OpeningTouchesNoFrameMemory) {
    // Opening reads the header; the ring's buffers appear as frames are decoded into them.
    QvxcRebuiltDecoder decoder(path_);
    ASSERT_TRUE(decoder.isOpen());
    EXPECT_EQ(decoder.ringStats().currentSlots, 4u);
    EXPECT_EQ(decoder.ringStats().capacityBytes, 0u);
    EXPECT_TRUE(decoder.currentRawFrameBuffer().empty());
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    // 448 * 64 * 2 = 57344 bytes. The capacity rises by one buffer a frame until the four slots
    // are filled, and filling a starting slot for the first time does not count as growth.
    const uint64_t slotBytes = uint64_t{kWideW} * kWideH * sizeof(uint16_t);
    EXPECT_EQ(decoder.ringStats().capacityBytes, slotBytes);
    EXPECT_EQ(decoder.currentRawFrameBuffer(), expected_[0]);
    for (int i = 1; i < 4; ++i) ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    EXPECT_EQ(decoder.ringStats().capacityBytes, 4 * slotBytes);
    EXPECT_EQ(decoder.ringStats().growthAllocations, 0u);
    EXPECT_EQ(decoder.ringStats().detachAllocations, 0u);
}

TEST_F(QvxcRebuiltDecoderPaths, PrefetchAndMappingGiveIdenticalSamples) {
    EXPECT_EQ(decodeWith({{"QUORVEX_REBUILT_PREFETCH", "1"}}), expected_);
    EXPECT_EQ(decodeWith({{"QUORVEX_REBUILT_PREFETCH", "1"}, {"QUORVEX_REBUILT_DECODE_THREADS", "4"}}), expected_);
    EXPECT_EQ(decodeWith({{"QUORVEX_REBUILT_PREFETCH", "0"}}), expected_);
    EXPECT_EQ(decodeWith({{"QUORVEX_REBUILT_ALLOW_MMAP", "1"}}), expected_);
    EXPECT_EQ(decodeWith({{"QUORVEX_REBUILT_ALLOW_MMAP", "1"}, {"QUORVEX_REBUILT_DECODE_THREADS", "8"}}), expected_);

    // Prefetch with seeks in between still hands out the right frames.
    ScopedEnv prefetch("QUORVEX_REBUILT_PREFETCH", "1");
    QvxcRebuiltDecoder decoder(path_);
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    // Anything read ahead for frame 1 is useless after this seek and must not be handed out as
    // frame 3. The two decodes in a row after the second seek also cover plain sequential reading.
    ASSERT_TRUE(decoder.seekFrame(3));
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    EXPECT_EQ(decoder.currentRawFrameBuffer(), expected_[3]);
    ASSERT_TRUE(decoder.seekFrame(1));
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    EXPECT_EQ(decoder.currentRawFrameBuffer(), expected_[2]);
}

TEST_F(QvxcRebuiltDecoderPaths, FrameCutShortAfterOpenFailsWithoutAdvancing) {
    for (const char* threads : {"1", "8"}) {
        for (const char* prefetch : {"0", "1"}) {
            ScopedEnv t("QUORVEX_REBUILT_DECODE_THREADS", threads);
            ScopedEnv p("QUORVEX_REBUILT_PREFETCH", prefetch);
            // Each combination needs a whole copy again, because the round before cut its own
            // short.
            const std::string copy = (dir_ / "cut.qvxc").string();
            std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing);
            QvxcRebuiltDecoder decoder(copy);
            ASSERT_EQ(decoder.totalFrames(), 4u);
            ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
            // Frame 3 keeps 100 of its 16384 bytes. The clip's length was fixed at open, so the
            // seek still succeeds and the loss shows as Error, not End, on both tries.
            std::filesystem::resize_file(copy, decoder.locateFrameOffset(3) + 100);
            ASSERT_TRUE(decoder.seekFrame(3));
            EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeError) << threads;
            EXPECT_EQ(decoder.currentFrame(), 3u);
            EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeError);
            ASSERT_TRUE(decoder.seekFrame(2));
            ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
            EXPECT_EQ(decoder.currentRawFrameBuffer(), expected_[2]);
        }
    }
}

TEST_F(QvxcRebuiltDecoderPaths, ExternalOutputBuffer) {
    QvxcRebuiltDecoder decoder(path_);
    // One sample too few is refused, and the position stays at 0, so the same frame can then be
    // decoded into a buffer that is large enough.
    std::vector<uint16_t> small(kWideW * kWideH - 1);
    decoder.setExternalOutputBuffer(small.data(), small.size());
    EXPECT_EQ(decoder.decodeNext(), kRebuiltDecodeError);
    EXPECT_EQ(decoder.currentFrame(), 0u);
    SampleBuffer out(kWideW * kWideH);
    decoder.setExternalOutputBuffer(out.data(), out.size());
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    EXPECT_EQ(out, expected_[0]);
    // The samples went to the caller, so there is no ring buffer to share; passing null and 0
    // switches back to the ring.
    EXPECT_FALSE(decoder.currentRawFrameBufferShared());
    decoder.setExternalOutputBuffer(nullptr, 0);
    ASSERT_EQ(decoder.decodeNext(), kRebuiltDecodeOk);
    EXPECT_EQ(decoder.currentRawFrameBuffer(), expected_[1]);
}

TEST(QvxcRebuiltDecoder, DiagnosticsDescribeThePlanAndTraceGroups) {
    TempDir dir;
    const auto path = dir / "diag.qvxc";
    quorvex::test::writeSyntheticClip(path, 4608, 16, 1, SyntheticPattern::Noise);
    QvxcRebuiltDecoder decoder(path.string());
    ASSERT_TRUE(decoder.isOpen());
    const auto stats = decoder.planStats();
    // 16 rows make four passes of 1152 groups, and 1152 = 164 * 7 + 4 gives 165 packets, the last
    // with four groups. Each packet has one padding entry, since even seven groups leave 36 bits
    // over.
    EXPECT_EQ(stats.groups, 4u * 1152u);
    EXPECT_EQ(stats.packets, 4u * 165u);
    EXPECT_EQ(stats.paddings, 4u * 165u);
    EXPECT_EQ(stats.smallestPacket, 4u);
    EXPECT_EQ(stats.largestPacket, 7u);
    EXPECT_TRUE(stats.offsetsAscend);
    EXPECT_TRUE(stats.offsetsPacketAligned);
    EXPECT_TRUE(stats.groupIndicesContiguous);

    // The diagnostic group decode agrees with the fast one, group after group.
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> frame(decoder.format().frameSizeBytes);
    file.seekg(4096);
    file.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    QvxcBitReader fast(frame.data(), frame.size());
    QvxcBitReader slow(frame.data(), frame.size());
    // Seven groups make up the first packet. The position 68 * g holds no further, as padding
    // comes before the next group. Each path has its own reader, so neither moves the other.
    for (int g = 0; g < 7; ++g) {
        GroupDecodeResult a, b;
        GroupDecodeTrace trace;
        ASSERT_TRUE(decoder.decodeGroupFast(fast, a));
        ASSERT_TRUE(decoder.decodeGroup(slow, b, &trace));
        EXPECT_EQ(trace.bitPosition, 68u * g);
        EXPECT_EQ(a.b, b.b);
        EXPECT_EQ(a.tag, trace.a >> 6);
        EXPECT_EQ(a.bitsConsumed, 68u);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(a.samples[k], b.samples[k]);
            EXPECT_EQ(trace.samples[k], b.samples[k]);
        }
        // Code 0 stands for B itself, so this line tests the groups whose first code is 0.
        EXPECT_EQ(trace.samples[0], trace.codes[0] == 0 ? trace.b : trace.samples[0]);
    }
}

// The two decode paths on the same bytes, whole and cut short.
TEST(QvxcFrameDecodePaths, SequentialAndPacketPathsAgreeAndReportWhereBitsRunOut) {
    const uint32_t w = 232, h = 24;  // 9 packets a pass, the last one short; odd band count
    const auto plane = quorvex::tools::makeSyntheticPlane(SyntheticPattern::Noise, w, h, 7);
    quorvex::tools::QvxcFrameEncoder encoder(w, h);
    std::vector<uint16_t> expected;
    const auto bytes = encoder.encode(plane.data(), &expected);
    QvxcFramePlan plan;
    buildQvxcFramePlan(QvxcFormat::fromSize(w, h), plan);
    const auto& params = qvxcGroupDecodeParams();

    std::vector<uint16_t> sequential(w * h, 0xFFFF), packets(w * h, 0xFFFF);
    QvxcBitReader reader(bytes.data(), bytes.size());
    DecodeFailureLocation where;
    ASSERT_TRUE(decodeQvxcFrameSequential(params, plan, reader, sequential.data(), where));
    // The sequential path has to consume the padding after the last group as well; otherwise 376
    // bits would be left over.
    EXPECT_EQ(reader.bitsRemaining(), 0u);
    ASSERT_TRUE(decodeQvxcChunkRange(params, plan, bytes.data(), bytes.size(), packets.data(), 0,
                                     plan.chunks.size(), false, nullptr));
    EXPECT_EQ(sequential, expected);
    EXPECT_EQ(packets, expected);

    // Cut inside the third group of pass 1 (the bottom band's first pass).
    const uint64_t cut = (qvxc::halfBandStrideBytes(w) * 8 + 2 * 68 + 30) / 8;
    // cut is 596 bytes: 576 for pass 0, nine packets of 64, and 20 for pass 1. Those 160 bits hold
    // groups 0 and 1, 136 bits in all, and 24 bits of group 2, where the reader runs out.
    QvxcBitReader shortReader(bytes.data(), cut);
    EXPECT_FALSE(decodeQvxcFrameSequential(params, plan, shortReader, sequential.data(), where));
    EXPECT_EQ(where.pass, 1u);
    EXPECT_EQ(where.groupIndex, 2u);
    std::atomic<uint64_t> failed{kNoFailedChunk};
    // This path reports a packet and not a group: the cut lies in the first packet of pass 1,
    // which is number 9 after the packets 0 to 8 of pass 0.
    EXPECT_FALSE(decodeQvxcChunkRange(params, plan, bytes.data(), cut, packets.data(), 0,
                                      plan.chunks.size(), false, &failed));
    EXPECT_EQ(failed.load(), 9u);  // the first packet of the second pass
    EXPECT_EQ(plan.chunks[9].pass, 1u);
    EXPECT_EQ(plan.chunks[9].firstGroupInPass, 0u);
}

}  // namespace
}  // namespace quorvex::core
