// The DNG export with frames from a fake decoder: stride padding, bad geometry, decode and seek
// failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/dng/dng_exporter.h"
#include "core/decoder/decoder_factory.h"
#include "tests/app/dng/dng_read_back.h"
#include "tests/support/fake_decoder.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using quorvex::app::DngExportContext;
using quorvex::app::DngExporter;
using quorvex::test::FakeDecoder;
using quorvex::test::FakeDecoderConfig;

namespace {

// Selects the branch that ShapedDecoder::decodeNextFrame takes. Padded yields a well-formed frame
// with a wider stride, while the other two values each break one geometry rule and leave the
// remaining fields as the fake set them.
enum class Shape { Padded, StrideBelowWidth, ShortBuffer };

// Hands the fake's frames on with extra samples at the end of every row, or broken geometry.
class ShapedDecoder : public FakeDecoder {
public:
    // The shape is fixed for the decoder's life, so a job sees the same geometry on each frame it
    // decodes.
    ShapedDecoder(FakeDecoderConfig config, Shape shape) : FakeDecoder(std::move(config)), shape_(shape) {}
    bool decodeNextFrame(quorvex::core::RawFrame& out) override {
        if (!FakeDecoder::decodeNextFrame(out)) return false;
        if (shape_ == Shape::StrideBelowWidth) {
            // With the 64-sample rows used here the stride becomes 62, so rows would overlap. The
            // buffer keeps its size, which leaves the stride as the one thing wrong.
            out.stride = out.width - 2;
        } else if (shape_ == Shape::ShortBuffer) {
            // Drops the last sample into a new buffer while stride and height stay as they were,
            // so the buffer misses its geometry by exactly one sample.
            out.data = std::make_shared<quorvex::core::SampleBuffer>(out.data->begin(), out.data->end() - 1);
        } else {
            const uint32_t stride = out.width + 6;
            // For a 64x32 frame this makes 70 * 32 = 2240 samples, of which 192 keep the filler
            // 999. Widening stride to size_t first keeps the product out of 32-bit arithmetic.
            auto padded = std::make_shared<quorvex::core::SampleBuffer>(size_t{stride} * out.height, 999);
            // The fake's rows lie back to back, so row y is read at y * width but written at y *
            // stride: row 1 comes from sample 64 and goes to sample 70.
            for (uint32_t y = 0; y < out.height; ++y)
                std::copy_n(out.data->begin() + size_t{y} * out.width, out.width, padded->begin() + size_t{y} * stride);
            out.data = padded;
            out.stride = stride;
        }
        return true;
    }

private:
    Shape shape_;
};

class DngExporterFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The file has to exist although its text is never parsed, because the exporter reports a
        // missing source before it gets to a decoder.
        clip_ = dir_.writeFile("F.qvxc", "the fake decoder reads nothing");
        out_ = dir_.path() / "out";  // made by the export when the sequence is whole
    }
    // The factory is set through a free function and outlives the fixture, so an empty one is put
    // back to keep the fake out of later tests.
    void TearDown() override { quorvex::core::setLegacyQvxcDecoderFactory({}); }

    void useDecoder(std::function<std::shared_ptr<FakeDecoder>()> make) {
        // Captures make by value, so the factory stays valid after this call returns. It builds a
        // decoder per request, and no decode position or failure setting carries over.
        quorvex::core::setLegacyQvxcDecoderFactory([make] { return make(); });
    }

    quorvex::app::DngExportResult run(uint64_t count) {
        DngExportContext c;
        c.item.filePath = clip_.string();
        c.item.fileName = "F.qvxc";
        c.outputDir = out_.string();
        c.frameCount = count;
        return DngExporter().run(c, 0, nullptr, nullptr, 0, 0, std::chrono::steady_clock::now());
    }

    // DNG files under out_, and any entry anywhere in the test folder besides the clip and out_
    // (a temporary folder left behind).
    size_t dngCount() const {
        // A missing folder counts as zero; without the check the directory iterator would throw.
        // The extension comparison is case-sensitive.
        size_t n = 0;
        if (!fs::exists(out_)) return 0;
        for (const auto& e : fs::directory_iterator(out_)) n += e.path().extension() == ".DNG";
        return n;
    }
    // Looks at the top level of the test folder, so it finds a leftover that sits beside out_ but
    // not one nested deeper.
    size_t strayEntries() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir_.path())) n += e.path() != clip_ && e.path() != out_;
        return n;
    }

    quorvex::test::TempDir dir_;
    fs::path clip_, out_;
    // Both variables are set while the fixture is constructed, so they are in force before SetUp
    // and through the test body.
    quorvex::test::ScopedEnv legacy_{"QUORVEX_USE_LEGACY_QVXC", "1"};
    quorvex::test::ScopedEnv noPreview_{"QUORVEX_DNG_VADO_PREVIEW", "0"};
};

TEST_F(DngExporterFramesTest, StridePaddingNeverReachesTheFile) {
    FakeDecoderConfig config;
    config.header.cfaPhase = 3;
    useDecoder([config] { return std::make_shared<ShapedDecoder>(config, Shape::Padded); });
    const auto result = run(2);
    ASSERT_FALSE(result.failed) << result.error;
    for (int n = 0; n < 2; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "F_%08d.DNG", n);
        const auto back = quorvex::test::ReadDngWithLibRaw((out_ / name).string());
        ASSERT_TRUE(back.ok) << back.error;
        ASSERT_EQ(back.rawWidth, 64u);
        // Builds the 64 * 32 = 2048 real samples row by row. One filler sample let through would
        // change the size or shift the rows after it, and the comparison would fail.
        std::vector<uint16_t> expected;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 64; ++x) expected.push_back(FakeDecoder::sampleValue(n, x, y, 10));
        EXPECT_EQ(back.samples, expected);
        EXPECT_EQ(back.cfa, "GBRG");  // the clip header's phase
    }
}

TEST_F(DngExporterFramesTest, BrokenFramesAndSourcesFailWithTheirTexts) {
    struct Case {
        std::function<std::shared_ptr<FakeDecoder>()> make;
        uint64_t count;
        std::string error;
        size_t written;  // frames written before the failure, removed with the job's folder
    };
    const std::vector<Case> cases = {
        {[] { return std::make_shared<ShapedDecoder>(FakeDecoderConfig{}, Shape::StrideBelowWidth); }, 2,
         "Decoded RAW frame has invalid dimensions or stride", 0},
        {[] { return std::make_shared<ShapedDecoder>(FakeDecoderConfig{}, Shape::ShortBuffer); }, 2,
         "Decoded RAW frame buffer is shorter than its geometry", 0},
        {[] {
             auto d = std::make_shared<FakeDecoder>();
             // Frames 0, 1 and 2 decode before the failure, which gives the three written frames
             // expected below out of the six requested.
             d->failDecodeAt(3, quorvex::core::kDecodeFailureError);
             return d;
         },
         6, "Decode failed before reaching target frame count", 3},
        {[] {
             auto d = std::make_shared<FakeDecoder>();
             d->setSeekFails(true);
             return d;
         },
         2, "Failed to seek source for DNG export", 0},
        {[] {
             FakeDecoderConfig config;
             config.openSucceeds = false;
             return std::make_shared<FakeDecoder>(config);
         },
         2, "Failed to open source for DNG export", 0},
    };
    // The cases share one fixture and output path, so each starts from the empty state that the
    // checks at the end of the loop demand of the one before.
    for (const auto& c : cases) {
        useDecoder(c.make);
        const auto result = run(c.count);
        EXPECT_TRUE(result.failed) << c.error;
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.framesWritten, c.written) << c.error;
        EXPECT_FALSE(fs::exists(out_)) << c.error;  // nothing under the final name
        EXPECT_EQ(dngCount(), 0u) << c.error;
        EXPECT_EQ(strayEntries(), 0u) << c.error;  // nor a temporary folder left behind
    }
}

}  // namespace
