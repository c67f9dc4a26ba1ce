/*
 * Checks the decoder adapter built on the library, from turning a clip header into image metadata
 * to opening, playing, seeking and closing clips. Playback tests write a small noise clip, keep
 * the samples the writer returns and compare decoded planes with them. The adapter must be open
 * before it can decode or seek, and the failure reason is read right after the call it belongs to.
 * A factory test lets an environment variable pick the back end and requires both back ends to
 * deliver equal frames.
 */
#include "video_codec/adapters/qvxc_decoder_adapter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/decoder/decoder_factory.h"
#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"
#include "video_codec/adapters/legacy_qvxc_decoder_registration.h"

namespace fs = std::filesystem;
using quorvex::core::BayerPattern;
using quorvex::core::ImageMetadata;
using quorvex::core::QVXCDecoderAdapter;
using quorvex::core::RawFrame;
using quorvex::test::TempDir;

namespace {

// Returns one sample buffer per frame, so expected[i] is the answer for frame i.
std::vector<quorvex::core::SampleBuffer> clip(const fs::path& path, uint32_t frames, uint32_t w = 32, uint32_t h = 16) {
    return quorvex::test::writeSyntheticClip(path, w, h, frames, quorvex::test::SyntheticPattern::Noise);
}

// Copies width samples from the start of each row at y * stride, which drops any padding at the
// row ends. The result has width * height samples and compares directly with the buffers from
// clip(). Widening y to size_t first keeps the product out of 32-bit arithmetic.
std::vector<uint16_t> plane(const RawFrame& f) {
    std::vector<uint16_t> out;
    for (uint32_t y = 0; y < f.height; ++y)
        out.insert(out.end(), f.data->begin() + size_t{y} * f.stride, f.data->begin() + size_t{y} * f.stride + f.width);
    return out;
}

}  // namespace

TEST(QvxcDecoderAdapterMetadata, HeaderRules) {
    struct Case {
        uint8_t bitDepth;
        uint16_t white;
        uint8_t black;
        int bitsAfter;
        float whiteAfter;
        float blackAfter;
    };
    // Depths 7 and 17 fall back to 10, while 8 and 16 are kept. A white level of 0 becomes the
    // largest value of the depth, so 12 bits give 4095. At 10 bits, black levels 0 and 255 are
    // replaced by 32. At 13, 14 and 16 bits the result is 32 << (bits - 10), or 256, 512 and 2048,
    // whatever the header byte says.
    const Case cases[] = {
        {7, 1023, 32, 10, 1023, 32},  {17, 1023, 32, 10, 1023, 32}, {12, 0, 32, 12, 4095, 32},
        {10, 1023, 0, 10, 1023, 32},  {10, 1023, 255, 10, 1023, 32}, {14, 0, 64, 14, 16383, 512},
        {13, 8191, 100, 13, 8191, 256}, {16, 0, 10, 16, 65535, 2048}, {8, 255, 5, 8, 255, 5},
    };
    for (const Case& c : cases) {
        CINEMADNG_HEADER h;
        h.bitDepth = c.bitDepth;
        h.whiteLevel = c.white;
        h.blackLevel = c.black;
        const ImageMetadata m = QVXCDecoderAdapter::metadataFromHeader(h, ImageMetadata{});
        EXPECT_EQ(m.bitDepth, c.bitsAfter) << int(c.bitDepth);
        EXPECT_EQ(m.whiteLevel, c.whiteAfter) << int(c.bitDepth);
        for (float b : m.blackLevel) EXPECT_EQ(b, c.blackAfter) << int(c.bitDepth) << " black " << int(c.black);
    }
}

TEST(QvxcDecoderAdapterMetadata, GainsPatternTemperatureIso) {
    CINEMADNG_HEADER h;
    // A gain is the reciprocal of its neutral value. Zero has no reciprocal and gives 1, and 0.01
    // would give 100 but is capped at 64. asShotNeutral[0] feeds wbGains[1] and asShotNeutral[2]
    // feeds wbGains[2].
    h.asShotNeutral[0] = 0.0f;
    h.asShotNeutral[2] = 0.01f;
    // Zero means no temperature in the header, so the one in the previous metadata, 4300, carries
    // over.
    h.colorTemperature = 0;
    h.tint = 2.5f;
    // Small ISO values are indexes: 3 stands for 1250 and sets the flag. The 800 used further down
    // is taken literally and clears it.
    h.nISO = 3;
    h.cfaPhase = 0;
    ImageMetadata previous;
    previous.colorTemperature = 4300;
    bool fromIndex = false;
    ImageMetadata m = QVXCDecoderAdapter::metadataFromHeader(h, previous, &fromIndex);
    EXPECT_EQ(m.wbGains[0], 1.0f);
    EXPECT_EQ(m.wbGains[1], 1.0f);
    EXPECT_EQ(m.wbGains[2], 64.0f);
    EXPECT_EQ(m.wbGains[3], 1.0f);
    EXPECT_EQ(m.colorTemperature, 4300u);
    EXPECT_EQ(m.tint, 2.5f);
    EXPECT_EQ(m.iso, 1250);
    EXPECT_TRUE(fromIndex);
    EXPECT_EQ(m.bayerPattern, BayerPattern::GRBG);
    h.nISO = 800;
    h.asShotNeutral[0] = 0.5f;
    // Phases 0 to 3 each select their own pattern. Phase 4 is outside that range and falls back to
    // RGGB.
    const BayerPattern byPhase[] = {BayerPattern::GRBG, BayerPattern::RGGB, BayerPattern::BGGR, BayerPattern::GBRG,
                                    BayerPattern::RGGB};
    for (uint8_t phase = 0; phase < 5; ++phase) {
        h.cfaPhase = phase;
        m = QVXCDecoderAdapter::metadataFromHeader(h, previous, &fromIndex);
        EXPECT_EQ(m.bayerPattern, byPhase[phase]);
    }
    EXPECT_EQ(m.iso, 800);
    EXPECT_FALSE(fromIndex);
    // 1 / 0.5 = 2. The gain stays in slot 1 although the last phase gave RGGB, so the order of the
    // gains does not follow the pattern.
    EXPECT_EQ(m.wbGains[1], 2.0f);
}

TEST(QvxcDecoderAdapter, PlaysAClipAndReportsTheEnd) {
    TempDir dir;
    const auto expected = clip(dir / "a.qvxc", 4);
    QVXCDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open((dir / "a.qvxc").string()));
    EXPECT_STREQ(adapter.backendName(), "legacy");
    EXPECT_EQ(adapter.getFrameCount(), 4);
    EXPECT_EQ(adapter.getWidth(), 32);
    EXPECT_EQ(adapter.getHeight(), 16);
    EXPECT_EQ(adapter.getFPS(), 24.0);
    EXPECT_EQ(adapter.getHeader().width, 32u);
    RawFrame frame;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(adapter.decodeNextFrame(frame)) << i;
        EXPECT_EQ(plane(frame), expected[i]) << i;
        EXPECT_EQ(frame.frameIndex, i);
        EXPECT_EQ(frame.timestampUs, quorvex::core::frameTimestampUs(i, 24.0));
        // Both members must point at the same buffer, not at two equal copies.
        EXPECT_EQ(frame.sourceData, frame.data);
    }
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), quorvex::core::kDecodeFailureEndOfClip);

    // With four frames the valid targets are 0 to 3. A valid seek also brings the adapter back
    // from the end of the clip.
    EXPECT_FALSE(adapter.seek(4));
    EXPECT_FALSE(adapter.seek(-1));
    ASSERT_TRUE(adapter.seek(3));
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(plane(frame), expected[3]);
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), quorvex::core::kDecodeFailureEndOfClip);
}

TEST(QvxcDecoderAdapter, ReusesAnUnsharedFrameBuffer) {
    TempDir dir;
    clip(dir / "a.qvxc", 2);
    QVXCDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open((dir / "a.qvxc").string()));
    RawFrame frame;
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    // A raw pointer is kept on purpose: a copy of frame.data would count as sharing and force a
    // new buffer.
    const auto* buffer = frame.data.get();
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(frame.data.get(), buffer);
    auto held = frame.data;  // shared elsewhere: the next frame gets a new buffer
    // Both frames of the clip are used up, so decoding again needs a rewind.
    ASSERT_TRUE(adapter.seek(0));
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    // held keeps the old buffer alive, so its address cannot be handed out again and the
    // comparison is reliable.
    EXPECT_NE(frame.data.get(), held.get());
}

TEST(QvxcDecoderAdapter, CloseKeepsGeometryAndRefusesDecoding) {
    TempDir dir;
    clip(dir / "a.qvxc", 3);
    QVXCDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open((dir / "a.qvxc").string()));
    adapter.close();
    EXPECT_EQ(adapter.getFrameCount(), 3);
    // Closing is not a failure and leaves reason 0. Only the decode after it sets an error.
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), 0);
    RawFrame frame;
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), quorvex::core::kDecodeFailureError);
    EXPECT_FALSE(adapter.seek(0));
    // Unlike the frame count, the header goes back to its default values.
    EXPECT_EQ(adapter.getHeader().width, CINEMADNG_HEADER{}.width);
}

TEST(QvxcDecoderAdapter, FailedOpensLeaveTheAdapterClosed) {
    TempDir dir;
    clip(dir / "a.qvxc", 2);
    clip(dir / "B.QVXC", 2);
    QVXCDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open((dir / "a.qvxc").string()));
    // The failed open also drops the clip that was open before, so the decode below has nothing to
    // read.
    EXPECT_FALSE(adapter.open((dir / "missing.qvxc").string()));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), quorvex::core::kDecodeFailureSourceInaccessible);
    RawFrame frame;
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), quorvex::core::kDecodeFailureError);

    ASSERT_TRUE(adapter.open((dir / "a.qvxc").string()));
    EXPECT_FALSE(adapter.open((dir / "B.QVXC").string()));  // the library wants ".qvxc" in lower case
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), quorvex::core::kDecodeFailureError);
    EXPECT_FALSE(adapter.seek(0));
    // A directory exists but is no readable input file, so it gets the same reason as a missing
    // path.
    EXPECT_FALSE(adapter.open(dir.path().string()));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), quorvex::core::kDecodeFailureSourceInaccessible);
}

TEST(QvxcDecoderAdapter, ShrunkOrVanishedFileFailsTheDecode) {
    TempDir dir;
    const auto path = dir / "a.qvxc";
    clip(path, 3);
    QVXCDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open(path.string()));
    // Frame data starts at byte 4096, so this keeps the header area and cuts off every frame after
    // the adapter has already counted three.
    fs::resize_file(path, 4096);
    RawFrame frame;
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), quorvex::core::kDecodeFailureError);
    EXPECT_FALSE(frame.data);
    fs::remove(path);
    // Either the seek or the decode may be the step that refuses. The reason checked next is what
    // tells a vanished file from a short one.
    EXPECT_FALSE(adapter.seek(0) && adapter.decodeNextFrame(frame));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), quorvex::core::kDecodeFailureSourceInaccessible);
}

TEST(LegacyDecoderFactory, EnvironmentSelectsTheLibraryAdapter) {
    TempDir dir;
    const auto expected = clip(dir / "f.qvxc", 5, 64, 24);
    quorvex::core::registerLegacyQvxcDecoder();
    const std::string path = (dir / "f.qvxc").string();
    {
        quorvex::test::ScopedEnv env("QUORVEX_USE_LEGACY_QVXC", "1");
        auto decoder = quorvex::core::CreateDecoderForSource(path);
        auto* clipDecoder = dynamic_cast<quorvex::core::QvxcDecoderBase*>(decoder.get());
        ASSERT_NE(clipDecoder, nullptr);
        EXPECT_STREQ(clipDecoder->backendName(), "legacy");
        ASSERT_TRUE(decoder->open(path));
        quorvex::core::QvxcRebuiltDecoderAdapter rebuilt;
        ASSERT_TRUE(rebuilt.open(path));
        EXPECT_EQ(decoder->getFrameCount(), rebuilt.getFrameCount());
        // Play, jump back, play on: both back ends deliver the same frames.
        const long long order[] = {0, 1, 2, 1, 2, 3, 4};
        RawFrame a, b;
        for (size_t i = 0; i < std::size(order); ++i) {
            // Seeks only where the order jumps. At i = 3 the target is 1 after 2, so both decoders
            // seek, and the other steps rely on plain sequential decoding.
            if (i > 0 && order[i] != order[i - 1] + 1) {
                ASSERT_TRUE(decoder->seek(order[i]));
                ASSERT_TRUE(rebuilt.seek(order[i]));
            }
            ASSERT_TRUE(decoder->decodeNextFrame(a));
            ASSERT_TRUE(rebuilt.decodeNextFrame(b));
            EXPECT_EQ(plane(a), plane(b)) << "frame " << order[i];
            EXPECT_EQ(plane(a), expected[order[i]]);
            EXPECT_EQ(a.frameIndex, b.frameIndex);
            EXPECT_EQ(a.timestampUs, b.timestampUs);
        }
    }
    // Of the values tried here only "1" selects the library. The null entry stands for an unset
    // variable.
    for (const char* value : {"0", "yes", static_cast<const char*>(nullptr)}) {
        quorvex::test::ScopedEnv env("QUORVEX_USE_LEGACY_QVXC", value);
        auto decoder = quorvex::core::CreateDecoderForSource(path);
        auto* clipDecoder = dynamic_cast<quorvex::core::QvxcDecoderBase*>(decoder.get());
        ASSERT_NE(clipDecoder, nullptr);
        EXPECT_STREQ(clipDecoder->backendName(), "rebuilt") << (value ? value : "unset");
    }
    // The registration is global to the process, so it is cleared for the tests that run later.
    quorvex::core::setLegacyQvxcDecoderFactory({});
}

TEST(LegacyDecoderFactory, IsReadableInputFile) {
    TempDir dir;
    // One byte is enough, because the check looks at the file's accessibility and not at its
    // contents.
    const auto file = dir.writeFile("x.qvxc", "x");
    EXPECT_TRUE(quorvex::core::IsReadableInputFile(file.string()));
    EXPECT_FALSE(quorvex::core::IsReadableInputFile(""));
    EXPECT_FALSE(quorvex::core::IsReadableInputFile(dir.path().string()));
    EXPECT_FALSE(quorvex::core::IsReadableInputFile((dir / "none").string()));
    // Links are followed, so a link to a regular file counts as one.
    fs::create_symlink(file, dir / "link.qvxc");
    EXPECT_TRUE(quorvex::core::IsReadableInputFile((dir / "link.qvxc").string()));
}
