// A clip whose every frame shows its own index, so a test can read exactly which frame a picture
// on screen is (the bars and the gradient repeat after a few frames). The index is written in
// eight columns of cells, its most significant bit on the left: a set bit is a white cell over a
// black one, a clear bit a black cell over a white one. Every column is thus half white and half
// black whatever the index, and a picture that is not such a frame reads as none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/interfaces/raw_frame.h"

namespace quorvex::test {

constexpr uint32_t kFrameNumberBits = 8;

// A clip of frames x (width x height), frames at most 2^kFrameNumberBits; width and height
// non-zero multiples of 8. Returns the expected decoded planes; empty (and a test failure
// recorded) when the clip could not be written.
std::vector<core::SampleBuffer> writeFrameNumberClip(const std::filesystem::path& path, uint32_t width,
                                                     uint32_t height, uint32_t frames);

// The index a developed picture of such a frame shows: lightness(x, y) in 0..1 of a width x height
// picture (the picture only, at any scale). -1 when a cell is neither clearly light nor dark or a
// column is not one light and one dark cell.
int readFrameNumber(const std::function<double(int x, int y)>& lightness, int width, int height);

}  // namespace quorvex::test
