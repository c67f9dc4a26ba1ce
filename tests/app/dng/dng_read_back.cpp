/*
 * Turns a written DNG file back into values that a test can compare, by two routes.
 * ReadDngWithLibRaw decodes the file in-process and copies samples and tags into a plain struct,
 * so the result does not depend on the LibRaw object. RunTool runs an outside program on a path
 * and returns its output as one string, which ExifToolValue can search for a tag and Pgm16Samples
 * can turn into samples. The functions share no state and report failure through their results.
 */
#include "tests/app/dng/dng_read_back.h"

#include <libraw/libraw.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sys/wait.h>

namespace quorvex::test {

// ok turns true only as the last step, so an early return leaves it false, with error naming the
// step that failed.
DngReadBack ReadDngWithLibRaw(const std::string& path) {
    DngReadBack out;
    auto raw = std::make_unique<LibRaw>();
    if (int rc = raw->open_file(path.c_str()); rc != LIBRAW_SUCCESS) {
        out.error = std::string("open: ") + libraw_strerror(rc);
        return out;
    }
    if (int rc = raw->unpack(); rc != LIBRAW_SUCCESS) {
        out.error = std::string("unpack: ") + libraw_strerror(rc);
        return out;
    }
    const auto& s = raw->imgdata.sizes;
    if (raw->imgdata.rawdata.raw_image == nullptr) {
        out.error = "no bayer raw image";
        return out;
    }
    out.rawWidth = s.raw_width;
    out.rawHeight = s.raw_height;
    out.topMargin = s.top_margin;
    out.leftMargin = s.left_margin;
    out.width = s.width;
    out.height = s.height;
    // raw_pitch counts bytes and may cover more than raw_width samples. Halved, it steps between
    // rows of 16-bit samples, while the copy is packed.
    const size_t pitch = s.raw_pitch / 2;
    out.samples.resize(size_t{out.rawWidth} * out.rawHeight);
    for (uint32_t y = 0; y < out.rawHeight; ++y)
        for (uint32_t x = 0; x < out.rawWidth; ++x)
            out.samples[size_t{y} * out.rawWidth + x] = raw->imgdata.rawdata.raw_image[y * pitch + x];
    const auto& color = raw->imgdata.color;
    out.black = color.dng_levels.dng_black;
    out.white = color.dng_levels.dng_whitelevel[0];
    // Colours 1 and 3 are both green, so the indices 0 1 1 2 and 0 1 3 2 both give "RGGB".
    static const char kLetters[] = "RGBG";
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) out.cfa += kLetters[raw->COLOR(r, c) & 3];
    for (int i = 0; i < 4; ++i) out.defaultCrop[i] = color.dng_levels.default_crop[i];
    const auto& inset = s.raw_inset_crop;
    if (out.defaultCrop == std::array<uint32_t, 4>{}) out.defaultCrop = {inset.cleft, inset.ctop, inset.cwidth, inset.cheight};
    for (int m = 0; m < 2; ++m) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out.colorMatrix[m][r * 3 + c] = color.dng_color[m].colormatrix[r][c];
        out.illuminant[m] = color.dng_color[m].illuminant;
    }
    for (int i = 0; i < 3; ++i) out.asShotNeutral[i] = color.dng_levels.asshotneutral[i];
    out.make = raw->imgdata.idata.make;
    out.model = raw->imgdata.idata.model;
    out.uniqueCameraModel = color.UniqueCameraModel;
    out.originalRawFileName = color.OriginalRawFileName;
    out.iso = raw->imgdata.other.iso_speed;
    out.aperture = raw->imgdata.other.aperture;
    out.shutter = raw->imgdata.other.shutter;
    out.focalLength = raw->imgdata.other.focal_len;
    out.flip = s.flip;
    out.ok = true;
    return out;
}

std::string RunTool(const std::string& command, const std::string& path, int* status) {
    // Inside single quotes the shell takes everything literally except the quote itself, so that
    // one is closed, escaped and reopened: a'b becomes 'a'\''b'.
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string line = command + " " + quoted + " 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        // Output is appended by the count fread returns, so binary data with zero bytes, such as a
        // PGM, arrives whole.
        std::array<char, 4096> buffer{};
        size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
        const int rc = ::pclose(pipe);
        // -1 stands for a shell that did not exit normally, for example one killed by a signal; a
        // program that is not found gives the shell's own 127.
        if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    } else if (status != nullptr) {
        *status = -1;
    }
    return out;
}

std::vector<uint16_t> Pgm16Samples(const std::string& bytes, uint32_t width, uint32_t height) {
    const std::string head =
        "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    const size_t count = size_t{width} * height;
    // Header and length must match exactly: 256 x 128 needs 17 + 65536 bytes, so a single warning
    // line mixed in from stderr already gives an empty result.
    if (bytes.compare(0, head.size(), head) != 0 || bytes.size() != head.size() + 2 * count)
        return {};
    std::vector<uint16_t> samples(count);
    // Unsigned bytes keep values from 0x80 up positive; 0x03 0xFF becomes 3 * 256 + 255 = 1023.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data() + head.size());
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
    return samples;
}

std::string ExifToolValue(const std::string& listing, const std::string& tag) {
    size_t pos = 0;
    while ((pos = listing.find(tag, pos)) != std::string::npos) {
        // A hit inside a longer name does not count: Make in LensMake is not at a line start, and
        // ISO in ISOSetting is not followed by only spaces up to the colon.
        const bool lineStart = pos == 0 || listing[pos - 1] == '\n';
        const size_t colon = listing.find(':', pos);
        const bool nameEnds =
            colon != std::string::npos && listing.find_first_not_of(' ', pos + tag.size()) == colon;
        if (lineStart && nameEnds) {
            const size_t end = listing.find('\n', colon);
            // Skips the colon and the space after it. Later colons stay in the value, so dates and
            // times come back whole.
            return listing.substr(colon + 2,
                                  end == std::string::npos ? std::string::npos : end - colon - 2);
        }
        pos += tag.size();
    }
    return "";
}

}  // namespace quorvex::test
