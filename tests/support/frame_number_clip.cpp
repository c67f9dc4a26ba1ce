/*
 * Writes frames that carry their own index as light and dark cells, and reads the index back from
 * a picture. Writer and reader must agree on the layout: kFrameNumberBits equal columns, split at
 * half the height, with the lower cell the inverse of the upper. That inverse lets the reader
 * reject pictures that are not such frames.
 */
#include "tests/support/frame_number_clip.h"

#include <gtest/gtest.h>

#include "tests/support/clip_synth.h"

namespace quorvex::test {

std::vector<core::SampleBuffer> writeFrameNumberClip(const std::filesystem::path& path, uint32_t width,
                                                     uint32_t height, uint32_t frames) {
    // Eight bits hold the indices 0 to 255, so 256 frames still fit.
    if (frames > (1u << kFrameNumberBits)) {
        ADD_FAILURE() << "writeFrameNumberClip: " << frames << " frames do not fit in " << kFrameNumberBits
                      << " bits";
        return {};
    }
    const CINEMADNG_HEADER header = syntheticClipHeader(width, height);
    // Every site at the white level develops white whatever the white balance; at the black
    // level, black.
    const uint16_t white = header.whiteLevel;
    const uint16_t black = header.blackLevel;
    std::vector<core::SampleBuffer> planes;
    planes.reserve(frames);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        core::SampleBuffer plane(static_cast<size_t>(width) * height);
        for (uint32_t y = 0; y < height; ++y) {
            const bool top = y < height / 2;
            for (uint32_t x = 0; x < width; ++x) {
                // Maps x to its column and counts bits down from the left: at width 64, x = 0
                // gives bit 7 and x = 63 gives bit 0.
                const uint32_t bit = kFrameNumberBits - 1 - x * kFrameNumberBits / width;
                const bool set = ((frame >> bit) & 1u) != 0;
                // White when a set bit meets the upper half or a clear bit the lower half.
                plane[static_cast<size_t>(y) * width + x] = set == top ? white : black;
            }
        }
        planes.push_back(std::move(plane));
    }
    return writeClipFromPlanes(path, header, planes);
}

int readFrameNumber(const std::function<double(int x, int y)>& lightness, int width, int height) {
    // Below these sizes cells would share a pixel. At height 2 the rows read are 0 and 1, at
    // height 1 both would be 0.
    if (width < static_cast<int>(kFrameNumberBits) || height < 2) return -1;
    // Clearly light or dark: well away from the middle, so a blend of two frames or the preview's
    // background reads as nothing.
    const auto read = [&](int x, int y) {
        const double value = lightness(x, y);
        return value > 0.7 ? 1 : value < 0.3 ? 0 : -1;
    };
    int index = 0;
    for (uint32_t column = 0; column < kFrameNumberBits; ++column) {
        // Reads at column centres, away from blurred edges: at width 64 these are 4, 12 and so on
        // up to 60.
        const int x = static_cast<int>((2 * column + 1) * static_cast<uint32_t>(width) / (2 * kFrameNumberBits));
        const int top = read(x, height / 4);
        const int bottom = read(x, height * 3 / 4);
        if (top < 0 || bottom < 0 || top == bottom) return -1;
        // Shifts the bits in from the left: the trailing 101 of frame 5 takes index through 1, 2
        // and 5.
        index = index * 2 + top;
    }
    return index;
}

}  // namespace quorvex::test
