/*
 * Builds clips on disk for tests by feeding planes to the encoder one at a time and collecting
 * what it reconstructs. Both writeSyntheticClip overloads end in writeClipFromPlanes, which alone
 * opens, fills and closes the file. A failure there is recorded with ADD_FAILURE, which does not
 * stop the test, so callers must be ready for an empty result.
 */
#include "tests/support/clip_synth.h"

#include <gtest/gtest.h>

#include "core/decoder/qvxc_format.h"
#include "tools/qvxc_encoder/qvxc_clip_writer.h"

namespace quorvex::test {

CINEMADNG_HEADER syntheticClipHeader(uint32_t width, uint32_t height) {
    return quorvex::tools::makeQvxcHeader(width, height);
}

uint64_t syntheticFrameSizeBytes(uint32_t width, uint32_t height) {
    return core::qvxc::frameSizeBytes(width, height);
}

std::vector<core::SampleBuffer> writeClipFromPlanes(const std::filesystem::path& path,
                                                    const CINEMADNG_HEADER& header,
                                                    const std::vector<core::SampleBuffer>& planes) {
    quorvex::tools::QvxcClipWriter writer;
    std::vector<core::SampleBuffer> expected;
    // The cast comes first so that the product is formed in size_t and not in 32 bits.
    const size_t samples = static_cast<size_t>(header.width) * header.height;
    if (!writer.open(path.string(), header)) {
        ADD_FAILURE() << "writeClipFromPlanes: " << writer.error();
        return {};
    }
    for (const auto& plane : planes) {
        // appendPlane receives a bare pointer and no length, so a plane of the wrong size has to
        // be caught here. A 64 x 32 header wants 2048 samples.
        if (plane.size() != samples) {
            ADD_FAILURE() << "writeClipFromPlanes: plane of " << plane.size() << " samples, want "
                          << samples;
            return {};
        }
        core::SampleBuffer decoded;
        if (!writer.appendPlane(plane.data(), &decoded)) {
            ADD_FAILURE() << "writeClipFromPlanes: " << writer.error();
            return {};
        }
        expected.push_back(std::move(decoded));
    }
    // The planes are handed out only once closing has succeeded too.
    if (!writer.close()) {
        ADD_FAILURE() << "writeClipFromPlanes: " << writer.error();
        return {};
    }
    return expected;
}

std::vector<core::SampleBuffer> writeSyntheticClip(const std::filesystem::path& path,
                                                   const CINEMADNG_HEADER& header, uint32_t frames,
                                                   SyntheticPattern pattern) {
    std::vector<core::SampleBuffer> planes;
    planes.reserve(frames);
    // All planes are held in memory before the first is encoded, so memory use grows with frames.
    for (uint32_t i = 0; i < frames; ++i) {
        planes.push_back(quorvex::tools::makeSyntheticPlane(pattern, header, i));
    }
    return writeClipFromPlanes(path, header, planes);
}

std::vector<core::SampleBuffer> writeSyntheticClip(const std::filesystem::path& path,
                                                   uint32_t width, uint32_t height,
                                                   uint32_t frames, SyntheticPattern pattern) {
    return writeSyntheticClip(path, syntheticClipHeader(width, height), frames, pattern);
}

}  // namespace quorvex::test
