// Writes the seeds of fuzz_qvxc_clip and fuzz_dng_tiff_reader that only our own encoder and DNG
// writer can make: whole clips and frames of several geometries and pictures, and DNG files as
// the exporter writes them. The output is the same on every run.
//
// Usage: quorvex_fuzz_seed_writer <fuzz/corpus folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dng/dng_crop_patch.h"
#include "app/dng/quorvex_dng_writer.h"
#include "core/decoder/qvxc_format.h"
#include "fuzz/fuzz_scratch.h"
#include "tools/qvxc_encoder/qvxc_clip_writer.h"
#include "tools/qvxc_encoder/qvxc_frame_encoder.h"
#include "tools/qvxc_encoder/synthetic_pattern.h"

namespace {

namespace fs = std::filesystem;
using quorvex::tools::QvxcFrameEncoder;
using quorvex::tools::QvxcGroupCode;
using quorvex::tools::QvxcGroupSite;
using quorvex::tools::SyntheticPattern;

bool g_failed = false;

void fail(const std::string& what) {
    std::fprintf(stderr, "quorvex_fuzz_seed_writer: %s\n", what.c_str());
    g_failed = true;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path.string());
}

// Group codes of every kind the picture encoder never chooses: A below B (the difference wraps),
// A equal to B, all eight codes, from a fixed pseudo-random sequence.
QvxcGroupCode arbitraryCode(const QvxcGroupSite& site) {
    uint64_t x = site.storedIndex * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    auto next = [&x] {
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 29;
        return x;
    };
    QvxcGroupCode code;
    code.a = static_cast<uint16_t>(next() & 0x3FF);
    code.b = site.storedIndex % 5 == 0 ? code.a : static_cast<uint16_t>(next() & 0x3FF);
    for (uint8_t& c : code.codes) c = static_cast<uint8_t>(next() & 7);
    return code;
}

std::vector<uint8_t> encodeFrame(uint32_t width, uint32_t height, SyntheticPattern pattern,
                                 uint32_t frameIndex, bool arbitrary) {
    const QvxcFrameEncoder encoder(width, height);
    if (arbitrary) return encoder.encodeWith(arbitraryCode);
    const auto plane = quorvex::tools::makeSyntheticPlane(pattern, width, height, frameIndex);
    return encoder.encode(plane.data(), nullptr);
}

// A clip of whole frames, then (when given) the first partialBytes of one more.
void writeClip(const fs::path& folder, const std::string& name, uint32_t width, uint32_t height,
               uint32_t frames, SyntheticPattern pattern, bool arbitrary = false,
               size_t partialBytes = 0) {
    quorvex::tools::QvxcClipWriter writer;
    if (!writer.open((folder / name).string(), quorvex::tools::makeQvxcHeader(width, height))) {
        fail(writer.error());
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) writer.appendBytes(encodeFrame(width, height, pattern, i, arbitrary));
    if (partialBytes != 0) {
        auto last = encodeFrame(width, height, pattern, frames, arbitrary);
        last.resize(partialBytes);
        writer.appendBytes(last);
    }
    if (!writer.close()) fail(writer.error());
}

// One frame for the target's frame path: two bytes choosing the geometry
// (width 8 x (1 + b0 % 32), height 8 x (1 + b1 % 16)), then the frame.
void writeFrameInput(const fs::path& folder, const std::string& name, uint32_t width, uint32_t height,
                     SyntheticPattern pattern, bool arbitrary = false) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(width / 8 - 1), static_cast<uint8_t>(height / 8 - 1)};
    const auto frame = encodeFrame(width, height, pattern, 0, arbitrary);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    writeBytes(folder / name, bytes);
}

void writeClipSeeds(const fs::path& folder) {
    fs::create_directories(folder);
    // Several packets per pass, bands of every colour, moving pictures over whole frames.
    writeClip(folder, "frames_64x32_noise.qvxc", 64, 32, 3, SyntheticPattern::Noise);
    writeClip(folder, "frames_120x24_bars.qvxc", 120, 24, 2, SyntheticPattern::Bars);
    // More frames than the target decodes in order, so the seek to the last one has its own.
    writeClip(folder, "frames_16x16_gradient_ten.qvxc", 16, 16, 10, SyntheticPattern::Gradient);
    // The widest pass the target opens in one frame; and a trailing half frame after whole ones.
    writeClip(folder, "frames_256x40_gradient_partial.qvxc", 256, 40, 1, SyntheticPattern::Gradient,
              false, quorvex::core::qvxc::frameSizeBytes(256, 40) / 2);
    writeClip(folder, "frames_56x16_arbitrary_codes.qvxc", 56, 16, 2, SyntheticPattern::Noise, true);

    writeFrameInput(folder, "frame_256x128_noise.bin", 256, 128, SyntheticPattern::Noise);
    writeFrameInput(folder, "frame_40x24_bars.bin", 40, 24, SyntheticPattern::Bars);
    writeFrameInput(folder, "frame_8x8_gradient.bin", 8, 8, SyntheticPattern::Gradient);
    writeFrameInput(folder, "frame_112x64_arbitrary_codes.bin", 112, 64, SyntheticPattern::Noise, true);
}

// A frame as the DNG export writes it (tiles, or one strip; the preview's IFD0 with the raw image
// in a SubIFD), optionally with the export's crop patch applied.
void writeDng(const fs::path& folder, const std::string& name, uint32_t width, uint32_t height,
              bool compress, bool preview, bool cropPatch) {
    const fs::path path = folder / name;
    std::error_code ec;
    fs::remove(path, ec);  // the writer never replaces a file
    const CINEMADNG_HEADER header = quorvex::tools::makeQvxcHeader(width, height);
    const auto plane = quorvex::tools::makeSyntheticPlane(SyntheticPattern::Bars, header, 0);
    const std::vector<uint8_t> rgb(32 * 16 * 3, 96);
    quorvex::app::DngWriteRequest request;
    request.header = &header;
    request.raw = plane.data();
    request.sampleCount = plane.size();
    request.compress = compress;
    if (preview) {
        request.preview = rgb.data();
        request.previewBytes = rgb.size();
        request.previewWidth = 32;
        request.previewHeight = 16;
    }
    const auto status = quorvex::app::QuorvexDngWriter::Write(request, path.string());
    if (!status.ok) {
        fail(name + ": " + status.error);
        return;
    }
    std::string error;
    if (cropPatch && !quorvex::app::PatchDngCropMetadata(path.string(), {width, height, width - 16, height - 8}, error))
        fail(name + ": " + error);
}

void writeDngSeeds(const fs::path& folder) {
    fs::create_directories(folder);
    writeDng(folder, "written_264x16_two_tiles.dng", 264, 16, true, false, false);
    writeDng(folder, "written_48x32_preview_sub_ifd.dng", 48, 32, true, true, false);
    writeDng(folder, "written_32x16_strip.dng", 32, 16, false, false, false);
    writeDng(folder, "written_48x16_crop_patched.dng", 48, 16, true, true, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/corpus folder>\n", argv[0]);
        return 2;
    }
    quorvex::fuzz::quietFuzzLogging();
    const fs::path root(argv[1]);
    writeClipSeeds(root / "qvxc_clip");
    writeDngSeeds(root / "dng_tiff_reader");
    return g_failed ? 1 : 0;
}
