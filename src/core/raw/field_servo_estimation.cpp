/*
 * Measures, for each column zone, the level jump at the boundary between the half-fields and how
 * reliable that measurement is. estimate_field_servo first sets the window size, reference offsets
 * and zone bounds, then builds the sample masks; the observations read all of these, so the order
 * must hold. observe_boundary then measures the jump at the middle row and at reference rows above
 * it, and the median of the references is subtracted as image content. The remaining steps of the
 * two channel pairs are merged into an estimate, an uncertainty and a gain.
 */
#include "core/raw/field_servo_estimation.h"

#include <algorithm>
#include <cmath>

#include "core/raw/fpn_kernels.h"
#include "core/utils/row_workers.h"

namespace quorvex::core {

namespace {

// The half-field height of the reference sensor (a 3072-row frame) for which maxHalfWindow and
// the reference factors are given.
constexpr long long kReferenceHalfHeight = 768;
constexpr int kReferenceFactors[] = {48, 80, 128, 192, 288};

// Uncertainty and confidence of a zone that cannot be estimated.
constexpr double kUnknownUncertainty = 1000000.0;
// The same value the confidence formula gives for an estimate of zero, so it favours neither sign.
constexpr double kUnknownConfidence = 0.5;

// Takes its argument by value because nth_element reorders it, and needs at least one element
// since values[mid] is read unchecked. For an even count the lower middle is the largest of the
// front part: {9, 1, 4, 2} gives upper 4, lower 2 and a median of 3.
double median(std::vector<double> values) {
    const size_t n = values.size();
    const size_t mid = n / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
    const double upper = values[mid];
    if (n % 2 != 0) return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) * 0.5;
}

// 1.4826 x the median absolute deviation, plus the floor.
double robustSigma(const std::vector<double>& values, double centre, double floor) {
    std::vector<double> deviations(values.size());
    for (size_t i = 0; i < values.size(); ++i) deviations[i] = std::fabs(values[i] - centre);
    // The factor 1.4826 makes the median absolute deviation match the standard deviation of
    // normally distributed values. A positive floor keeps the result above zero when the
    // references agree exactly.
    return 1.4826 * median(std::move(deviations)) + floor;
}

template <typename Sample>
double sampleAt(const Sample* data, int width, int pixelRow, int pixelColumn) {
    return static_cast<double>(
        data[static_cast<size_t>(pixelRow) * static_cast<size_t>(width) + static_cast<size_t>(pixelColumn)]);
}

// Each cell row depends only on its own samples and saturation flags, so the rows may be shared
// among workers.
template <typename Sample>
void buildMasks(const Sample* data, int height, int width, double white,
                const FieldServoConfig_t& config, ServoEstimate& out, RowWorkers* workers) {
    const int chW = width / 2;
    const int chH = height / 2;
    ServoMasks& masks = out.masks;
    const size_t cells = static_cast<size_t>(chH) * static_cast<size_t>(chW);
    masks.rowMask = servo_row_mask(height, out.geometry);
    // Both arrays start uninitialised and only rows selected through rowMask are filled, so a
    // reader must check rowMask before using a flag.
    masks.saturated.reset(new uint8_t[cells]);
    masks.usable.reset(new uint8_t[cells]);

    const double satLevel = white - config.saturationMargin;
    runRows(workers, chH, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const size_t row = static_cast<size_t>(r);
            // A row is also needed when the row before it is marked, because the second pass reads
            // the saturation flags of row r + 1 for row r.
            if (!masks.rowMask[row] && !(r > 0 && masks.rowMask[row - 1])) continue;
            uint8_t* saturatedRow = masks.saturated.get() + static_cast<size_t>(r) * chW;
            const Sample* top = data + static_cast<size_t>(2 * r) * static_cast<size_t>(width);
            const Sample* bottom = top + width;
            for (int j = 0; j < chW; ++j) {
                const bool usable = static_cast<double>(top[2 * j]) < satLevel &&
                                    static_cast<double>(top[2 * j + 1]) < satLevel &&
                                    static_cast<double>(bottom[2 * j]) < satLevel &&
                                    static_cast<double>(bottom[2 * j + 1]) < satLevel;
                saturatedRow[j] = usable ? 0 : 1;
            }
        }
    });

    // The usable flags of a row read the saturation flags of the row below: a second pass.
    const double brightLevel = white * config.brightLevel;
    runRows(workers, chH - 1, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            if (!masks.rowMask[static_cast<size_t>(r)]) continue;
            const uint8_t* sat0 = masks.saturated.get() + static_cast<size_t>(r) * chW;
            const uint8_t* sat1 = sat0 + chW;
            uint8_t* usableRow = masks.usable.get() + static_cast<size_t>(r) * chW;
            const Sample* p0 = data + static_cast<size_t>(2 * r) * static_cast<size_t>(width);  // G1 R, cell row r
            const Sample* p1 = p0 + width;                                                      // B G2, cell row r
            const Sample* p2 = p1 + width;                                                      // G1 R, row r + 1
            const Sample* p3 = p2 + width;                                                      // B G2, row r + 1
            // The flag of column j covers cells j and j + 1, so the last column, with no right
            // neighbour, is marked unusable.
            usableRow[chW - 1] = 0;
            // Branch-free: every test is evaluated and combined, which gives the same flags as testing
            // them in turn.
            for (int j = 0; j + 1 < chW; ++j) {
                const bool unsaturated = (sat0[j] | sat0[j + 1] | sat1[j] | sat1[j + 1]) == 0;
                const double g1a = p0[2 * j];
                const double g1b = p0[2 * j + 2];
                const double g1c = p2[2 * j];
                const double g1d = p2[2 * j + 2];
                const double g2a = p1[2 * j + 1];
                const double g2b = p1[2 * j + 3];
                const double g2c = p3[2 * j + 1];
                const double g2d = p3[2 * j + 3];
                const bool dimEnough =
                    (g1a < brightLevel) & (g1d < brightLevel) & (g2a < brightLevel) & (g2d < brightLevel);
                const double mean = (g1a + g1b + g1c + g1d + g2a + g2b + g2c + g2d) / 8.0;
                // With the default black level of 32 and minimum signal of 6, the eight greens
                // must average above 38.
                const bool signal = mean - config.blackLevel > config.minSignal;
                usableRow[j] = static_cast<uint8_t>(unsaturated & dimEnough & signal);
            }
        }
    });
}

}  // namespace

void BoundaryResult::resize(int zones) {
    const size_t n = static_cast<size_t>(std::max(zones, 0));
    // Assigning zeros also clears values left by an earlier estimate, so a zone that is skipped
    // later keeps a zero estimate and gain.
    for (auto* v : {&greenStep, &redBlueStep, &estimate, &uncertainty, &confidence, &gain, &pairSplit}) {
        v->assign(n, 0.0);
    }
}

// Scales the window and the reference offsets to the half-field height, rounding to nearest. For
// 384 channel rows Hh is 192, and (192 * 16 + 384) / 768 gives W = 4, well under the other limit
// of 384 / 8 = 48. The factors then become offsets 12, 20, 32, 48 and 72.
EffectiveGeometry effective_geometry(int channelRows, int maxHalfWindow) {
    EffectiveGeometry geometry;
    const long long Hh = channelRows / 2;
    const long long a = channelRows / 8 < 3 ? 2 : channelRows / 8;
    const long long b = std::min((Hh * maxHalfWindow + kReferenceHalfHeight / 2) / kReferenceHalfHeight,
                                 static_cast<long long>(maxHalfWindow));
    long long W = std::min(a, b);
    if (W < 3) W = 2;
    geometry.halfWindow = static_cast<int>(W);
    for (int factor : kReferenceFactors) {
        long long o = (Hh * factor + kReferenceHalfHeight / 2) / kReferenceHalfHeight;
        // At a distance of 2W, the rows marked for a channel pair's reference edge end just before
        // those marked for its boundary edge.
        if (o < 2 * W) o = 2 * W;
        if (o > Hh - W) o = Hh - W;
        // Short frames make offsets coincide, and a repeat would count one reference twice. With
        // 32 channel rows W is 2, the scaled offsets 1, 2, 3, 4 and 6 become 4, 4, 4, 4 and 6, and
        // {4, 6} remains.
        if (o > W && (geometry.referenceOffsets.empty() || geometry.referenceOffsets.back() != o)) {
            geometry.referenceOffsets.push_back(static_cast<int>(o));
        }
    }
    return geometry;
}

std::vector<uint8_t> servo_row_mask(int height, const EffectiveGeometry& geometry) {
    const int chH = height / 2;
    const int H = height / 4;
    const int W = geometry.halfWindow;
    std::vector<uint8_t> rowMask(static_cast<size_t>(std::max(chH, 0)), 0);
    auto markRows = [&](int from, int to) {
        for (int r = std::max(from, 0); r < std::min(to, chH); ++r) rowMask[static_cast<size_t>(r)] = 1;
    };
    std::vector<int> centres{H};
    for (int offset : geometry.referenceOffsets) centres.push_back(H - offset);
    for (int c : centres) {
        // The upper limit is exclusive: for c = 768 and W = 16 this marks rows 751 to 782, and the
        // next call marks 753 to 784.
        markRows(c - W - 1, c + W - 1);  // window around the edge c - 1
        markRows(c + 1 - W, c + 1 + W);  // window around the edge c + 1
    }
    return rowMask;
}

std::vector<int> zone_bounds(int zones, int channelColumns) {
    std::vector<int> bounds(static_cast<size_t>(std::max(zones, 0)) + 1, 0);
    for (int z = 0; z <= zones; ++z) {
        // Rounding down from one shared formula leaves no gap or overlap, and the last bound is
        // the column count: 8 zones over 100 columns give 0, 12, 25, 37, 50, 62, 75, 87, 100. With
        // fewer columns than zones some zones are empty, and observe_boundary rejects those.
        bounds[static_cast<size_t>(z)] =
            static_cast<int>(static_cast<long long>(z) * channelColumns / std::max(zones, 1));
    }
    return bounds;
}

template <typename Sample>
bool observe_boundary(const Sample* data, const ServoEstimate& estimate, int a, int zone,
                      double& greenHalfStep, double& redBlueHalfStep, double& weight) {
    // Cleared before the early returns, so a failed observation reports zero steps and zero
    // weight.
    greenHalfStep = 0.0;
    redBlueHalfStep = 0.0;
    weight = 0.0;
    const int x0 = estimate.zoneBounds[static_cast<size_t>(zone)];
    const int x1 = estimate.zoneBounds[static_cast<size_t>(zone) + 1];
    if (!(x0 >= 0 && x1 <= estimate.width / 2 && x0 < x1)) return false;
    // Full weight needs nAbove and nBelow to reach a quarter of the zone width times the
    // half-window. For 256 columns and a half-window of 16 that is 1024, so a value of 512 gives a
    // weight of 0.5.
    const double minN = static_cast<double>(x1 - x0) * estimate.geometry.halfWindow * 0.25;
    const double scale = 1.0 / std::max(1.0, minN);
    double w = 1.0;
    double step[4] = {0.0, 0.0, 0.0, 0.0};
    const int width = estimate.width;
    // G1 and R share the edge a + 1, B and G2 the edge a - 1.
    for (int first : {0, 2}) {
        const int ka = first;
        const int kb = first + 1;
        auto valueA = [&](int i, int m) {
            return sampleAt(data, width, 2 * i + kCfaRowOffset[ka], 2 * m + kCfaColOffset[ka]);
        };
        auto valueB = [&](int i, int m) {
            return sampleAt(data, width, 2 * i + kCfaRowOffset[kb], 2 * m + kCfaColOffset[kb]);
        };
        double nAbove = 0.0;
        double nBelow = 0.0;
        if (!fit_edge_step_pair(estimate, zone, a + kFieldEdge[ka], valueA, valueB, step[ka], step[kb], nAbove,
                                nBelow)) {
            return false;
        }
        // The weakest side of either edge sets the weight of the whole observation.
        w = std::min({w, std::min(nAbove * scale, 1.0), std::min(nBelow * scale, 1.0)});
    }
    // Halving the difference cancels whatever step both greens share: G1 at 5 and G2 at 1 give 2,
    // and the common 3 drops out. R and B are treated the same way below.
    greenHalfStep = (step[0] - step[3]) / 2.0;
    redBlueHalfStep = (step[1] - step[2]) / 2.0;
    weight = w;
    return true;
}

template <typename Sample>
void estimate_field_servo(const Sample* data, int height, int width, double white,
                          const FieldServoConfig_t& config, ServoEstimate& out, RowWorkers* workers) {
    out.height = height;
    out.width = width;
    out.geometry = effective_geometry(height / 2, config.maxHalfWindow);
    out.zoneBounds = zone_bounds(config.zones, width / 2);
    buildMasks(data, height, width, white, config, out, workers);
    BoundaryResult& result = out.result;
    result.resize(config.zones);

    const int H = height / 4;
    const auto& offsets = out.geometry.referenceOffsets;
    // Three references are wanted, but a short frame that offers only one or two must have all of
    // them succeed.
    const size_t need = std::min<size_t>(3, offsets.size());
    // Zones are independent: each reads the masks and writes only its own results.
    runRows(workers, config.zones, [&](int firstZone, int endZone) {
        for (int z = firstZone; z < endZone; ++z) {
            const size_t zi = static_cast<size_t>(z);
            double obsG = 0.0;
            double obsRB = 0.0;
            double weight = 0.0;
            const bool observed = observe_boundary(data, out, H, z, obsG, obsRB, weight);
            std::vector<double> refG;
            std::vector<double> refRB;
            for (int offset : offsets) {
                double g = 0.0;
                double rb = 0.0;
                double w = 0.0;
                // The weight of a reference only decides whether it is admitted; the medians treat
                // the admitted ones equally.
                if (observe_boundary(data, out, H - offset, z, g, rb, w) && w > 0.0) {
                    refG.push_back(g);
                    refRB.push_back(rb);
                }
            }
            // The test for empty offsets matters because need is then 0 and the medians below
            // would receive empty lists. The estimate and gain of a skipped zone stay at the zero
            // set by resize.
            if (offsets.empty() || !observed || refG.size() < need || refRB.size() < need) {
                result.uncertainty[zi] = kUnknownUncertainty;
                result.confidence[zi] = kUnknownConfidence;
                continue;
            }
            const double medianG = median(refG);
            const double medianRB = median(refRB);
            const double sigmaG = robustSigma(refG, medianG, config.sigmaFloor);
            const double sigmaRB = robustSigma(refRB, medianRB, config.sigmaFloor);
            // The boundary jump minus what the image content produces at rows without a boundary.
            const double dG = obsG - medianG;
            const double dRB = obsRB - medianRB;
            // Inverse-variance mean of the two channel pairs.
            const double wG = 1.0 / std::max(sigmaG * sigmaG, 1e-12);
            const double wRB = 1.0 / std::max(sigmaRB * sigmaRB, 1e-12);
            const double V = 1.0 / std::max(wG + wRB, 1e-12);
            // The pair with less scatter counts more: sigmaG = 1 and sigmaRB = 2 give weights 1
            // and 0.25 and V = 0.8, so dG = -4 and dRB = -3 merge to E = -3.8. Their disagreement
            // adds 0.5 to the error, making U = sqrt(0.8 + 0.25), about 1.02.
            const double E = (wRB * dRB + wG * dG) * V;
            // Statistical error combined with the disagreement of the two pairs.
            const double U = std::hypot(std::sqrt(V), std::fabs(dG - dRB) / 2.0);
            const double s = config.polarity < 0.0 ? -E : E;
            // Ranges from 0 to 1 and exceeds 0.5 when the step has the sign that polarity expects.
            // With polarity -1, E = -3.8 and U = 1.02 give about 0.98, while E = +3.8 gives about
            // 0.02.
            const double C = 0.5 + 0.5 * s / std::sqrt(U * U + E * E);
            const double E4 = E * E * E * E;
            const double U4 = U * U * U * U;
            // The fourth powers make a soft threshold at E = U: the ratio is about 0.06 at half of
            // U, 0.5 at U and 0.94 at twice U. Squaring C suppresses steps of the unexpected sign
            // further, and 1e-12 keeps the denominator above zero.
            const double gain = C * C * weight * E4 / (U4 + 1e-12 + E4);
            const double h = (dG - dRB) / 2.0;
            const double S = std::hypot(sigmaG, sigmaRB);
            const double h4 = h * h * h * h;
            const double halfS = S / 2.0;
            // The same kind of threshold applied to the disagreement of the pairs. With sigmas 3
            // and 4, S is 5, so steps that differ by 5 give h = halfS = 2.5 and a split of half
            // the weight.
            const double pairSplit = weight * h4 / (h4 + halfS * halfS * halfS * halfS + 1e-12);

            result.greenStep[zi] = dG;
            result.redBlueStep[zi] = dRB;
            result.estimate[zi] = E;
            result.uncertainty[zi] = U;
            result.confidence[zi] = C;
            result.gain[zi] = gain;
            result.pairSplit[zi] = pairSplit;
        }
    });
}

// The template bodies live in this source file, so other sources can link only against the sample
// types instantiated here; a further type needs its own lines.
template bool observe_boundary<float>(const float*, const ServoEstimate&, int, int, double&, double&, double&);
template bool observe_boundary<uint16_t>(const uint16_t*, const ServoEstimate&, int, int, double&, double&,
                                         double&);
template void estimate_field_servo<float>(const float*, int, int, double, const FieldServoConfig_t&,
                                          ServoEstimate&, RowWorkers*);
template void estimate_field_servo<uint16_t>(const uint16_t*, int, int, double, const FieldServoConfig_t&,
                                             ServoEstimate&, RowWorkers*);

}  // namespace quorvex::core
