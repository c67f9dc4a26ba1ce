/*
 * Checks how planar and semi-planar YUV pictures are packed into RGBA8 textures, and that this
 * agrees with the encoder. Each format is followed from its texture size and byte count to its
 * frame code and back, so both mappings and the encoder's layout must change together.
 */
#include "core/isp/gpu_yuv_format.h"

#include <gtest/gtest.h>

#include "core/encoder/rgb_frame.h"

namespace quorvex::core {
namespace {

struct SizeCase {
    GpuYuvFormat format;
    int textureWidth, textureHeight;
    uint64_t bytes;
    int code;
};

TEST(GpuYuvFormat, PackedSizesBytesAndFrameCodesAt1920x1080) {
    // One texel carries four bytes. NV12 needs 1920 / 4 = 480 texels per row and 1080 x 1.5 = 1620
    // rows, so 480 x 1620 x 4 = 3110400 bytes. Ten-bit samples take two bytes, which doubles the
    // width to 960.
    const SizeCase cases[] = {
        {kGpuYuvNV12, 480, 1620, 3110400, kRGBFrameNV12},
        {kGpuYuvYUV420P, 480, 1620, 3110400, kRGBFrameYUV420P},
        {kGpuYuvP210, 960, 2160, 8294400, kRGBFrameP210},
        {kGpuYuvYUV422P10, 960, 2160, 8294400, kRGBFrameYUV422P10},
        {kGpuYuvP010, 960, 1620, 6220800, kRGBFrameP010},
        {kGpuYuvP410, 960, 3240, 12441600, kRGBFrameP410},
        {kGpuYuvYUV420P10, 960, 1620, 6220800, kRGBFrameYUV420P10},
        {kGpuYuvYUV444P10, 960, 3240, 12441600, kRGBFrameYUV444P10},
    };
    for (const SizeCase& c : cases) {
        const GpuYuvInfo info = getGpuYuvInfo(c.format, 1920, 1080);
        EXPECT_EQ(info.textureWidth, c.textureWidth) << c.format;
        EXPECT_EQ(info.textureHeight, c.textureHeight) << c.format;
        EXPECT_EQ(info.bytes, c.bytes) << c.format;
        EXPECT_EQ(info.internalFormat, 0x8058u);  // GL_RGBA8
        EXPECT_EQ(info.format, 0x1908u);          // GL_RGBA
        EXPECT_EQ(info.type, 0x1401u);            // GL_UNSIGNED_BYTE
        EXPECT_EQ(rgbFrameCodeOfGpuYuvFormat(c.format), c.code);
        EXPECT_EQ(gpuYuvFormatOfRGBFrameCode(c.code), c.format);
        // The read-back is exactly what the encoder reads for that code.
        EXPECT_EQ(info.bytes, RGBFrameLayoutBytes(c.code, 10, 1920, 1080)) << c.format;
    }
}

TEST(GpuYuvFormat, UnknownFormatsAndSizesGiveNothing) {
    EXPECT_EQ(getGpuYuvInfo(static_cast<GpuYuvFormat>(8), 64, 32).bytes, 0u);
    EXPECT_EQ(getGpuYuvInfo(static_cast<GpuYuvFormat>(-1), 64, 32).textureWidth, 0);
    EXPECT_EQ(getGpuYuvInfo(kGpuYuvNV12, 0, 32).bytes, 0u);
    EXPECT_EQ(rgbFrameCodeOfGpuYuvFormat(static_cast<GpuYuvFormat>(8)), -1);
    // Codes without a GPU format fall back to NV12 instead of reporting an error, unlike the
    // opposite direction, which gives -1.
    EXPECT_EQ(gpuYuvFormatOfRGBFrameCode(2), kGpuYuvNV12);
    EXPECT_EQ(gpuYuvFormatOfRGBFrameCode(0), kGpuYuvNV12);
}

TEST(GpuYuvFormat, TenBitLayouts) {
    EXPECT_FALSE(isGpuYuvTenBit(kGpuYuvNV12));
    EXPECT_FALSE(isGpuYuvTenBit(kGpuYuvYUV420P));
    // Walks the enumerators by value, so the ten-bit formats must stay consecutive between these
    // two.
    for (int f = kGpuYuvP210; f <= kGpuYuvYUV444P10; ++f) {
        EXPECT_TRUE(isGpuYuvTenBit(static_cast<GpuYuvFormat>(f))) << f;
    }
}

}  // namespace
}  // namespace quorvex::core
