// Everything one DNG file says about its raw image, filled step by step by the frame writer (in
// the order the frame writer documents) and then laid out by WriteDngFile. A plain record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::app::dng {

struct DngCameraProfile {
    std::optional<std::array<double, 9>> colorMatrix1;  // row-major, XYZ to camera
    std::optional<std::array<double, 9>> colorMatrix2;
    std::string name;                 // empty: not written
    uint16_t calibrationIlluminant1 = 0;  // EXIF light source; 0: not written
    uint16_t calibrationIlluminant2 = 0;
};

struct DngDateTime {
    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool isValid() const;
    std::string exifText() const;  // "YYYY:MM:DD hh:mm:ss"
    std::string xmpText() const;   // "YYYY-MM-DDThh:mm:ss"
};

struct DngExifFields {
    uint32_t isoSpeed = 0;
    uint32_t focalLengthMm = 0;
    float fNumber = 0.0f;
    float exposureTimeSec = 0.0f;
    DngDateTime dateTimeOriginal;
    DngDateTime dateTimeDigitized;
    std::string make, model, software;                 // always written
    std::string firmware, serialNumber, lensMake, userComment;  // written when not empty
};

struct DngNegative {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitDepth = 16;
    uint8_t bayerPhase = 1;  // 0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG
    uint32_t whiteLevel = 65535;
    uint32_t blackLevel = 0;
    std::array<uint32_t, 4> activeArea{};  // top, left, bottom, right
    std::array<uint32_t, 2> defaultCropOrigin{};
    std::array<uint32_t, 2> defaultCropSize{};
    std::optional<std::array<double, 2>> noiseProfile;  // scale, offset
    std::array<double, 3> cameraNeutral{1.0, 1.0, 1.0};
    std::array<double, 3> analogBalance{1.0, 1.0, 1.0};
    std::vector<DngCameraProfile> profiles;
    DngExifFields exif;
    uint16_t orientation = 1;  // TIFF code 1..8
    std::string uniqueCameraModel;
    std::array<uint8_t, 8> timeCode{};
    bool hasTimeCode = false;
    std::string originalRawFileName;
    std::string xmpPacket;  // set by the metadata synchronisation
};

// The XMP packet that mirrors the negative's EXIF and TIFF fields (what the metadata
// synchronisation keeps in step). Texts are XML-escaped.
std::string BuildXmpPacket(const DngNegative& negative);

}  // namespace quorvex::app::dng
