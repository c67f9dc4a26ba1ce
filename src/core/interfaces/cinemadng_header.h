// The camera's per-clip metadata record, stored little-endian in the first 600 bytes of a clip.
//
//  0x000 width, height            0x040 noiseScale, noiseOffset   0x180 flags, illuminants
//  0x008 bitDepth .. fps          0x050 timeCode, dateTime        0x184 colour matrices 1..3
//  0x010 neutral, lens, ISO       0x070 crop, temperature, tint   0x1F0 clipName, fpsFloat
//  0x03C padding                  0x080 eight 32-byte text slots  0x234 reserved, 0x254 padding
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/interfaces/raw_frame.h"

struct CINEMADNG_HEADER {
    static constexpr std::size_t kTextSlotSize = 32;
    static constexpr std::size_t kTextSlotCount = 8;
    static constexpr std::size_t kClipNameSize = 64;
    static constexpr std::size_t kRecordSize = 600;

    enum TextSlot : int {
        UniqueCameraModel = 0,
        CameraSerialNumber = 1,
        LensMake = 2,
        UserComment = 3,
        Make = 4,
        Model = 5,
        Software = 6,
        FirmwareVersion = 7,
    };

    uint32_t width = 4608;
    uint32_t height = 3072;
    uint8_t bitDepth = 10;
    uint8_t orientation = 1;
    uint8_t cfaPhase = 0;
    uint8_t blackLevel = 32;
    uint16_t whiteLevel = 1023;
    uint16_t fps = 24;
    float asShotNeutral[3] = {0.334881f, 1.0f, 0.548187f};
    float reservedFloats[3] = {0.0f, 1.0f, 1.0f};
    float fNumber = 4.0f;
    float maxApertureValue = 1.3731f;
    float exposureTime = 0.0004f;
    uint32_t nISO = 400;
    uint32_t focalLength = 45;
    uint32_t padding0 = 0;
    double noiseScale = 0.000194286099348386;
    double noiseOffset = 1.21954958389397e-07;
    uint8_t timeCode[8] = {0x09, 0x31, 0x07, 0x18, 0, 0, 0, 0};
    uint32_t dateTime[6] = {2025, 9, 17, 0, 0, 0};
    uint32_t cropWidth = 4608;
    uint32_t cropHeight = 3072;
    uint16_t colorTemperature = 6500;
    uint16_t reservedShort = 360;
    float tint = 0.0f;
    char text[kTextSlotCount][kTextSlotSize] = {};
    uint8_t reservedFlag = 1;
    uint8_t matrixFlag = 1;
    uint8_t calibrationIlluminant1 = 17;
    uint8_t calibrationIlluminant2 = 21;
    float colorMatrix1[9] = {};
    float colorMatrix2[9] = {};
    float colorMatrix3[9] = {};
    char clipName[kClipNameSize] = {};
    float fpsFloat = 24.0f;
    uint8_t reservedBytes[32] = {};
    uint32_t padding1 = 0;

    CINEMADNG_HEADER() = default;
    // The height comes first; the seven strings fill text slots 0 to 6 (each cut to 31 characters).
    CINEMADNG_HEADER(uint32_t height, uint32_t width, uint8_t bitDepth, uint8_t orientation,
                     uint8_t cfaPhase, uint16_t blackLevel, uint16_t whiteLevel, uint16_t fps,
                     float neutralR, float neutralG, float neutralB, float reserved0,
                     float reserved1, float reserved2, float fNumber, float maxApertureValue,
                     float exposureTime, uint32_t nISO, uint32_t focalLength,
                     std::initializer_list<double> noise, uint16_t colorTemperature,
                     uint16_t reservedShort, float tint, std::initializer_list<uint8_t> timeCode,
                     std::initializer_list<uint32_t> dateTime, const std::string& uniqueModel,
                     const std::string& serial, const std::string& lensMake,
                     const std::string& userComment, const std::string& make,
                     const std::string& model, const std::string& software);
    CINEMADNG_HEADER(const CINEMADNG_HEADER& other);
    CINEMADNG_HEADER& operator=(const CINEMADNG_HEADER& other);

    // The record as stored in the first 600 bytes of a clip (copied as it is, no byte swapping).
    // size must be at least kRecordSize; returns false otherwise and leaves the defaults.
    bool readFrom(const void* bytes, std::size_t size);

    // A text slot read with a bounded scan (never past its 32 bytes); empty when not given.
    std::string textSlot(int slot) const;
    void setTextSlot(int slot, const std::string& value);
    std::string clipNameText() const;
    void setClipName(const std::string& value);

    // Conventions readers rely on.
    int effectiveBitDepth() const;          // bitDepth outside 8..16 gives 10
    uint32_t effectiveWhiteLevel() const;   // 0 means 2^bits - 1
    uint32_t effectiveBlackLevel() const;   // 0 or 255 means 8 x 2^(bits - 8)
    uint32_t effectiveFps() const;          // 0 means 24
    uint32_t effectiveColorTemperature() const;  // 0 means 6500
    uint32_t iso() const;                   // 0..4 index {400, 640, 800, 1250, 1600}
    quorvex::core::BayerPattern bayerPattern() const;
};

// A colour matrix is usable when all nine values are finite and one exceeds 1e-6 in magnitude.
bool isUsableColorMatrix(const float (&matrix)[9]);
// The camera's colour matrices, row-major 3x3 from XYZ to camera RGB, for standard light A
// (calibration illuminant 17) and D65 (21): what exported DNG files describe the camera with.
inline constexpr float kCameraColorMatrixA[9] = {1.1406f, -0.4021f, -0.2340f, -0.4314f, 1.4039f,
                                                 0.0146f, -0.0438f, 0.2047f,  0.5703f};
inline constexpr float kCameraColorMatrixD65[9] = {0.4913f, -0.1234f, -0.0612f, -0.5351f, 1.3726f,
                                                   0.1738f, -0.1453f, 0.2115f,  0.5534f};
// {0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG}; anything else is Unknown.
quorvex::core::BayerPattern bayerPatternFromCfaPhase(uint8_t cfaPhase);
// The reverse map {RGGB 1, BGGR 2, GRBG 0, GBRG 3}; Unknown gives 0.
uint8_t cfaPhaseFromBayerPattern(quorvex::core::BayerPattern pattern);

static_assert(offsetof(CINEMADNG_HEADER, width) == 0x000);
static_assert(offsetof(CINEMADNG_HEADER, height) == 0x004);
static_assert(offsetof(CINEMADNG_HEADER, bitDepth) == 0x008);
static_assert(offsetof(CINEMADNG_HEADER, cfaPhase) == 0x00A);
static_assert(offsetof(CINEMADNG_HEADER, blackLevel) == 0x00B);
static_assert(offsetof(CINEMADNG_HEADER, whiteLevel) == 0x00C);
static_assert(offsetof(CINEMADNG_HEADER, fps) == 0x00E);
static_assert(offsetof(CINEMADNG_HEADER, asShotNeutral) == 0x010);
static_assert(offsetof(CINEMADNG_HEADER, reservedFloats) == 0x01C);
static_assert(offsetof(CINEMADNG_HEADER, fNumber) == 0x028);
static_assert(offsetof(CINEMADNG_HEADER, maxApertureValue) == 0x02C);
static_assert(offsetof(CINEMADNG_HEADER, exposureTime) == 0x030);
static_assert(offsetof(CINEMADNG_HEADER, nISO) == 0x034);
static_assert(offsetof(CINEMADNG_HEADER, focalLength) == 0x038);
static_assert(offsetof(CINEMADNG_HEADER, noiseScale) == 0x040);
static_assert(offsetof(CINEMADNG_HEADER, noiseOffset) == 0x048);
static_assert(offsetof(CINEMADNG_HEADER, timeCode) == 0x050);
static_assert(offsetof(CINEMADNG_HEADER, dateTime) == 0x058);
static_assert(offsetof(CINEMADNG_HEADER, cropWidth) == 0x070);
static_assert(offsetof(CINEMADNG_HEADER, cropHeight) == 0x074);
static_assert(offsetof(CINEMADNG_HEADER, colorTemperature) == 0x078);
static_assert(offsetof(CINEMADNG_HEADER, reservedShort) == 0x07A);
static_assert(offsetof(CINEMADNG_HEADER, tint) == 0x07C);
static_assert(offsetof(CINEMADNG_HEADER, text) == 0x080);
static_assert(offsetof(CINEMADNG_HEADER, reservedFlag) == 0x180);
static_assert(offsetof(CINEMADNG_HEADER, matrixFlag) == 0x181);
static_assert(offsetof(CINEMADNG_HEADER, calibrationIlluminant1) == 0x182);
static_assert(offsetof(CINEMADNG_HEADER, calibrationIlluminant2) == 0x183);
static_assert(offsetof(CINEMADNG_HEADER, colorMatrix1) == 0x184);
static_assert(offsetof(CINEMADNG_HEADER, colorMatrix2) == 0x1A8);
static_assert(offsetof(CINEMADNG_HEADER, colorMatrix3) == 0x1CC);
static_assert(offsetof(CINEMADNG_HEADER, clipName) == 0x1F0);
static_assert(offsetof(CINEMADNG_HEADER, fpsFloat) == 0x230);
static_assert(offsetof(CINEMADNG_HEADER, reservedBytes) == 0x234);
static_assert(sizeof(CINEMADNG_HEADER) == CINEMADNG_HEADER::kRecordSize);
static_assert(alignof(CINEMADNG_HEADER) == 8);
