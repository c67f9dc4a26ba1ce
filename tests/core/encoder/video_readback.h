// Reads an encoded file back with libavformat / libavcodec: what a grading tool would see.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/encoder/rgb_frame.h"

namespace quorvex::test {

struct VideoInfo {
    bool opened = false;
    std::string formatName;  // e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    int codecId = 0;  // AVCodecID
    int profile = -99;
    uint32_t codecTag = 0;
    int width = 0;
    int height = 0;
    int pixelFormat = -1;  // AVPixelFormat of the decoder
    int colorPrimaries = 0;
    int colorTrc = 0;
    int colorSpace = 0;
    int colorRange = 0;
    int packets = 0;
    int frameRateNum = 0;  // the stream's real frame rate
    int frameRateDen = 0;
    std::map<std::string, std::string> tags;  // container metadata
};

VideoInfo ReadVideoInfo(const std::string& path);

// Luma of every decoded frame as 8-bit-scaled values (10-bit samples divided by 4), row-major.
struct LumaFrame {
    int width = 0;
    int height = 0;
    std::vector<int> luma;
    int at(int x, int y) const { return luma[static_cast<size_t>(y) * width + x]; }
};
std::vector<LumaFrame> DecodeLuma(const std::string& path);

uint32_t FourCC(const char* text);

// The profile of the first video stream as the ffprobe program names it ("High", "Main 10"),
// without the line end; empty when ffprobe fails.
std::string FfprobeVideoProfile(const std::string& path);

// A frame of the given layout with every luma sample `y` (8-bit scale) and neutral chroma;
// packed RGBA gets grey of that level.
core::RGBFrame MakeUniformFrame(int pixelFormat, int width, int height, int y, int bitDepth = 10);

}  // namespace quorvex::test
