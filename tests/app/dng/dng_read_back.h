// Reads written DNG files back with the external readers: LibRaw in-process, and the
// raw-identify and exiftool programs as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::test {

struct DngReadBack {
    bool ok = false;
    std::string error;
    uint32_t rawWidth = 0, rawHeight = 0;
    uint32_t topMargin = 0, leftMargin = 0, width = 0, height = 0;  // active area
    std::vector<uint16_t> samples;  // rawWidth x rawHeight, row-major, unprocessed
    uint32_t black = 0;
    uint32_t white = 0;
    std::string cfa;  // top-left 2x2 of the raw image as letters, e.g. "RGGB"
    std::array<uint32_t, 4> defaultCrop{};  // origin x, y, size width, height
    std::array<std::array<float, 9>, 2> colorMatrix{};
    std::array<uint16_t, 2> illuminant{};
    std::array<float, 3> asShotNeutral{};
    std::string make, model, uniqueCameraModel, originalRawFileName;
    float iso = 0, aperture = 0, shutter = 0, focalLength = 0;
    int flip = 0;
};

DngReadBack ReadDngWithLibRaw(const std::string& path);

// The samples of a 16-bit binary PGM ("P5\n<w> <h>\n65535\n", big-endian), as dcraw -D -4 and
// LibRaw's unprocessed_raw write them; empty when the bytes are not such a picture of w x h.
std::vector<uint16_t> Pgm16Samples(const std::string& bytes, uint32_t width, uint32_t height);

// stdout and stderr of a command (run through the shell with the path quoted); exit status in
// status when given.
std::string RunTool(const std::string& command, const std::string& path, int* status = nullptr);

// The value exiftool -s prints for a tag (the line that starts with the tag's name), or "" when
// the tag is absent.
std::string ExifToolValue(const std::string& listing, const std::string& tag);

}  // namespace quorvex::test
