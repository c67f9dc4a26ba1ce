/*
 * Lays out one DNG image as a classic little-endian TIFF file and writes it to an open stream.
 * WriteDngFile first settles the sample precision and, when asked, encodes the raw samples to
 * lossless JPEG tiles, because the tag directories need the encoded sizes. The tag helpers then
 * fill the directories with placeholder offsets, the positions of directories, preview and raw
 * data are summed from their sizes, and the real offsets replace the placeholders. Only after the
 * size check do bytes leave through FileSink, in the same order as they were summed. A preview
 * moves the raw tags from the first directory to a sub-directory.
 */
#include "app/dng/dng_file_layout.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "app/dng/tiff_directory.h"
#include "video_codec/qvx_dng_writer/source/Lib/lossless_jpeg_encoder.h"

namespace quorvex::app::dng {
namespace {

enum Tag : uint16_t {
    kNewSubFileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kMake = 271,
    kModel = 272,
    kStripOffsets = 273,
    kOrientation = 274,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfiguration = 284,
    kSoftware = 305,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
    kSubIfds = 330,
    kXmp = 700,
    kExposureTime = 33434,
    kFNumber = 33437,
    kCfaRepeatPatternDim = 33421,
    kCfaPattern = 33422,
    kExifIfd = 34665,
    kIsoSpeedRatings = 34855,
    kExifVersion = 36864,
    kDateTimeOriginal = 36867,
    kDateTimeDigitized = 36868,
    kFocalLength = 37386,
    kUserComment = 37510,
    kBodySerialNumber = 42033,
    kLensMake = 42035,
    kDngVersion = 50706,
    kDngBackwardVersion = 50707,
    kUniqueCameraModel = 50708,
    kCfaPlaneColor = 50710,
    kCfaLayout = 50711,
    kBlackLevelRepeatDim = 50713,
    kBlackLevel = 50714,
    kWhiteLevel = 50717,
    kDefaultCropOrigin = 50719,
    kDefaultCropSize = 50720,
    kColorMatrix1 = 50721,
    kColorMatrix2 = 50722,
    kAnalogBalance = 50727,
    kAsShotNeutral = 50728,
    kCameraSerialNumber = 50735,
    kCalibrationIlluminant1 = 50778,
    kCalibrationIlluminant2 = 50779,
    kOriginalRawFileName = 50827,
    kActiveArea = 50829,
    kProfileName = 50936,
    kPreviewApplicationName = 50966,
    kPreviewApplicationVersion = 50967,
    kPreviewSettingsName = 50968,
    kPreviewColorSpace = 50970,
    kNoiseProfile = 51041,
    kTimeCodes = 51043,
};

// CFA colours (0 red, 1 green, 2 blue) of the 2x2 cell for each phase.
constexpr uint8_t kCfaByPhase[4][4] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {2, 1, 1, 0}, {1, 2, 0, 1}};

// Clearing the lowest bit after adding one rounds odd values up and leaves even ones alone: 4097
// becomes 4098, 4096 stays.
uint32_t evenUp(uint32_t v) { return (v + 1) & ~1u; }

// The nine values keep their array order, and DNG reads a colour matrix row by row, so the array
// must already be in row order.
std::vector<SRational> matrixRationals(const std::array<double, 9>& m) {
    std::vector<SRational> out;
    for (double v : m) out.push_back(ToSRational(v, 10000));
    return out;
}

// These tags go into the first directory whether or not the raw image is there too. Of the
// profiles only the first is written.
void addCameraTags(TiffDirectory& ifd, const DngNegative& n) {
    const DngExifFields& exif = n.exif;
    ifd.addAscii(kMake, exif.make);
    ifd.addAscii(kModel, exif.model);
    ifd.addAscii(kSoftware, exif.software);
    ifd.addShorts(kOrientation, {n.orientation});
    ifd.addBytes(kDngVersion, {1, 7, 1, 0});
    ifd.addBytes(kDngBackwardVersion, {1, 4, 0, 0});
    ifd.addAscii(kUniqueCameraModel, n.uniqueCameraModel);
    if (!n.profiles.empty()) {
        const DngCameraProfile& p = n.profiles.front();
        if (p.colorMatrix1) ifd.addSRationals(kColorMatrix1, matrixRationals(*p.colorMatrix1));
        if (p.colorMatrix2) ifd.addSRationals(kColorMatrix2, matrixRationals(*p.colorMatrix2));
        // An illuminant is written only together with the matrix it belongs to, and 0, which
        // stands for unknown, is left out.
        if (p.calibrationIlluminant1 != 0 && p.colorMatrix1)
            ifd.addShorts(kCalibrationIlluminant1, {p.calibrationIlluminant1});
        if (p.calibrationIlluminant2 != 0 && p.colorMatrix2)
            ifd.addShorts(kCalibrationIlluminant2, {p.calibrationIlluminant2});
        if (!p.name.empty()) ifd.addAscii(kProfileName, p.name);
    }
    std::vector<URational> neutral, balance;
    for (double v : n.cameraNeutral) neutral.push_back(ToURational(v, 1000000));
    for (double v : n.analogBalance) balance.push_back(ToURational(v, 1000000));
    ifd.addRationals(kAsShotNeutral, neutral);
    ifd.addRationals(kAnalogBalance, balance);
    if (!exif.serialNumber.empty()) ifd.addAscii(kCameraSerialNumber, exif.serialNumber);
    if (n.noiseProfile) ifd.addDoubles(kNoiseProfile, {(*n.noiseProfile)[0], (*n.noiseProfile)[1]});
    if (n.hasTimeCode) ifd.addBytes(kTimeCodes, {n.timeCode.begin(), n.timeCode.end()});
    if (!n.originalRawFileName.empty()) {
        // Written as BYTE, which DNG permits for names in UTF-8; the terminating zero is part of
        // the value and so is appended here.
        std::vector<uint8_t> name(n.originalRawFileName.begin(), n.originalRawFileName.end());
        name.push_back(0);
        ifd.addBytes(kOriginalRawFileName, name);
    }
    if (!n.xmpPacket.empty())
        ifd.addBytes(kXmp, std::vector<uint8_t>(n.xmpPacket.begin(), n.xmpPacket.end()));
    // Reserves the entry so that the directory's size is already final when positions are
    // computed; WriteDngFile puts the real offset in.
    ifd.addLongs(kExifIfd, {0});
}

// Exposure, aperture, dates, comment, serial number and lens make are left out when unset, while
// ISO speed and focal length are written even when they are zero.
TiffDirectory exifDirectory(const DngNegative& n) {
    const DngExifFields& exif = n.exif;
    TiffDirectory ifd;
    if (exif.exposureTimeSec > 0.0f) ifd.addRationals(kExposureTime, {ToURational(exif.exposureTimeSec, 1000000)});
    if (exif.fNumber > 0.0f) ifd.addRationals(kFNumber, {ToURational(exif.fNumber, 100)});
    // The tag holds 16-bit values, so larger speeds are capped rather than wrapped: 102400 is
    // stored as 65535, where a plain cast would give 36864.
    ifd.addShorts(kIsoSpeedRatings, {static_cast<uint16_t>(std::min<uint32_t>(exif.isoSpeed, 65535))});
    // Exif wants exactly four characters here, without a terminating zero, hence UNDEFINED instead
    // of ASCII.
    ifd.addBytes(kExifVersion, {'0', '2', '3', '0'}, kTiffUndefined);
    if (exif.dateTimeOriginal.isValid()) ifd.addAscii(kDateTimeOriginal, exif.dateTimeOriginal.exifText());
    if (exif.dateTimeDigitized.isValid()) ifd.addAscii(kDateTimeDigitized, exif.dateTimeDigitized.exifText());
    ifd.addRationals(kFocalLength, {URational{exif.focalLengthMm, 1}});
    if (!exif.userComment.empty()) {
        // Exif puts an eight-byte character code before the comment text. The explicit length 8
        // keeps the three zero bytes; without it the string would end after "ASCII".
        const std::string comment = std::string("ASCII\0\0\0", 8) + exif.userComment;
        ifd.addBytes(kUserComment, std::vector<uint8_t>(comment.begin(), comment.end()), kTiffUndefined);
    }
    if (!exif.serialNumber.empty()) ifd.addAscii(kBodySerialNumber, exif.serialNumber);
    if (!exif.lensMake.empty()) ifd.addAscii(kLensMake, exif.lensMake);
    return ifd;
}

// Raw image tags; data offsets are placeholders filled once the layout is known.
void addRawTags(TiffDirectory& ifd, const DngNegative& n, uint32_t bits, bool compress,
                uint32_t tileCount) {
    ifd.addLongs(kNewSubFileType, {0});
    ifd.addLongs(kImageWidth, {n.width});
    ifd.addLongs(kImageLength, {n.height});
    ifd.addShorts(kBitsPerSample, {static_cast<uint16_t>(bits)});
    // 7 is JPEG, which for raw data means lossless JPEG, and 1 is uncompressed.
    ifd.addShorts(kCompression, {static_cast<uint16_t>(compress ? 7 : 1)});
    ifd.addShorts(kPhotometric, {32803});
    ifd.addShorts(kSamplesPerPixel, {1});
    ifd.addShorts(kPlanarConfiguration, {1});
    if (compress) {
        ifd.addLongs(kTileWidth, {DngTileWidth(n.width)});
        ifd.addLongs(kTileLength, {DngTileHeight(n.height)});
        // The zero vectors must have the final tile count, since the size of the directory, and
        // with it every later position, depends on it.
        ifd.addLongs(kTileOffsets, std::vector<uint32_t>(tileCount, 0));
        ifd.addLongs(kTileByteCounts, std::vector<uint32_t>(tileCount, 0));
    } else {
        ifd.addLongs(kStripOffsets, {0});
        // Uncompressed data is one strip that holds all rows.
        ifd.addLongs(kRowsPerStrip, {n.height});
        ifd.addLongs(kStripByteCounts, {0});
    }
    ifd.addShorts(kCfaRepeatPatternDim, {2, 2});
    // The mask keeps the index inside the table. Phase 1, for example, gives 0, 1, 1, 2: red and
    // green in the first row, green and blue in the second.
    const auto& cfa = kCfaByPhase[n.bayerPhase & 3];
    ifd.addBytes(kCfaPattern, {cfa[0], cfa[1], cfa[2], cfa[3]});
    ifd.addBytes(kCfaPlaneColor, {0, 1, 2});
    ifd.addShorts(kCfaLayout, {1});
    ifd.addShorts(kBlackLevelRepeatDim, {1, 1});
    ifd.addLongs(kBlackLevel, {n.blackLevel});
    ifd.addLongs(kWhiteLevel, {n.whiteLevel});
    // DNG gives the crop as horizontal then vertical, relative to the active area, whereas
    // ActiveArea itself runs top, left, bottom, right.
    ifd.addRationals(kDefaultCropOrigin, {URational{n.defaultCropOrigin[0], 1}, URational{n.defaultCropOrigin[1], 1}});
    ifd.addRationals(kDefaultCropSize, {URational{n.defaultCropSize[0], 1}, URational{n.defaultCropSize[1], 1}});
    ifd.addLongs(kActiveArea, {n.activeArea[0], n.activeArea[1], n.activeArea[2], n.activeArea[3]});
}

void addPreviewTags(TiffDirectory& ifd, const DngJpegPreview& p) {
    // 1 marks a reduced-resolution image; the full image carries 0 in its own directory.
    ifd.addLongs(kNewSubFileType, {1});
    ifd.addLongs(kImageWidth, {p.width});
    ifd.addLongs(kImageLength, {p.height});
    ifd.addShorts(kBitsPerSample, {8, 8, 8});
    ifd.addShorts(kCompression, {7});
    ifd.addShorts(kPhotometric, {6});
    ifd.addShorts(kSamplesPerPixel, {3});
    ifd.addShorts(kPlanarConfiguration, {1});
    ifd.addLongs(kStripOffsets, {0});
    ifd.addLongs(kRowsPerStrip, {p.height});
    // The byte count is final already; the strip offset above and the sub-directory offset below
    // are placeholders until the layout is known.
    ifd.addLongs(kStripByteCounts, {static_cast<uint32_t>(p.jpeg.size())});
    ifd.addAscii(kPreviewApplicationName, p.applicationName);
    ifd.addAscii(kPreviewApplicationVersion, p.applicationVersion);
    ifd.addAscii(kPreviewSettingsName, p.settingsName);
    ifd.addLongs(kPreviewColorSpace, {p.colorSpace});
    ifd.addLongs(kSubIfds, {0});
}

// Smallest sample precision that holds the white level and every sample (at least the bit depth).
uint32_t samplePrecision(const DngNegative& n, const uint16_t* raw, size_t count) {
    // All samples ORed together have the largest sample's highest bit, which is all the
    // precision depends on; four samples at a time, without a chain of comparisons.
    uint64_t words = 0;
    // Declared outside the loop because the second loop goes on from here with the up to three
    // samples left over.
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint64_t four = 0;
        // Copying the bytes avoids reading the samples through a wider pointer type, which the
        // language does not allow.
        std::memcpy(&four, raw + i, sizeof(four));
        words |= four;
    }
    // The shifts bring each of the four 16-bit lanes down to the lowest one, where they are
    // merged.
    uint32_t samples =
        static_cast<uint32_t>((words | words >> 16 | words >> 32 | words >> 48) & 0xFFFF);
    for (; i < count; ++i) samples |= raw[i];
    const uint32_t top = std::max<uint32_t>(samples, n.whiteLevel);
    // With a bit depth of 12 and a white level of 4095, samples up to 4095 keep 12 bits, while a
    // sample of 4100 raises the result to 13. The search stops at 16 even if the white level is
    // larger.
    uint32_t bits = std::clamp<uint32_t>(n.bitDepth, 8, 16);
    while (bits < 16 && top > (1u << bits) - 1) ++bits;
    return bits;
}

// Turns short writes and failed flushes into exceptions. It does not own the stream: closing it,
// and dealing with a partly written file after a throw, stays with the caller.
class FileSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    void write(const void* data, size_t size) {
        if (size == 0) return;
        // Cleared first so that a value left by some earlier call is not reported as the cause of
        // this failure.
        errno = 0;
        if (std::fwrite(data, 1, size, file_) != size) fail();
    }
    // fwrite may only fill the stream's buffer, so an error such as a full disk can first show up
    // here.
    void flush() {
        errno = 0;
        if (std::fflush(file_) != 0) fail();
    }

private:
    // The errno travels with the error, so that a full disk is told by its kind.
    [[noreturn]] void fail() {
        // EIO stands in when the library reported a failure without setting errno.
        const int error = errno != 0 ? errno : EIO;
        throw std::system_error(error, std::generic_category(), "DNG file write failed");
    }
    std::FILE* file_;
};

}  // namespace

// The layout tags and the encoder both take the tile size from here and from DngTileHeight, so
// they cannot disagree.
uint32_t DngTileWidth(uint32_t imageWidth) {
    // An image narrower than a tile gets a single column of its own width, rounded up to even. The
    // halving below applies when the image is exactly two full tiles wide, and turns two columns
    // into four.
    const uint32_t width = std::min(kDngTileSize, evenUp(imageWidth));
    // LibRaw takes a two-component tile whose two columns exactly span the image for one JPEG
    // row per two tile rows (every odd row comes back empty); narrower tiles avoid that reading.
    return 2 * width == imageWidth ? width / 2 : width;
}
// An image lower than a full tile gets one row of tiles with exactly its own height.
uint32_t DngTileHeight(uint32_t imageHeight) { return std::min(kDngTileSize, imageHeight); }

// The raw buffer must hold width times height samples, row after row without gaps. A null preview
// means none. An image that is too big throws before anything is written; a failing write throws
// with part of the file already out.
void WriteDngFile(const DngNegative& negative, const uint16_t* raw, bool compress,
                  const DngJpegPreview* preview, std::FILE* file) {
    // Widened before multiplying, so that the product is not computed in 32 bits.
    const size_t sampleCount = size_t{negative.width} * negative.height;
    // Uncompressed samples are written as they lie in memory, so they are declared as 16 bits
    // whatever the sensor's depth.
    const uint32_t bits = compress ? samplePrecision(negative, raw, sampleCount) : 16;

    QVX::ljpeg::EncodedTiles tiles;
    if (compress) {
        // Up to four frames are written at once: each takes its share of the machine's threads.
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency() / 4);
        tiles = QVX::ljpeg::encodeLosslessJpegTiles(
            raw, sampleCount, negative.width, negative.height, negative.width, negative.height,
            bits, DngTileWidth(negative.width), DngTileHeight(negative.height), threads);
    }
    const uint32_t tileCount = static_cast<uint32_t>(tiles.tiles.size());

    TiffDirectory ifd0, rawIfd;
    // With a preview the first directory describes the preview and points to the raw directory;
    // without one it describes the raw image itself.
    TiffDirectory* rawDir = preview != nullptr ? &rawIfd : &ifd0;
    if (preview != nullptr) addPreviewTags(ifd0, *preview);
    addRawTags(*rawDir, negative, bits, compress, tileCount);
    addCameraTags(ifd0, negative);
    TiffDirectory exif = exifDirectory(negative);

    // The eight-byte TIFF header comes first. With directories of 1000, 600 and 200 bytes, the raw
    // directory starts at 1008, the Exif directory at 1608 and the image data at 1808.
    const uint64_t ifd0Pos = 8;
    const uint64_t rawIfdPos = ifd0Pos + ifd0.byteSize();
    const uint64_t exifPos = rawIfdPos + (preview != nullptr ? rawIfd.byteSize() : 0);
    uint64_t dataPos = exifPos + exif.byteSize();
    const uint64_t metadataEnd = dataPos;

    uint64_t previewPos = 0;
    if (preview != nullptr) {
        previewPos = dataPos;
        // Each block is padded to an even length because TIFF wants offsets to be even: a preview
        // of 5001 bytes takes 5002.
        dataPos += (preview->jpeg.size() + 1) & ~uint64_t{1};
    }
    std::vector<uint32_t> offsets, counts;
    uint64_t end = dataPos;
    if (compress) {
        for (const auto& tile : tiles.tiles) {
            // This cast may cut off high bits for an oversized file, but the check on the end
            // position throws before such an offset is used.
            offsets.push_back(static_cast<uint32_t>(end));
            counts.push_back(static_cast<uint32_t>(tile.size()));
            end += (tile.size() + 1) & ~uint64_t{1};
        }
    } else {
        offsets.push_back(static_cast<uint32_t>(end));
        counts.push_back(static_cast<uint32_t>(sampleCount * 2));
        end += sampleCount * 2;
    }
    // Classic TIFF offsets have 32 bits. The test must stay ahead of the first write and of the
    // directories taking up the offsets.
    if (end >= (uint64_t{1} << 32))
        throw DngWriterError(kDngErrorImageTooBigTiff, "DNG image is too big for a classic TIFF file");

    if (compress) {
        // These second adds must replace the placeholders with the same number of values; a change
        // in directory size here would invalidate all positions computed above.
        rawDir->addLongs(kTileOffsets, offsets);
        rawDir->addLongs(kTileByteCounts, counts);
    } else {
        rawDir->addLongs(kStripOffsets, offsets);
        rawDir->addLongs(kStripByteCounts, counts);
    }
    ifd0.addLongs(kExifIfd, {static_cast<uint32_t>(exifPos)});
    if (preview != nullptr) {
        ifd0.addLongs(kStripOffsets, {static_cast<uint32_t>(previewPos)});
        ifd0.addLongs(kSubIfds, {static_cast<uint32_t>(rawIfdPos)});
    }

    std::vector<uint8_t> head(metadataEnd, 0);
    // "II" declares little-endian order, 42 identifies TIFF, and the next four bytes give the
    // position of the first directory.
    head[0] = 'I';
    head[1] = 'I';
    PutU16(head, 2, 42);
    PutU32(head, 4, static_cast<uint32_t>(ifd0Pos));
    ifd0.writeTo(head, static_cast<uint32_t>(ifd0Pos), 0);
    if (preview != nullptr) rawIfd.writeTo(head, static_cast<uint32_t>(rawIfdPos), 0);
    exif.writeTo(head, static_cast<uint32_t>(exifPos), 0);

    static const uint8_t kPad = 0;
    FileSink sink(file);
    // From here on the write order and the padding must match the sums above exactly, as the
    // stored offsets are not checked against the stream's position.
    sink.write(head.data(), head.size());
    if (preview != nullptr) {
        sink.write(preview->jpeg.data(), preview->jpeg.size());
        if (preview->jpeg.size() & 1) sink.write(&kPad, 1);
    }
    if (compress) {
        for (const auto& tile : tiles.tiles) {
            sink.write(tile.data(), tile.size());
            // The pad byte is not part of the recorded tile size, but leaving it out would shift
            // every later tile away from its offset.
            if (tile.size() & 1) sink.write(&kPad, 1);
        }
    } else {
        // Little-endian 16-bit samples; the host is little-endian (x86-64).
        static_assert(std::endian::native == std::endian::little);
        sink.write(raw, sampleCount * 2);
    }
    // Forces buffered bytes out while a failure can still be thrown from here, instead of
    // surfacing when the caller closes the stream.
    sink.flush();
}

}  // namespace quorvex::app::dng
