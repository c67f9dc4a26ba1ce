// IFD content, file layout and per-frame writing of the codec library's DNG writer.
//
//   0      "II" 42 8          header
//   8      IFD0               metadata (and the tiled raw image)
//   even   EXIF IFD           when any EXIF source is present
//   even   raw SubIFD         only when the raw image is not in IFD0
//   even   thumbnail          only with a thumbnail and the raw image in the SubIFD
//   even   raw data           lossless-JPEG tiles (each at an even position) or one strip
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "video_codec/qvx_dng_writer/source/Lib/lossless_jpeg_encoder.h"
#include "video_codec/qvx_dng_writer/source/Lib/md5.h"
#include "video_codec/qvx_dng_writer/source/Lib/qvx_dng_writer_implement.h"

using Implement = QVXDNGWriter::QVXDNGWriterImplement;
using QVX::tiff::align2;
using QVX::tiff::checkedU32;
using QVX::tiff::IfdBuilder;

namespace {

// Values are the on-disk tag numbers, so they must not be renumbered. TIFF stores a tag in 16
// bits, hence the underlying type. IFD0, the EXIF IFD and the raw IFD share this one list.
enum Tag : uint16_t {
    kNewSubFileType = 254, kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258,
    kCompression = 259, kPhotometric = 262, kMake = 271, kModel = 272, kStripOffsets = 273,
    kOrientation = 274, kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279,
    kXResolution = 282, kYResolution = 283, kPlanarConfiguration = 284, kResolutionUnit = 296,
    kSoftware = 305, kTileWidth = 322, kTileLength = 323, kTileOffsets = 324,
    kTileByteCounts = 325, kSubIfds = 330, kSampleFormat = 339, kXmp = 700,
    kCfaRepeatPatternDim = 33421, kCfaPattern = 33422, kExposureTime = 33434, kFNumber = 33437,
    kExifIfd = 34665, kIsoSpeedRatings = 34855, kSensitivityType = 34864,
    kRecommendedExposureIndex = 34866, kDateTimeOriginal = 36867, kDateTimeDigitized = 36868,
    kShutterSpeedValue = 37377, kApertureValue = 37378, kMaxApertureValue = 37381,
    kFocalLength = 37386, kExposureMode = 41986, kWhiteBalance = 41987,
    kFocalLengthIn35mmFilm = 41989, kLensSpecification = 42034, kLensModel = 42036,
    kCameraFirmware = 42041, kDngVersion = 50706, kDngBackwardVersion = 50707,
    kUniqueCameraModel = 50708, kCfaPlaneColor = 50710, kCfaLayout = 50711,
    kBlackLevelRepeatDim = 50713, kBlackLevel = 50714, kWhiteLevel = 50717, kDefaultScale = 50718,
    kDefaultCropOrigin = 50719, kDefaultCropSize = 50720, kColorMatrix1 = 50721,
    kColorMatrix2 = 50722, kAnalogBalance = 50727, kAsShotNeutral = 50728,
    kBaselineExposure = 50730, kBaselineNoise = 50731, kBaselineSharpness = 50732,
    kBayerGreenSplit = 50733, kLinearResponseLimit = 50734, kCameraSerialNumber = 50735,
    kAntiAliasStrength = 50738, kShadowScale = 50739, kCalibrationIlluminant1 = 50778,
    kCalibrationIlluminant2 = 50779, kBestQualityScale = 50780, kRawDataUniqueId = 50781,
    kOriginalRawFileName = 50827, kActiveArea = 50829, kProfileName = 50936,
    kProfileEmbedPolicy = 50941, kTimeCodes = 51043, kFrameRate = 51044, kReelName = 51081,
    kNoiseProfile = 51041,
};

// Guards the XMP tag in buildIfd, so a packet with nothing to say is not embedded. It tests
// presence and not content: a frameRate that is set counts whatever its value. A new XMP source
// has to be added here too, or a file whose sole source it is gets no packet.
bool xmpHasSource(const Implement::Options& o) {
    return o.clipName || o.recordMode || o.artist || o.rightsNotice || o.usageTerms || o.firmware ||
           o.firmwareVersion || o.sensorId || o.frameRate || o.shootingFrameRate ||
           o.whiteBalanceCct || o.focalUnits;
}

// Picks the first value that is set: a, then b, then fallback. The result refers to one of the
// arguments, so copy it before a temporary fallback goes out of scope; buildIfd copies it straight
// into a Rational.
template <typename T>
const T& firstOf(const std::optional<T>& a, const std::optional<T>& b, const T& fallback) {
    return a ? *a : (b ? *b : fallback);
}

// Writes bytes to path through a temporary file in the same folder, so a failure never leaves
// a partial file under the final name.
void writeFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    // The process id keeps processes apart and the atomic counter keeps threads and successive
    // calls apart, so two writers of the same path do not share a temporary file. Staying in the
    // target folder keeps the later rename within one file system.
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL makes the open fail if the temporary name already exists, rather than writing into
    // somebody else's file. The process umask still narrows mode 0666.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("failed to open output DNG");
    size_t done = 0;
    bool ok = true;
    // write may accept fewer bytes than asked, so the loop goes on from done. A call interrupted
    // by a signal before it wrote anything is repeated; other errors end the loop and lead to the
    // cleanup below.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // close can report a write error that write itself did not, so its result counts before the
    // file gets its final name.
    if (::close(fd) != 0) ok = false;
    // rename replaces an existing file in one step: a reader of path sees either the old file or
    // the complete new one.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        throw std::runtime_error("failed to write output DNG");
    }
}

}  // namespace

// Tiled raw data goes to IFD0 whatever the options say. A strip goes there only if asked for and
// no thumbnail is embedded, because both would need the StripOffsets tag of the same IFD.
bool Implement::rawInIfd0() const { return tiled_ || (options_.rawInIfd0 && !options_.embedThumbnail); }

// Grows the buffer with zero bytes and never shrinks it. After a large frame it can be longer than
// the next file, which is why writeDNG keeps its own length instead of using fileImage_.size().
void Implement::ensureImageSize(uint64_t bytes) {
    if (bytes > fileImage_.size()) fileImage_.resize(checkedU32(bytes, "DNG file size"), 0);
}

// Builds everything that stays the same from frame to frame, and must run before writeDNG. It
// fills the IFDs with zero placeholders for unknown offsets, measures them to lay out the file,
// puts in the real offsets and then writes header and IFDs into fileImage_. The order matters: a
// tag added after the measuring would shift all that follows it.
void Implement::buildIfd() {
    const Options& o = options_;
    const bool rawIn0 = rawInIfd0();
    const bool exif = hasExif(o);
    IfdBuilder& raw = rawIfd();

    // IFD0
    ifd0_.addAscii(kMake, o.make);
    ifd0_.addAscii(kModel, o.model);
    ifd0_.addShort(kOrientation, {o.orientation});
    if (o.xResolution) ifd0_.addRational(kXResolution, {*o.xResolution});
    if (o.yResolution) ifd0_.addRational(kYResolution, {*o.yResolution});
    if (o.resolutionUnit) ifd0_.addShort(kResolutionUnit, {*o.resolutionUnit});
    ifd0_.addAscii(kSoftware, o.software);
    // The offset is not known yet, but the entry must exist now so that the layout step counts its
    // size.
    if (!rawIn0) ifd0_.addLong(kSubIfds, {0});
    if (o.writeXmp && xmpHasSource(o)) ifd0_.addByte(kXmp, makeXmpPacket(o));
    if (exif) ifd0_.addLong(kExifIfd, {0});
    ifd0_.addByte(kDngVersion, {o.dngVersion.begin(), o.dngVersion.end()});
    ifd0_.addByte(kDngBackwardVersion, {o.dngBackwardVersion.begin(), o.dngBackwardVersion.end()});
    ifd0_.addAscii(kUniqueCameraModel, o.uniqueCameraModel);
    ifd0_.addSRational(kColorMatrix1, matrixFromValues(o.colorMatrix1));
    ifd0_.addSRational(kColorMatrix2, matrixFromValues(o.colorMatrix2));
    ifd0_.addRational(kAnalogBalance, {{1, 1}, {1, 1}, {1, 1}});
    std::vector<Rational> neutral;
    for (double v : o.asShotNeutral) {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values.
        if (!(v > 0.0)) throw std::runtime_error("asShotNeutral values must be positive");
        neutral.push_back(urational(v, 1000000));
    }
    ifd0_.addRational(kAsShotNeutral, neutral);
    ifd0_.addSRational(kBaselineExposure, {{0, 1000000}});
    ifd0_.addRational(kBaselineNoise, {{1, 1}});
    ifd0_.addRational(kBaselineSharpness, {{1, 1}});
    if (o.linearResponseLimit) ifd0_.addRational(kLinearResponseLimit, {*o.linearResponseLimit});
    if (o.cameraSerialNumber) ifd0_.addAscii(kCameraSerialNumber, *o.cameraSerialNumber);
    if (o.shadowScale) ifd0_.addRational(kShadowScale, {*o.shadowScale});
    // The two codes are fixed, so colorMatrix1 must be made for illuminant 17 and colorMatrix2 for
    // illuminant 21.
    ifd0_.addShort(kCalibrationIlluminant1, {17});
    ifd0_.addShort(kCalibrationIlluminant2, {21});
    // Reserves 16 bytes for the MD5 digest, which writeDNG stores here for each frame.
    ifd0_.addByte(kRawDataUniqueId, std::vector<uint8_t>(16, 0));
    if (o.originalRawFileName) ifd0_.addAscii(kOriginalRawFileName, *o.originalRawFileName);
    if (o.profileName) ifd0_.addAscii(kProfileName, *o.profileName);
    if (o.profileEmbedPolicy) ifd0_.addLong(kProfileEmbedPolicy, {*o.profileEmbedPolicy});
    if (o.timecode) ifd0_.addByte(kTimeCodes, encodeTimecode(*o.timecode));
    if (o.frameRate) ifd0_.addSRational(kFrameRate, {*o.frameRate});
    if (o.reelName) ifd0_.addAscii(kReelName, *o.reelName);
    if (o.embedThumbnail && !rawIn0) ifd0_.addLong(kStripOffsets, {0});

    // EXIF IFD
    if (exif) {
        if (o.exposureTime) exifIfd_.addRational(kExposureTime, {*o.exposureTime});
        if (o.fNumber) exifIfd_.addRational(kFNumber, {*o.fNumber});
        if (o.iso) exifIfd_.addShort(kIsoSpeedRatings, {*o.iso});
        if (o.sensitivityType) exifIfd_.addShort(kSensitivityType, {*o.sensitivityType});
        if (o.recommendedExposureIndex) exifIfd_.addLong(kRecommendedExposureIndex, {*o.recommendedExposureIndex});
        if (o.dateTimeOriginal) exifIfd_.addAscii(kDateTimeOriginal, *o.dateTimeOriginal);
        if (o.dateTimeDigitized) exifIfd_.addAscii(kDateTimeDigitized, *o.dateTimeDigitized);
        if (o.exposureTime) {
            // Both parts are checked because the logarithm below divides by the numerator, and a
            // zero denominator would give the logarithm of zero.
            if (o.exposureTime->numerator == 0 || o.exposureTime->denominator == 0)
                throw std::runtime_error("exposure time must be positive");
            // The APEX shutter speed is log2(1 / time), so the fraction is turned upside down.
            // 1/50 s gives log2(50) = 5.643856, stored as 5643856/1000000. Times above one second
            // come out negative (2 s gives -1), hence the signed rational.
            const double apex = std::log2(static_cast<double>(o.exposureTime->denominator) /
                                          o.exposureTime->numerator);
            exifIfd_.addSRational(kShutterSpeedValue,
                                  {{static_cast<int32_t>(std::llround(apex * 1000000.0)), 1000000}});
        }
        // Unlike the shutter speed, the aperture values are not derived: they are written as the
        // caller gave them, even if fNumber says otherwise.
        if (o.apertureValue) exifIfd_.addRational(kApertureValue, {*o.apertureValue});
        if (o.maxApertureValue) exifIfd_.addRational(kMaxApertureValue, {*o.maxApertureValue});
        if (o.focalLength) exifIfd_.addRational(kFocalLength, {*o.focalLength});
        if (o.exposureMode) exifIfd_.addShort(kExposureMode, {*o.exposureMode});
        if (o.whiteBalance) exifIfd_.addShort(kWhiteBalance, {*o.whiteBalance});
        if (o.focalLength35mm) exifIfd_.addShort(kFocalLengthIn35mmFilm, {*o.focalLength35mm});
        // A focal length or any lens limit is enough to write the four-value lens specification;
        // fNumber alone is not.
        if (o.focalLength || o.lensMinFocalLength || o.lensMaxFocalLength ||
            o.lensMinFNumberAtMinFocal || o.lensMinFNumberAtMaxFocal) {
            const Rational zero{0, 1};
            // Missing limits are filled from the nearest known value. With just focalLength 35 and
            // fNumber 2.8 the result is 35, 35, 2.8, 2.8. With just a longest focal length of 70
            // it is 70, 70 and 0/1 for both f-numbers.
            const Rational shortest = firstOf(o.lensMinFocalLength, o.focalLength, o.lensMaxFocalLength ? *o.lensMaxFocalLength : zero);
            const Rational longest = firstOf(o.lensMaxFocalLength, o.focalLength, o.lensMinFocalLength ? *o.lensMinFocalLength : zero);
            const Rational wideOpen = firstOf(o.lensMinFNumberAtMinFocal, o.fNumber, zero);
            const Rational teleOpen = o.lensMinFNumberAtMaxFocal ? *o.lensMinFNumberAtMaxFocal : wideOpen;
            exifIfd_.addRational(kLensSpecification, {shortest, longest, wideOpen, teleOpen});
        }
        if (o.lensModel) exifIfd_.addAscii(kLensModel, *o.lensModel);
        if (auto fw = effectiveCameraFirmware(o)) exifIfd_.addAscii(kCameraFirmware, *fw);
    }

    // Raw image IFD
    const Rect area = o.activeArea.value();
    raw.addLong(kNewSubFileType, {0});
    // The tile encoder codes just the active area, so a tiled image has the active size. The strip
    // holds the whole frame and leaves the cropping to the ActiveArea tag.
    raw.addLong(kImageWidth, {tiled_ ? o.activeWidth.value() : o.width});
    raw.addLong(kImageLength, {tiled_ ? o.activeHeight.value() : o.height});
    raw.addShort(kBitsPerSample, {o.bitsPerSample});
    raw.addShort(kCompression, {static_cast<uint16_t>(tiled_ ? 7 : 1)});
    raw.addShort(kPhotometric, {32803});
    raw.addShort(kOrientation, {o.orientation});
    raw.addShort(kSamplesPerPixel, {1});
    if (tiled_) {
        raw.addLong(kTileWidth, {o.tileWidth});
        raw.addLong(kTileLength, {o.tileHeight});
        const uint32_t tiles = checkedU32(tileCount_, "tile count");
        // One slot per tile for offset and size. The compressed sizes differ from frame to frame,
        // so writeDNG overwrites these slots each time; tileCount_ must equal the number of tiles
        // the encoder returns, or the patches would run past the arrays.
        raw.addLong(kTileOffsets, std::vector<uint32_t>(tiles, 0));
        raw.addLong(kTileByteCounts, std::vector<uint32_t>(tiles, 0));
    } else {
        raw.addLong(kStripOffsets, {0});
        raw.addLong(kRowsPerStrip, {o.height});
        // The bit count is rounded up to whole bytes: 5 x 3 samples of 12 bits are 180 bits, (180
        // + 7) / 8 = 23 bytes. The 64-bit product avoids overflow before the check. An
        // uncompressed strip has the same size in every frame, so this value is final.
        raw.addLong(kStripByteCounts,
                    {checkedU32((uint64_t{o.width} * o.height * o.bitsPerSample + 7) / 8, "raw strip byte count")});
    }
    raw.addShort(kPlanarConfiguration, {1});
    raw.addShort(kSampleFormat, {1});
    raw.addShort(kCfaRepeatPatternDim, {2, 2});
    raw.addByte(kCfaPattern, cfaPatternBytes(o.cfaPattern));
    raw.addByte(kCfaPlaneColor, {0, 1, 2});
    raw.addShort(kCfaLayout, {1});
    // A 1 x 1 repeat means the single black level below holds for all CFA positions.
    raw.addShort(kBlackLevelRepeatDim, {1, 1});
    raw.addRational(kBlackLevel, {urational(o.blackLevel, 1000000)});
    raw.addLong(kWhiteLevel, {o.whiteLevel});
    raw.addRational(kDefaultScale, {{1, 1}, {1, 1}});
    // DNG counts the crop origin from the corner of the active area, so 0, 0 suits both the tiled
    // and the strip layout.
    raw.addLong(kDefaultCropOrigin, {0, 0});
    raw.addLong(kDefaultCropSize, {o.activeWidth.value(), o.activeHeight.value()});
    // The order is top, left, bottom, right. Tiles already start at the active area's corner, so
    // their rectangle begins at 0, 0; the strip needs the area's position within the full frame.
    if (tiled_)
        raw.addLong(kActiveArea, {0, 0, *o.activeHeight, *o.activeWidth});
    else
        raw.addLong(kActiveArea, {area.top, area.left, area.bottom, area.right});
    if (o.bayerGreenSplit) raw.addLong(kBayerGreenSplit, {*o.bayerGreenSplit});
    if (o.antiAliasStrength) raw.addRational(kAntiAliasStrength, {*o.antiAliasStrength});
    if (o.bestQualityScale) raw.addRational(kBestQualityScale, {*o.bestQualityScale});
    raw.addDouble(kNoiseProfile, {0.000194286099348386, 1.21954958389397e-07});

    // Layout
    uint64_t cursor = align2(8 + ifd0_.totalSizeAt(8));
    if (exif) {
        exifIfdOffset_ = checkedU32(cursor, "EXIF IFD offset");
        cursor = align2(checkedU32(cursor + exifIfd_.totalSizeAt(exifIfdOffset_), "EXIF IFD end"));
    }
    if (!rawIn0) {
        subIfdOffset_ = checkedU32(cursor, "SubIFD offset");
        cursor = align2(checkedU32(cursor + subIfd_.totalSizeAt(subIfdOffset_), "SubIFD end"));
        if (o.embedThumbnail) {
            thumbnailOffset_ = checkedU32(cursor, "thumbnail offset");
            cursor = align2(checkedU32(cursor + checkedU32(thumbnail_.size(), "thumbnail byte count"), "thumbnail end"));
        }
    }
    // Raw data starts here in every frame, since nothing in front of it changes size after this
    // point.
    rawDataOffset_ = checkedU32(cursor, "raw data offset");

    // The real offsets use the same tags, types and counts as the placeholders, so the sizes
    // measured above still hold. This must happen before the IFDs are written out below.
    if (!rawIn0) ifd0_.addLong(kSubIfds, {subIfdOffset_});
    if (exif) ifd0_.addLong(kExifIfd, {exifIfdOffset_});
    if (o.embedThumbnail && !rawIn0) ifd0_.addLong(kStripOffsets, {thumbnailOffset_});
    if (!tiled_) raw.addLong(kStripOffsets, {rawDataOffset_});

    // Makes room for the header, all IFDs and the thumbnail before anything is stored by position.
    ensureImageSize(rawDataOffset_);
    fileImage_[0] = 'I';
    fileImage_[1] = 'I';
    QVX::tiff::put16(fileImage_, 2, 42);
    QVX::tiff::put32(fileImage_, 4, ifd0Offset_);
    ifd0_.writeAt(fileImage_, ifd0Offset_, 0);
    if (!exifIfd_.empty()) exifIfd_.writeAt(fileImage_, exifIfdOffset_, 0);
    if (!subIfd_.empty()) subIfd_.writeAt(fileImage_, subIfdOffset_, 0);
}

// Completes the prepared fileImage_ with one frame: raw data, the tile tables if tiled, and the
// digest. The metadata is reused as buildIfd left it. Since the frame is assembled in that shared
// buffer, calls on the same object must not overlap.
void Implement::writeDNG(const std::vector<uint16_t>& samples, const std::string& path) {
    const Options& o = options_;
    if (samples.size() != uint64_t{o.width} * o.height)
        throw std::runtime_error("DNG frame sample count does not match width * height");
    IfdBuilder& raw = rawIfd();
    uint64_t length = 0;
    if (tiled_) {
        const uint32_t offsetsAt = raw.valuePosition(kTileOffsets);
        const uint32_t countsAt = raw.valuePosition(kTileByteCounts);
        const auto encoded = QVX::ljpeg::encodeLosslessJpegTiles(
            samples, o.width, o.height, *o.activeWidth, *o.activeHeight, o.bitsPerSample,
            o.tileWidth, o.tileHeight, o.threads);
        // The first pass only adds up positions and grows the buffer, so the copying pass neither
        // resizes nor runs past the end. From offset 1000, tiles of 501 and 300 bytes occupy 1000
        // to 1501 and 1502 to 1802, giving a length of 1802.
        uint64_t cursor = rawDataOffset_;
        for (const auto& tile : encoded.tiles) {
            const uint64_t end = cursor + tile.size();
            ensureImageSize(end + 1);  // grows when noisy data codes larger than planned
            // An odd end moves up by one pad byte, also after the last tile; the extra byte
            // requested above makes room for it.
            cursor = end + (end & 1);
        }
        length = cursor;
        cursor = rawDataOffset_;
        for (size_t i = 0; i < encoded.tiles.size(); ++i) {
            const auto& tile = encoded.tiles[i];
            QVX::tiff::put32(fileImage_, offsetsAt + 4 * i, static_cast<uint32_t>(cursor));
            QVX::tiff::put32(fileImage_, countsAt + 4 * i, static_cast<uint32_t>(tile.size()));
            std::memcpy(fileImage_.data() + cursor, tile.data(), tile.size());
            // Must round exactly as the first pass did, or the offsets would no longer fit the
            // length and the reserved space.
            cursor = align2(static_cast<uint32_t>(cursor + tile.size()));
        }
    } else {
        const auto packed = packBitsMsb(samples, o.bitsPerSample);
        ensureImageSize(uint64_t{rawDataOffset_} + packed.size());
        std::memcpy(fileImage_.data() + rawDataOffset_, packed.data(), packed.size());
        length = uint64_t{rawDataOffset_} + packed.size();
    }
    // TIFF offsets are 32 bits wide, so a larger file could not be addressed.
    checkedU32(length, "DNG file size");

    // The digest covers the middle half of the file, not the whole raw data. For a length of 1001
    // that is from 250 up to 750, so 500 bytes. The raw data must therefore be in place before
    // this step.
    const size_t from = static_cast<size_t>(length / 4);
    const size_t to = static_cast<size_t>(3 * length / 4);
    const auto digest = QVX::md5(fileImage_.data() + from, to - from);
    std::memcpy(fileImage_.data() + ifd0_.valuePosition(kRawDataUniqueId), digest.data(), digest.size());

    if (o.embedThumbnail && !thumbnail_.empty())
        std::memcpy(fileImage_.data() + thumbnailOffset_, thumbnail_.data(), thumbnail_.size());

    // Passes length rather than the buffer size, because bytes of an earlier, larger frame may
    // still follow.
    writeFileAtomically(path, fileImage_.data(), static_cast<size_t>(length));
}
