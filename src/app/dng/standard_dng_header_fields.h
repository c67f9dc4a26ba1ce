// The clip header's standard fields as a flat record with bounded texts, read through the codec
// library's clip reader.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex::app {

struct StandardDngHeaderFields {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t orientation = 0;
    uint8_t cfaPhase = 0;
    uint8_t blackLevel = 0;
    uint16_t whiteLevel = 0;
    uint16_t fps = 0;
    float asShotNeutral[3] = {};
    float reservedFloats[3] = {};
    float fNumber = 0.0f;
    float maxApertureValue = 0.0f;
    float exposureTime = 0.0f;
    uint32_t iso = 0;
    uint32_t focalLength = 0;
    double noiseScale = 0.0;
    double noiseOffset = 0.0;
    uint8_t timeCode[8] = {};
    uint32_t dateTime[6] = {};
    // Text slots 0 to 6 of the header, then its 32-byte reserved text; at most 31 characters.
    char uniqueCameraModel[32] = {};
    char cameraSerialNumber[32] = {};
    char lensMake[32] = {};
    char userComment[32] = {};
    char make[32] = {};
    char model[32] = {};
    char software[32] = {};
    char reservedText[32] = {};
};

// False with the reader's error text (also logged) when the clip cannot be opened or read.
bool ReadStandardDngHeaderFields(const std::string& path, StandardDngHeaderFields& fields, std::string& error);

}  // namespace quorvex::app
