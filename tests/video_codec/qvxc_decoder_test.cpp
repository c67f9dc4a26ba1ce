/*
 * Tests the library decoder on clips written on the spot, and uses the rebuilt decoder as a second
 * opinion on the samples. Synthesised clips come with known samples, while clips of random bytes
 * have no known answer and are judged by whether both decoders agree. Other tests cover header
 * repair, refused files, clip ranges, DNG export, trimming and cancelling a running export. Frame
 * data starts at byte 4096, after the header area, and the sizes expected in the tests are worked
 * out from that offset and the frame geometry.
 */
#include "video_codec/qvxc/src/decoder/qvxc_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"
#include "tests/video_codec/libraw_probe.h"
#include "video_codec/qvxc/src/decoder/qvxc_band_decode.h"
#include "video_codec/qvxc/src/decoder/qvxc_library_header.h"

namespace fs = std::filesystem;
using quorvex::test::TempDir;

namespace {

// Depends on the geometry alone, so every frame of a clip has the same size. A 16 x 8 frame takes
// 128 bytes: two passes of one 64-byte packet each.
uint64_t frameBytes(uint32_t w, uint32_t h) { return QVX::FrameGeometry::forSize(w, h).frameBytes; }

// A clip whose 600-byte header is the library's 560-byte record of `header` followed by zeros,
// and whose frames are random bytes: every bit string is a valid frame, so two decoders must
// agree on it sample for sample.
fs::path writeRandomClip(const fs::path& path, const CINEMADNG_HEADER& header, uint32_t frames,
                         uint32_t seed, uint64_t extraBytes = 0) {
    // The buffer is zeroed and exactly as long as the header area, so random bytes pushed behind
    // it start where the first frame belongs.
    std::vector<uint8_t> bytes(4096, 0);
    QVX::libraryRecordFromHeader(header, bytes.data());
    // A fixed seed gives the same file on every run, so a mismatch can be reproduced.
    std::mt19937 rng(seed);
    const uint64_t payload = frames * frameBytes(header.width, header.height) + extraBytes;
    for (uint64_t i = 0; i < payload; ++i) bytes.push_back(static_cast<uint8_t>(rng()));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The crop equals the full frame, so tests that need a smaller or missing crop must set it
// themselves.
CINEMADNG_HEADER headerOf(uint32_t w, uint32_t h) {
    CINEMADNG_HEADER header;
    header.width = w;
    header.height = h;
    header.cropWidth = w;
    header.cropHeight = h;
    return header;
}

// Collects frames until the first decode that fails, whether at the end of the clip or on an
// error, so callers have to check the frame count too. Row padding is removed to match the
// library's getRaw(). A refused file is recorded as a test failure and gives an empty list.
std::vector<std::vector<uint16_t>> decodeAllWithRebuilt(const fs::path& path) {
    quorvex::core::QvxcRebuiltDecoderAdapter rebuilt;
    std::vector<std::vector<uint16_t>> frames;
    if (!rebuilt.open(path.string())) {
        ADD_FAILURE() << "rebuilt decoder refused " << path;
        return frames;
    }
    quorvex::core::RawFrame frame;
    while (rebuilt.decodeNextFrame(frame)) {
        std::vector<uint16_t> plane;
        for (uint32_t y = 0; y < frame.height; ++y)
            plane.insert(plane.end(), frame.data->begin() + size_t{y} * frame.stride,
                         frame.data->begin() + size_t{y} * frame.stride + frame.width);
        frames.push_back(std::move(plane));
    }
    return frames;
}

// A refused file throws out of the constructor here. setClip(0, 0) selects the whole clip, since a
// count of 0 means up to the end, and any nonzero decode() result ends the loop.
std::vector<std::vector<uint16_t>> decodeAllWithLibrary(const fs::path& path) {
    QVXCDecoder decoder(path.string());
    std::vector<std::vector<uint16_t>> frames;
    decoder.setClip(0, 0);
    while (decoder.decode() == 0) frames.push_back(decoder.getRaw());
    return frames;
}

}  // namespace

struct Size {
    uint32_t width, height;
};

// Holds no state and only carries the frame size into the two tests below.
class LibraryVersusOwnDecoder : public ::testing::TestWithParam<Size> {};

TEST_P(LibraryVersusOwnDecoder, SynthesisedClipsDecodeIdentically) {
    const Size s = GetParam();
    TempDir dir;
    const auto path = dir / "clip.qvxc";
    const auto expected = quorvex::test::writeSyntheticClip(path, s.width, s.height, 3,
                                                            quorvex::test::SyntheticPattern::Noise);
    ASSERT_EQ(expected.size(), 3u);
    // The library is checked against the known samples first, so the comparison with the rebuilt
    // decoder rests on a verified result.
    const auto library = decodeAllWithLibrary(path);
    ASSERT_EQ(library.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(library[i], expected[i]) << "frame " << i;
    EXPECT_EQ(decodeAllWithRebuilt(path), library);
}

TEST_P(LibraryVersusOwnDecoder, RandomBitStringsDecodeIdentically) {
    const Size s = GetParam();
    TempDir dir;
    // The seed depends on the size, for example 8 * 7 + 8 = 64 for 8 x 8.
    const auto path = writeRandomClip(dir / "random.qvxc", headerOf(s.width, s.height), 2, s.width * 7 + s.height);
    const auto library = decodeAllWithLibrary(path);
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(decodeAllWithRebuilt(path), library);
}

// All sides are multiples of 8. A 64-byte packet holds seven groups of four columns, so widths 56
// and 224 fill their last packet exactly, while 64 needs 16 groups and leaves two in a third
// packet. Height 8 gives a frame with a single band.
INSTANTIATE_TEST_SUITE_P(Sizes, LibraryVersusOwnDecoder,
                         ::testing::Values(Size{8, 8}, Size{16, 8}, Size{24, 16}, Size{56, 24},
                                           Size{64, 40}, Size{200, 72}, Size{232, 8}, Size{1000, 16},
                                           Size{48, 56}, Size{224, 120}));

TEST(QvxcLibraryDecoder, HeaderRepairs) {
    struct Case {
        float fps;
        uint32_t iso;
        float fpsAfter;
        uint32_t isoAfter;
    };
    // 23.98 is rounded to 24 while 23.976 and 119.88 stay, and NaN and 0 become 24. ISO indexes 1
    // to 4 turn into 640, 800, 1250 and 1600. The values 0 and 800 are no such index and become
    // 400, unlike in the adapter, which takes 800 literally.
    const Case cases[] = {{23.976f, 2, 23.976f, 800}, {23.98f, 800, 24.0f, 400}, {119.88f, 0, 119.88f, 400},
                          {std::nanf(""), 4, 24.0f, 1600}, {0.0f, 1, 24.0f, 640}, {60.0f, 3, 60.0f, 1250}};
    for (const Case& c : cases) {
        TempDir dir;
        auto h = headerOf(16, 8);
        h.fpsFloat = c.fps;
        h.nISO = c.iso;
        // A crop of 0 is replaced by the full frame size, here 16 x 8.
        h.cropWidth = 0;
        h.cropHeight = 0;
        h.noiseOffset = 0;
        for (auto& d : h.dateTime) d = 0;
        h.orientation = 6;
        h.setTextSlot(CINEMADNG_HEADER::UniqueCameraModel, "Other");
        const auto path = writeRandomClip(dir / "take.qvxc", h, 1, 1);
        QVXCDecoder decoder(path.string());
        const auto got = decoder.getHeader();
        EXPECT_EQ(got.fpsFloat, c.fpsAfter) << c.fps;
        EXPECT_EQ(got.nISO, c.isoAfter) << c.iso;
        EXPECT_EQ(got.cropWidth, 16u);
        EXPECT_EQ(got.cropHeight, 8u);
        EXPECT_EQ(got.noiseScale, 0.000194286099348386);
        EXPECT_EQ(got.noiseOffset, 1.21954958389397e-7);
        EXPECT_EQ(got.dateTime[0], 2025u);
        EXPECT_EQ(got.dateTime[2], 17u);
        EXPECT_EQ(got.orientation, 1);
        EXPECT_EQ(got.textSlot(CINEMADNG_HEADER::UniqueCameraModel), "Quorvex Kivra");
        EXPECT_EQ(got.textSlot(CINEMADNG_HEADER::Software), "Quorvex Ruru");
        // With no clip name set, the file name is used, extension included.
        EXPECT_EQ(got.clipNameText(), "take.qvxc");
        for (float v : got.colorMatrix3) EXPECT_EQ(v, 0.0f);
    }
}

TEST(QvxcLibraryDecoder, ClipNameFieldsComeFromTheLibraryRecordPositions) {
    TempDir dir;
    auto h = headerOf(16, 8);
    h.setClipName("A007_C003");
    h.fpsFloat = 25.0f;
    h.reservedBytes[0] = 0x5A;
    const auto path = writeRandomClip(dir / "x.qvxc", h, 1, 2);
    // The header is copied out, so it outlives the temporary decoder.
    const auto got = QVXCDecoder(path.string()).getHeader();
    // A name stored in the header wins over the file name x.qvxc.
    EXPECT_EQ(got.clipNameText(), "A007_C003");
    EXPECT_EQ(got.fpsFloat, 25.0f);
    EXPECT_EQ(got.reservedBytes[0], 0x5A);
}

TEST(QvxcLibraryDecoder, RefusesNamesAndMissingFiles) {
    TempDir dir;
    const auto upper = writeRandomClip(dir / "A001.QVXC", headerOf(16, 8), 1, 3);
    // Caught by hand because the message matters as well as the type.
    try {
        QVXCDecoder d(upper.string());
        ADD_FAILURE() << "upper-case extension accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Not qvxc video format!");
    }
    try {
        QVXCDecoder d((dir / "missing.qvxc").string());
        ADD_FAILURE() << "missing file accepted";
    } catch (const std::runtime_error& e) {
        // Only the end of the message is compared, so the text before it may differ.
        EXPECT_TRUE(std::string(e.what()).ends_with(":542:Video file hasnt been opened!")) << e.what();
    }
}

TEST(QvxcLibraryDecoder, RefusesGeometriesThatWouldBreakIt) {
    // Zero sides, widths that are no multiple of 8 (12 and 15) and widths from 16384 up must be
    // refused.
    const Size bad[] = {{0, 8}, {16, 0}, {16384, 8}, {12, 8}, {15, 8}, {70000, 8}};
    for (const Size s : bad) {
        TempDir dir;
        // No frames are written, so the refusal has to come from the header alone.
        const auto path = writeRandomClip(dir / "bad.qvxc", headerOf(s.width, s.height), 0, 4);
        EXPECT_THROW(QVXCDecoder d(path.string()), std::runtime_error) << s.width << "x" << s.height;
    }
    TempDir dir;
    // 16376 is 2047 * 8, the widest multiple of 8 below 16384, and must still open.
    const auto ok = writeRandomClip(dir / "ok.qvxc", headerOf(16376, 8), 1, 5);
    EXPECT_EQ(QVXCDecoder(ok.string()).getTotalFrames(), 1u);
}

TEST(QvxcLibraryDecoder, PartialFrameIsIgnoredWithAWarning) {
    TempDir dir;
    const uint64_t f = frameBytes(16, 8);
    const auto path = writeRandomClip(dir / "p.qvxc", headerOf(16, 8), 2, 6, f / 2);
    // Capturing starts before the construction because the constructor prints the warning.
    testing::internal::CaptureStderr();
    QVXCDecoder decoder(path.string());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(decoder.getTotalFrames(), 2u);
    // With f = 128 the text reads (4416/4480): the real size, then the size if the started third
    // frame were complete.
    const std::string expected = "WARNING: UNEXCEPTED VIDEO SIZE (" + std::to_string(4096 + 2 * f + f / 2) + "/" +
                                 std::to_string(4096 + 3 * f) + ")\n";
    EXPECT_EQ(err, expected);
    EXPECT_EQ(decoder.decode(), 0);
    EXPECT_EQ(decoder.decode(), 0);
    const auto last = decoder.getRaw();
    EXPECT_EQ(decoder.decode(), 1);
    EXPECT_EQ(decoder.getRaw(), last);  // a failed read leaves the buffer as it was
}

TEST(QvxcLibraryDecoder, SetClipClampsAndRevivesTheReader) {
    TempDir dir;
    const auto path = writeRandomClip(dir / "ten.qvxc", headerOf(16, 8), 10, 7);
    QVXCDecoder decoder(path.string());
    // The result is the number of frames left in the range after clamping. From frame 3 of 10
    // there are 7, so a count of 8 is cut to 7. Start 15 is moved back to the last frame, which
    // leaves 1.
    EXPECT_EQ(decoder.setClip(3, 0), 7u);
    EXPECT_EQ(decoder.setClip(3, 4), 4u);
    EXPECT_EQ(decoder.setClip(3, 8), 7u);
    EXPECT_EQ(decoder.setClip(15, 0), 1u);
    ASSERT_EQ(decoder.decode(), 0);
    const auto lastFrame = decoder.getRaw();
    EXPECT_EQ(decoder.decode(), 1);
    EXPECT_FALSE(decoder.isReadable());
    // The failed read made the reader unreadable, and setting a clip makes it usable again. Frame
    // 9 equals the frame read after start 15, which shows that the clamp went to the last frame.
    EXPECT_EQ(decoder.setClip(9, 0), 1u);
    EXPECT_TRUE(decoder.isReadable());
    ASSERT_EQ(decoder.decode(), 0);
    EXPECT_EQ(decoder.getRaw(), lastFrame);
}

TEST(QvxcLibraryDecoder, ClipWithoutFramesReadsNothing) {
    TempDir dir;
    const auto path = writeRandomClip(dir / "empty.qvxc", headerOf(16, 8), 0, 8);
    QVXCDecoder decoder(path.string());
    EXPECT_EQ(decoder.getTotalFrames(), 0u);
    // There is no last frame to clamp to, so the range is empty.
    EXPECT_EQ(decoder.setClip(5, 0), 0u);
    EXPECT_EQ(decoder.decode(), 1);
    // The buffer has its full size and is zeroed even though nothing was decoded.
    EXPECT_EQ(decoder.getRaw(), std::vector<uint16_t>(16 * 8, 0));
}

TEST(QvxcLibraryDecoder, WriteProducesOneDngPerFrameThatLibRawReads) {
    TempDir dir;
    auto h = headerOf(264, 24);
    h.cropWidth = 260;
    h.cropHeight = 22;
    // The doubled extension shows that only the last one is removed for the output names, which
    // keep "scene.qvxc".
    const auto path = writeRandomClip(dir / "scene.qvxc.qvxc", h, 4, 9);
    const auto expected = decodeAllWithLibrary(path);
    // The output directory is created before write() is called.
    fs::create_directory(dir / "out");
    QVXCDecoder decoder(path.string());
    decoder.write((dir / "out").string(), 1, 2);
    EXPECT_EQ(decoder.getDecFrames(), 2u);
    EXPECT_FALSE(fs::exists(dir / "out" / "scene.qvxc_00000000.DNG"));
    EXPECT_FALSE(fs::exists(dir / "out" / "scene.qvxc_00000003.DNG"));
    for (int index : {1, 2}) {
        char name[64];
        // File numbers are frame indexes in the clip, not counts from the start of the export, so
        // start 1 and count 2 give 1 and 2.
        std::snprintf(name, sizeof name, "scene.qvxc_%08d.DNG", index);
        const auto image = quorvex::test::readWithLibRaw((dir / "out" / name).string());
        ASSERT_TRUE(image.ok) << name << ": " << image.error;
        ASSERT_EQ(image.rawWidth, 260u);
        ASSERT_EQ(image.rawHeight, 22u);
        for (uint32_t y = 0; y < 22; ++y)
            for (uint32_t x = 0; x < 260; ++x)
                ASSERT_EQ(image.samples[y * 260 + x], expected[index][(y + 1) * 264 + x + 2]) << name;
    }
    // After a finished write, cancel() returns the index of the next frame, 1 + 2 = 3.
    EXPECT_EQ(decoder.cancel(), 3u);

    // Unlike setClip(), write() does not move a start beyond the end back to the last frame.
    decoder.write((dir / "out").string(), 10, 0);  // beyond the end: nothing
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);
}

TEST(QvxcLibraryDecoder, CancelWithoutWriteReturnsAtOnce) {
    TempDir dir;
    const auto path = writeRandomClip(dir / "c.qvxc", headerOf(16, 8), 2, 10);
    QVXCDecoder decoder(path.string());
    EXPECT_EQ(decoder.cancel(), 0u);
}

TEST(QvxcLibraryDecoder, TrimToANewFileKeepsTheRange) {
    TempDir dir;
    const auto path = writeRandomClip(dir / "src.qvxc", headerOf(16, 8), 6, 11);
    const auto all = decodeAllWithLibrary(path);
    QVXCDecoder decoder(path.string());
    // Start 2 and count 3 select frames 2, 3 and 4.
    ASSERT_TRUE(decoder.trim((dir / "cut.qvxc").string(), 2, 3));
    const auto cut = decodeAllWithLibrary(dir / "cut.qvxc");
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0], all[2]);
    EXPECT_EQ(cut[2], all[4]);
    // The whole header area is copied byte for byte.
    EXPECT_EQ(quorvex::test::readFileBytes(dir / "cut.qvxc").substr(0, 4096),
              quorvex::test::readFileBytes(path).substr(0, 4096));
    // The last frame is 5, so start 6 is refused before any destination file is created.
    EXPECT_FALSE(decoder.trim((dir / "never.qvxc").string(), 6, 1));
    EXPECT_FALSE(fs::exists(dir / "never.qvxc"));
    // Count 0 or too large: to the end.
    ASSERT_TRUE(decoder.trim((dir / "tail.qvxc").string(), 4, 10));
    EXPECT_EQ(decodeAllWithLibrary(dir / "tail.qvxc").size(), 2u);
}

TEST(QvxcLibraryDecoder, TrimNeverEmptiesAnExistingDestination) {
    TempDir dir;
    const auto path = writeRandomClip(dir / "src.qvxc", headerOf(16, 8), 3, 12);
    const auto other = dir.writeFile("keep.qvxc", "precious");
    QVXCDecoder decoder(path.string());
    EXPECT_FALSE(decoder.trim(other.string(), 0, 1));
    EXPECT_EQ(quorvex::test::readFileBytes(other), "precious");
    // Two entries, the source and the kept file, show that no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(QvxcLibraryDecoder, TrimInPlaceReplacesTheClipWholly) {
    TempDir dir;
    const auto path = writeRandomClip(dir / "src.qvxc", headerOf(16, 8), 5, 13);
    // Decoded up front, because the trim below overwrites the only copy of these frames.
    const auto all = decodeAllWithLibrary(path);
    QVXCDecoder decoder(path.string());
    EXPECT_TRUE(decoder.trim(path.string(), 0, 0));  // whole clip: nothing to do
    ASSERT_TRUE(decoder.trim(path.string(), 1, 2));
    const auto now = decodeAllWithLibrary(path);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], all[1]);
    EXPECT_EQ(now[1], all[2]);
    // One entry means the replacement left no extra file next to the clip.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(QvxcLibraryDecoder, CancelStopsARunningWriteAndReportsWhereItStopped) {
    TempDir dir;
    const auto path = writeRandomClip(dir / "long.qvxc", headerOf(264, 24), 60, 14);
    fs::create_directory(dir / "out");
    QVXCDecoder decoder(path.string());
    // Exports from frame 5 to the end, at most 55 files. The main thread waits until one frame is
    // counted, so cancel() never comes before the export has started.
    std::thread writer([&] { decoder.write((dir / "out").string(), 5, 0); });
    while (decoder.getDecFrames() == 0) std::this_thread::yield();
    const uint64_t next = decoder.cancel();
    // The thread uses the decoder by reference and may still be finishing, so it is joined before
    // the files are counted.
    writer.join();
    // At least frame 5 was written, so the next index is 6 or more. It reaches 60 if the export
    // finished before the cancel took effect.
    EXPECT_GE(next, 6u);
    EXPECT_LE(next, 60u);
    const auto files = static_cast<uint64_t>(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()));
    // The returned index must match the files on disk: a result of 8 means frames 5, 6 and 7 were
    // written.
    EXPECT_EQ(files, next - 5);
    EXPECT_EQ(decoder.getDecFrames(), next - 5);
}

TEST(QvxcLibraryDecoder, CameraSizedRandomFrameMatchesTheOwnDecoder) {
    TempDir dir;
    // One frame of this size is 768 passes of 10560 bytes, 8110080 bytes in all, and covers many
    // more band pairs than the sizes above.
    const auto path = writeRandomClip(dir / "camera.qvxc", headerOf(4608, 3072), 1, 15);
    const auto library = decodeAllWithLibrary(path);
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(decodeAllWithRebuilt(path), library);
}
