// Internals of QVXDNGWriter: the settings record, the value helpers and the file layout.
// Exposed so the helpers can be tested on their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "video_codec/qvx_dng_writer/source/Lib/qvx_dng_writer.h"
#include "video_codec/qvx_dng_writer/source/Lib/tiff_ifd_builder.h"

// Holds everything one writer needs between frames: the settings, the three directory builders and
// the file image they are laid out in. The value helpers are static and depend only on their
// arguments, so they can be called without building a writer.
class QVXDNGWriter::QVXDNGWriterImplement {
public:
    using Rational = QVX::tiff::Rational;
    using SRational = QVX::tiff::SRational;

    // Bottom and right are exclusive, so the width is right minus left. Code fills it by position,
    // so the member order must not change.
    struct Rect {
        uint32_t top = 0;
        uint32_t left = 0;
        uint32_t bottom = 0;
        uint32_t right = 0;
    };

    // Built-in defaults; the constructor overwrites part of them from the clip header. An absent
    // optional writes no tag or XMP property. Texts that would name a person or a body are
    // neutral placeholders.
    struct Options {
        // Zero is not usable as it stands: without a size set, centeredActiveArea throws during
        // construction.
        uint32_t width = 0;
        uint32_t height = 0;
        std::string make = "Quorvex";
        std::string model = "Kivra";
        std::string uniqueCameraModel = "Quorvex Kivra 0000000";
        std::string software = "Quorvex Ruru";
        // Rows of the 2x2 cell, top row first. For tiled output with both active sizes set,
        // finishConstruction replaces it with the pattern seen from the crop origin.
        std::string cfaPattern = "GRBG";
        uint16_t bitsPerSample = 10;
        // Full scale for the default 10 bits, 2^10 - 1; it needs to change together with
        // bitsPerSample.
        uint32_t whiteLevel = 1023;
        uint32_t blackLevel = 32;
        uint32_t compression = 1;  // 1: lossless-JPEG tiles; anything else: one packed strip
        uint32_t tileWidth = 256;
        uint32_t tileHeight = 256;
        uint32_t threads = defaultThreads();
        bool embedThumbnail = false;
        bool rawInIfd0 = false;
        bool writeXmp = true;
        uint16_t orientation = 1;
        std::array<uint8_t, 4> dngVersion{1, 7, 0, 0};
        // The oldest DNG version a reader must support to open the file, hence lower than
        // dngVersion.
        std::array<uint8_t, 4> dngBackwardVersion{1, 3, 0, 0};
        // Nine values of a 3x3 matrix, row by row, the shape that matrixFromValues takes.
        std::array<double, 9> colorMatrix1{1.1406, -0.4021, -0.2340, -0.4314, 1.4039,
                                           0.0146, -0.0438, 0.2047,  0.5703};
        std::array<double, 9> colorMatrix2{0.4913, -0.1234, -0.0612, -0.5351, 1.3726,
                                           0.1738, -0.1453, 0.2115,  0.5534};
        std::optional<Rational> xResolution = Rational{72, 1};
        std::optional<Rational> yResolution = Rational{72, 1};
        // In TIFF, 2 means inches, so the resolutions above read as 72 pixels per inch.
        std::optional<uint16_t> resolutionUnit = 2;
        // On input, the base area to centre within; if absent, the whole frame. Construction
        // overwrites it with the centred result.
        std::optional<Rect> activeArea;
        // Either size may be given alone and narrows just that direction, but the tile count and
        // the pattern shift need both.
        std::optional<uint32_t> activeWidth;
        std::optional<uint32_t> activeHeight;
        std::optional<uint32_t> bayerGreenSplit = 0;
        std::optional<Rational> linearResponseLimit = Rational{1, 1};
        std::optional<Rational> antiAliasStrength = Rational{1, 1};
        std::optional<Rational> shadowScale = Rational{1, 1};
        std::optional<Rational> bestQualityScale = Rational{1, 1};
        // One value per colour channel, with green as the reference at 1.0.
        std::vector<double> asShotNeutral{0.334881, 1.0, 0.548187};
        std::optional<std::string> cameraSerialNumber = "0000000";
        std::optional<std::string> sensorId = "0000000";
        std::optional<std::string> originalRawFileName = "A001_C001_20221109_052221_4608x2592.qvxc";
        // Independent of originalRawFileName unless the header constructor runs, since that is
        // where deriveReelAndClip is called.
        std::optional<std::string> reelName = "A002";
        std::optional<std::string> clipName = "C002";
        std::optional<std::string> recordMode = "QVXC";
        std::optional<std::string> artist = "Unknown";
        std::optional<std::string> rightsNotice = std::string(kRightsNoticePrefix) + "Unknown";
        std::optional<std::string> usageTerms = "All Rights Reserved.";
        // Preferred over firmwareVersion wherever effectiveFirmware is used; it also stands in for
        // cameraFirmware when that is absent.
        std::optional<std::string> firmware = "QVXC-FW-2026.07";
        std::optional<std::string> firmwareVersion = "0.0.0";
        std::optional<std::string> focalUnits;
        std::optional<std::string> whiteBalanceCct = "5600";
        // Overrides frameRate in the XMP packet; reset it to have the fraction written instead.
        std::optional<std::string> shootingFrameRate = "670";
        std::optional<std::string> cameraFirmware;
        std::optional<std::string> dateTimeOriginal = "2026:07:03 08:09:10";
        std::optional<std::string> dateTimeDigitized = "2026:07:02 20:09:10";
        std::optional<std::string> profileName = "Embedded";
        std::optional<uint32_t> profileEmbedPolicy = 0;
        // Four fields split by colons or semicolons, each at most 99, as encodeTimecode requires.
        std::optional<std::string> timecode = "01:00:00:00";
        // The exact NTSC film rate, about 23.976 frames per second, kept as a fraction to avoid
        // rounding.
        std::optional<SRational> frameRate = SRational{24000, 1001};
        std::optional<Rational> exposureTime = Rational{1, 2500};
        std::optional<Rational> fNumber = Rational{4, 1};
        std::optional<uint16_t> iso = 400;
        // In EXIF, 2 says that the sensitivity is a recommended exposure index, the value held in
        // the next field.
        std::optional<uint16_t> sensitivityType = 2;
        std::optional<uint32_t> recommendedExposureIndex = 200;
        // For this field and whiteBalance, 1 is the EXIF code for manual.
        std::optional<uint16_t> exposureMode = 1;
        std::optional<uint16_t> whiteBalance = 1;
        std::optional<Rational> apertureValue = Rational{4, 1};  // APEX: f/4
        std::optional<Rational> maxApertureValue;
        std::optional<Rational> focalLength = Rational{45, 1};
        std::optional<uint16_t> focalLength35mm = 48;
        std::optional<std::string> lensModel = "Unknown Lens";
        // Together with the next three fields this describes the lens range, by default 16-50 mm
        // at f/3.5-5.6.
        std::optional<Rational> lensMinFocalLength = Rational{16, 1};
        std::optional<Rational> lensMaxFocalLength = Rational{50, 1};
        std::optional<Rational> lensMinFNumberAtMinFocal = Rational{35, 10};
        std::optional<Rational> lensMinFNumberAtMaxFocal = Rational{56, 10};

        // Static so that the default initialiser of threads can call it before the object is
        // complete.
        static uint32_t defaultThreads();
    };

    // The artist's name is appended directly, so the trailing space is needed. Options can use
    // this constant ahead of its declaration because default initialisers are compiled once the
    // enclosing class is complete.
    static constexpr const char* kRightsNoticePrefix = "Copyright (c) 2026 ";
    // Identifies the qvxc properties. Readers match it as plain text, so changing even one
    // character puts them in a different schema.
    static constexpr const char* kXmpNamespace = "https://ns.quorvex.app/ns/drone/1.0/";

    // Options from the header; the defaults when built without one (tests).
    explicit QVXDNGWriterImplement(const CINEMADNG_HEADER& header);
    // Works on a copy, so later changes to the caller's record have no effect on the writer.
    explicit QVXDNGWriterImplement(const Options& options);

    void writeDNG(const std::vector<uint16_t>& samples, const std::string& path);
    // The call operator of QVXDNGWriter goes through this pointer. The initialiser applies to both
    // constructors, so the pointer is never left unset.
    void (QVXDNGWriterImplement::*writeFrame)(const std::vector<uint16_t>&, const std::string&) =
        &QVXDNGWriterImplement::writeDNG;

    // Value helpers.
    static Rational urational(double value, uint32_t denominator);
    static std::vector<SRational> matrixFromValues(const std::array<double, 9>& values);
    static std::string rationalText(const SRational& r);
    static bool hasExif(const Options& o);
    static std::optional<std::string> effectiveFirmware(const Options& o);
    static std::optional<std::string> effectiveCameraFirmware(const Options& o);
    static std::vector<uint8_t> makeXmpPacket(const Options& o);
    static void appendXmpProperty(std::string& out, const std::optional<std::string>& value,
                                  const std::string& name);
    static std::string xmlEscape(const std::string& text);
    static std::vector<uint8_t> encodeTimecode(const std::string& text);
    static std::vector<uint8_t> cfaPatternBytes(const std::string& text);
    static std::vector<uint8_t> packBitsMsb(const std::vector<uint16_t>& samples, uint16_t bits);
    // The active area centred in the base area (activeArea, else the whole frame).
    static Rect centeredActiveArea(const Options& o);
    // The 2x2 pattern seen from a crop origin: odd left swaps the columns, odd top the rows.
    static std::string rephaseCfaPattern(const std::string& pattern, uint32_t left, uint32_t top);
    // APEX aperture (2 log2 N) as an unsigned rational; absent for f-numbers below 1.
    static std::optional<Rational> apexAperture(double fNumber);
    // Reel and clip from a clip file name: "B002_C017_240101.qvxc" gives B002 and C017.
    static void deriveReelAndClip(Options& o);

    // Returns the settings after construction: activeArea is already centred and cfaPattern may be
    // shifted, so they can differ from what was passed in.
    const Options& options() const { return options_; }
    // A reference into the writer, valid only as long as the writer lives.
    const std::vector<uint8_t>& fileImage() const { return fileImage_; }
    uint32_t exifIfdOffset() const { return exifIfdOffset_; }
    uint32_t subIfdOffset() const { return subIfdOffset_; }
    uint32_t rawDataOffset() const { return rawDataOffset_; }
    // Stays 0 unless both active sizes are set. It is computed for strip output too, so check
    // tiled() before relying on it.
    uint64_t tileCount() const { return tileCount_; }
    bool tiled() const { return tiled_; }
    bool rawInIfd0() const;

private:
    void finishConstruction(uint64_t imageBytes);
    void buildIfd();
    // Picks the directory that describes the full image, so callers need not know whether it is
    // the first one or the sub-directory.
    QVX::tiff::IfdBuilder& rawIfd() { return rawInIfd0() ? ifd0_ : subIfd_; }
    void ensureImageSize(uint64_t bytes);

    Options options_;
    QVX::tiff::IfdBuilder ifd0_;
    QVX::tiff::IfdBuilder exifIfd_;
    QVX::tiff::IfdBuilder subIfd_;
    std::vector<uint8_t> thumbnail_;
    std::vector<uint8_t> fileImage_;
    // The TIFF header takes 8 bytes, so the first directory can start right after it.
    uint32_t ifd0Offset_ = 8;
    uint32_t exifIfdOffset_ = 0;
    uint32_t subIfdOffset_ = 0;
    uint32_t thumbnailOffset_ = 0;
    uint32_t rawDataOffset_ = 0;
    // Set once from compression by finishConstruction, before the directories are built.
    bool tiled_ = false;
    uint64_t tileCount_ = 0;
};
