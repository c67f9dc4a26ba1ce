// The preview renderer and previews embedded by the DNG export, on an EGL context (no display).
#include "app/dng/dng_preview_renderer.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <filesystem>

#include "app/dng/dng_exporter.h"
#include "tests/app/dng/dng_read_back.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using quorvex::app::DngExportContext;
using quorvex::app::DngExporter;
using quorvex::app::DngPreviewBuffer;
using quorvex::app::VadoDngPreviewRenderer;
using quorvex::test::TempDir;

namespace {

// Top half bright, bottom half dark.
std::vector<uint16_t> splitPlane(uint32_t width, uint32_t height) {
    // The cast makes the multiplication run in size_t. The halves meet at row height / 2, so 128
    // rows give 64 rows of 800 and 64 rows of 40.
    std::vector<uint16_t> plane(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) plane[size_t{y} * width + x] = y < height / 2 ? 800 : 40;
    return plane;
}

// Mean of the RGB bytes of rows [first, last).
double rowMean(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t first, uint32_t last) {
    // Row first is included and row last is not. The rows are packed at width * 3 bytes, and last
    // must be greater than first or the division below is by zero.
    double sum = 0;
    for (uint32_t y = first; y < last; ++y)
        for (uint32_t x = 0; x < width * 3; ++x) sum += rgb[size_t{y} * width * 3 + x];
    return sum / ((last - first) * width * 3.0);
}

struct Decoded {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Decodes one JPEG from memory to packed RGB. libjpeg's standard error handler ends the process on
// a fatal error, so a broken stream stops the whole test program instead of failing one
// expectation.
Decoded decodeJpeg(const uint8_t* data, size_t size) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be attached before jpeg_create_decompress, which already reports
    // through it, and must live as long as info.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header fills in default output settings, so the RGB choice counts only when made
    // after it and before jpeg_start_decompress, which also settles output_width and
    // output_height.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Decoded out{info.output_width, info.output_height, {}};
    out.rgb.resize(size_t{out.width} * out.height * 3);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the
    // destination row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + size_t{info.output_scanline} * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

TEST(DngPreviewSize, LongSideAtMost1024) {
    struct Case {
        int w, h, ew, eh;
    };
    // Sizes that fit are not enlarged. Larger ones are scaled by 1024 / long side and rounded:
    // 3072 * 1024 / 4608 = 682.67 gives 683, and 2 * 1024 / 3000 = 0.68 gives 1, so the short side
    // does not become 0.
    const Case cases[] = {{4608, 3072, 1024, 683}, {800, 600, 800, 600}, {1, 1, 1, 1},
                          {3000, 2, 1024, 1},      {2, 3000, 1, 1024}, {1024, 1024, 1024, 1024}};
    for (const auto& c : cases) {
        int w = 0, h = 0;
        VadoDngPreviewRenderer::PreviewSize(c.w, c.h, w, h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
}

TEST(DngPreviewRenderer, RendersTheRightWayUpAndCleansUpTwice) {
    quorvex::core::RawFrame frame;
    frame.width = 256;
    frame.height = 128;
    frame.stride = 256;
    frame.data = std::make_shared<quorvex::core::SampleBuffer>(splitPlane(256, 128));
    frame.metadata.bayerPattern = quorvex::core::BayerPattern::RGGB;

    VadoDngPreviewRenderer renderer;
    std::string error;
    quorvex::core::ISPParams params;
    ASSERT_TRUE(renderer.initialize(params, 256, 128, error)) << error;
    EXPECT_EQ(renderer.outputWidth(), 256);
    EXPECT_EQ(renderer.outputHeight(), 128);
    DngPreviewBuffer buffer;
    ASSERT_TRUE(renderer.render(frame, buffer, error)) << error;
    ASSERT_TRUE(buffer.pixels);
    ASSERT_EQ(buffer.width, 256u);
    ASSERT_EQ(buffer.height, 128u);
    ASSERT_EQ(buffer.pixels->size(), 256u * 128 * 3);
    // The bright half ends at row 64. Rows 8 to 55 and 72 to 119 stay 8 rows clear of that edge
    // and of the borders, where filtering could mix values. An upside-down result would make top
    // the smaller mean.
    const double top = rowMean(*buffer.pixels, 256, 8, 56);
    const double bottom = rowMean(*buffer.pixels, 256, 72, 120);
    EXPECT_GT(top, bottom + 60) << "top " << top << " bottom " << bottom;

    renderer.cleanup();
    // A second cleanup must do no harm, and a render after it must fail with a message instead of
    // drawing.
    renderer.cleanup();
    EXPECT_FALSE(renderer.render(frame, buffer, error));
    EXPECT_EQ(error, "DNG preview GL context is unavailable");
}

TEST(DngPreviewExport, EveryFrameCarriesAnUprightPreviewAndExactSamples) {
    TempDir dir;
    const auto clip = dir.path() / "P.qvxc";
    auto header = quorvex::test::syntheticClipHeader(256, 64);
    const std::vector<quorvex::core::SampleBuffer> planes = {splitPlane(256, 64), splitPlane(256, 64)};
    const auto expected = quorvex::test::writeClipFromPlanes(clip, header, planes);
    const auto out = dir.path() / "out";
    // The export makes the folder when the sequence is whole.
    DngExportContext c;
    c.item.filePath = clip.string();
    c.item.fileName = "P.qvxc";
    c.outputDir = out.string();
    c.frameCount = 2;
    quorvex::test::ScopedEnv previews("QUORVEX_DNG_VADO_PREVIEW", nullptr);
    const auto result = DngExporter().run(c, 0, nullptr, nullptr, 0, 0, std::chrono::steady_clock::now());
    ASSERT_FALSE(result.failed) << result.error;
    ASSERT_EQ(result.framesWritten, 2u);
    for (int n = 0; n < 2; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "P_%08d.DNG", n);
        const auto path = (out / name).string();
        const auto back = quorvex::test::ReadDngWithLibRaw(path);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.samples, expected[n]);
        const std::string exif = quorvex::test::RunTool("exiftool -s -a", path);
        // exiftool -s pads tag names to a fixed column, so these literals carry the padding. For
        // Make this also keeps a LensMake line from matching, as that has fewer spaces before its
        // colon.
        EXPECT_NE(exif.find("PreviewApplicationName          : QUORVEX Ruru"), std::string::npos) << exif;
        // ActiveArea is top, left, bottom, right, so the height 64 comes before the width 256.
        EXPECT_NE(exif.find("ActiveArea                      : 0 0 64 256"), std::string::npos) << exif;
        // The clip names no maker: readers still find a Make and a Model.
        EXPECT_NE(exif.find("Make                            : Unknown"), std::string::npos) << exif;
        EXPECT_NE(exif.find("Model                           : Unknown"), std::string::npos) << exif;
        // The preview is the JFIF stream in the file (the raw tiles are bare lossless JPEG).
        const std::string bytes = quorvex::test::readFileBytes(path);
        const auto soi = bytes.find("\xFF\xD8\xFF\xE0");
        ASSERT_NE(soi, std::string::npos);
        // The length given runs to the end of the file, since the preview's own size is not looked
        // up; the decoder stops at the end-of-image marker.
        const auto decoded = decodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()) + soi, bytes.size() - soi);
        EXPECT_EQ(decoded.width, 256u);
        EXPECT_EQ(decoded.height, 64u);
        // The halves meet at row 32; both ranges keep 4 rows away from it, where JPEG blocks may
        // blur the edge.
        EXPECT_GT(rowMean(decoded.rgb, 256, 4, 28), rowMean(decoded.rgb, 256, 36, 60) + 60);
    }
}

}  // namespace
