#include "tools/qvxc_encoder/synthetic_camera_colour.h"

#include <algorithm>
#include <cmath>

namespace quorvex::tools {

namespace {

// Linear sRGB (D65) to XYZ.
constexpr double kXyzFromRgb[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};

constexpr uint8_t kIlluminantD65 = 21;

// The header's matrix for D65: the one calibrated under D65, else the second, else the first,
// else the camera's own.
const float* d65Matrix(const CINEMADNG_HEADER& header) {
    const bool first = isUsableColorMatrix(header.colorMatrix1);
    const bool second = isUsableColorMatrix(header.colorMatrix2);
    if (first && header.calibrationIlluminant1 == kIlluminantD65) return header.colorMatrix1;
    if (second) return header.colorMatrix2;
    if (first) return header.colorMatrix1;
    return kCameraColorMatrixD65;
}

}  // namespace

SyntheticCameraColour::SyntheticCameraColour(const CINEMADNG_HEADER& header) {
    // Camera RGB of each sRGB primary, each row scaled so that white gives the camera's white
    // balanced neutral (1, 1, 1): the normalisation raw developers apply to a DNG's matrix.
    const float* matrix = d65Matrix(header);
    for (int row = 0; row < 3; ++row) {
        double sum = 0.0;
        for (int column = 0; column < 3; ++column) {
            double value = 0.0;
            for (int k = 0; k < 3; ++k) value += matrix[row * 3 + k] * kXyzFromRgb[k][column];
            cameraFromRgb_[row][column] = value;
            sum += value;
        }
        for (double& value : cameraFromRgb_[row]) value = std::fabs(sum) > 1e-9 ? value / sum : 0.0;
    }
    // The neutral scaled so that its largest channel reaches the white level.
    double largest = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double n = header.asShotNeutral[c];
        neutral_[c] = std::isfinite(n) && n > 0.0 ? n : 1.0;
        largest = std::max(largest, neutral_[c]);
    }
    for (double& n : neutral_) n /= largest;
    // Channels of the 2 x 2 cell, top-left first: R G / G B for RGGB and so on.
    switch (header.bayerPattern()) {
        case core::BayerPattern::RGGB:
            siteChannel_ = {0, 1, 1, 2};
            break;
        case core::BayerPattern::BGGR:
            siteChannel_ = {2, 1, 1, 0};
            break;
        case core::BayerPattern::GBRG:
            siteChannel_ = {1, 2, 0, 1};
            break;
        default:
            siteChannel_ = {1, 0, 2, 1};
            break;  // GRBG
    }
    white_ = header.effectiveWhiteLevel();
    black_ = std::min<double>(header.effectiveBlackLevel(), white_);
}

uint16_t SyntheticCameraColour::sample(const LinearRgb& colour, uint32_t x, uint32_t y) const {
    const int channel = siteChannel_[(x & 1) + 2 * (y & 1)];
    const auto& row = cameraFromRgb_[static_cast<size_t>(channel)];
    const double camera = row[0] * colour[0] + row[1] * colour[1] + row[2] * colour[2];
    const double value =
        black_ + neutral_[static_cast<size_t>(channel)] * camera * (white_ - black_);
    return static_cast<uint16_t>(std::lround(std::clamp(value, black_, white_)));
}

}  // namespace quorvex::tools
