#include "core/isp/preview_mosaic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/utils/row_workers.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorvex::core {
namespace {

constexpr double kExponent = 1.0 / 2.4;  // the display transfer's
constexpr int kInverseSteps = 4096;

// Power values of every sample value up to white for the four Bayer positions of one set of
// levels (samples above white count as white), and the way back from a mean. The tables of a
// 10-bit frame fit the first-level cache; building them costs a pow per entry, so the last ones
// are kept.
struct PowerTables {
    std::array<float, 4> black{};
    int top = 0;                                // the largest sample value in the tables
    std::array<std::vector<float>, 4> forward;  // max(v - black, 0)^exponent
    // The two positions of an upper (0) or lower (1) pixel row, interleaved: [2 v + (x & 1)].
    std::array<std::vector<float>, 2> rowPairs;
    // (k x step)^(1 / exponent) for k = 0 .. kInverseSteps, per position.
    std::array<std::vector<float>, 4> inverse;
    std::array<float, 4> step{};

    PowerTables(const std::array<float, 4>& levels, int white) : black(levels), top(white) {
        for (int t = 0; t < 4; ++t) {
            forward[t].resize(static_cast<size_t>(top) + 1);
            for (int v = 0; v <= top; ++v) {
                forward[t][v] = static_cast<float>(std::pow(std::max(0.0, v - static_cast<double>(black[t])), kExponent));
            }
            const double highest = forward[t][static_cast<size_t>(top)];
            if (t % 2 == 1) {
                std::vector<float>& pairs = rowPairs[static_cast<size_t>(t / 2)];
                pairs.resize(2 * (static_cast<size_t>(top) + 1));
                for (int v = 0; v <= top; ++v) {
                    pairs[2 * static_cast<size_t>(v)] = forward[t - 1][static_cast<size_t>(v)];
                    pairs[2 * static_cast<size_t>(v) + 1] = forward[t][static_cast<size_t>(v)];
                }
            }
            step[t] = static_cast<float>(std::max(highest, 1e-6) / kInverseSteps);
            inverse[t].resize(kInverseSteps + 2);
            for (int k = 0; k <= kInverseSteps + 1; ++k) {
                inverse[t][k] = static_cast<float>(std::pow(k * static_cast<double>(step[t]), 1.0 / kExponent));
            }
        }
    }

    // The level above black whose power is `mean`.
    float level(int t, float mean) const {
        const float position = std::clamp(mean / step[t], 0.0f, static_cast<float>(kInverseSteps));
        const int k = static_cast<int>(position);
        const float f = position - static_cast<float>(k);
        return inverse[t][k] + (inverse[t][k + 1] - inverse[t][k]) * f;
    }
};

std::shared_ptr<const PowerTables> powerTablesFor(const float blackLevels[4], int white) {
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const PowerTables>> kept;
    const std::array<float, 4> levels{blackLevels[0], blackLevels[1], blackLevels[2], blackLevels[3]};
    std::lock_guard lock(mutex);
    for (const auto& tables : kept) {
        if (tables->black == levels && tables->top == white) return tables;
    }
    auto tables = std::make_shared<const PowerTables>(levels, white);
    if (kept.size() >= 2) kept.erase(kept.begin());
    kept.push_back(tables);
    return tables;
}

// The powers of one pixel row's samples (count even): pairs[2 min(v, top) + (x & 1)].
void rowPowers(const uint16_t* samples, float* out, int count, const float* pairs, int top) {
    const auto highest = static_cast<uint16_t>(top);
    for (int x = 0; x < count; x += 2) {
        out[x] = pairs[2 * static_cast<size_t>(std::min(samples[x], highest))];
        out[x + 1] = pairs[2 * static_cast<size_t>(std::min(samples[x + 1], highest)) + 1];
    }
}

#if defined(__x86_64__)
// The same with AVX2 gathers, eight samples at a time.
__attribute__((target("avx2"))) void rowPowersAvx2(const uint16_t* samples, float* out, int count,
                                                    const float* pairs, int top) {
    const __m256i highest = _mm256_set1_epi32(top);
    const __m256i parity = _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x));
        __m256i index = _mm256_min_epi32(_mm256_cvtepu16_epi32(raw), highest);
        index = _mm256_add_epi32(_mm256_slli_epi32(index, 1), parity);
        _mm256_storeu_ps(out + x, _mm256_i32gather_ps(pairs, index, 4));
    }
    if (x < count) rowPowers(samples + x, out + x, count - x, pairs, top);
}
#endif

using RowPowersFn = void (*)(const uint16_t*, float*, int, const float*, int);

RowPowersFn rowPowersFunction() {
#if defined(__x86_64__)
    static const RowPowersFn chosen = __builtin_cpu_supports("avx2") ? rowPowersAvx2 : rowPowers;
    return chosen;
#else
    return rowPowers;
#endif
}

// The quads (in one direction) each output pixel covers and by how much: output i covers
// [first + i x size, first + (i + 1) x size) in quad units.
struct Coverage {
    std::vector<int> begin;   // per output: index into quads/weights
    std::vector<int> quads;
    std::vector<float> weights;
    std::vector<float> total;  // per output: the sum of its weights

    Coverage(double first, double last, int outputs, int quadCount) {
        const double size = (last - first) / outputs;
        begin.reserve(static_cast<size_t>(outputs) + 1);
        total.reserve(static_cast<size_t>(outputs));
        for (int i = 0; i < outputs; ++i) {
            begin.push_back(static_cast<int>(quads.size()));
            const double from = first + i * size;
            const double to = first + (i + 1) * size;
            double sum = 0.0;
            for (int q = std::max(0, static_cast<int>(std::floor(from))); q < std::min(quadCount, static_cast<int>(std::ceil(to))); ++q) {
                const double w = std::min<double>(q + 1, to) - std::max<double>(q, from);
                if (w <= 0.0) continue;
                quads.push_back(q);
                weights.push_back(static_cast<float>(w));
                sum += w;
            }
            total.push_back(static_cast<float>(sum));
        }
        begin.push_back(static_cast<int>(quads.size()));
    }
};

}  // namespace

double PreviewRegion::reduction() const {
    if (!valid()) return 1.0;
    return std::min((x1 - x0) / width, (y1 - y0) / height);
}

RawFrame reducePreviewMosaic(const RawFrame& frame, const PreviewRegion& region, RowWorkers* workers,
                             std::shared_ptr<SampleBuffer> spare) {
    const int quadsX = static_cast<int>(frame.width / 2);
    const int quadsY = static_cast<int>(frame.height / 2);
    const size_t stride = frame.stride != 0 ? frame.stride : frame.width;
    if (!region.valid() || quadsX < 1 || quadsY < 1 || !frame.data || stride < frame.width ||
        frame.data->size() < stride * (frame.height - 1) + frame.width) {
        return RawFrame{};
    }

    // Six fractional bits for 10-bit samples; fewer as white grows, none at 16 bits.
    const double white = std::max(1.0, static_cast<double>(frame.metadata.whiteLevel));
    int scale = 1;
    while (scale < 64 && white * (2 * scale) <= 65535.0) scale *= 2;

    RawFrame reduced;
    reduced.width = static_cast<uint32_t>(2 * region.width);
    reduced.height = static_cast<uint32_t>(2 * region.height);
    reduced.stride = reduced.width;
    reduced.timestampUs = frame.timestampUs;
    reduced.frameIndex = frame.frameIndex;
    reduced.metadata = frame.metadata;
    reduced.postProcessGeneration = frame.postProcessGeneration;
    for (float& level : reduced.metadata.blackLevel) level *= static_cast<float>(scale);
    reduced.metadata.whiteLevel = static_cast<float>(frame.metadata.whiteLevel * scale);
    const size_t samples = static_cast<size_t>(reduced.width) * reduced.height;
    reduced.data = spare && spare->size() == samples ? std::move(spare) : std::make_shared<SampleBuffer>(samples);

    const int top = std::clamp(static_cast<int>(std::ceil(white)), 1, 65535);
    const std::shared_ptr<const PowerTables> tables = powerTablesFor(frame.metadata.blackLevel, top);
    // A sample stands for the two pixels around its own position, so the two positions of a quad
    // in one direction see the pixel's area shifted by a quarter of a quad either way.
    const Coverage columns[2] = {Coverage(region.x0 / 2.0 + 0.25, region.x1 / 2.0 + 0.25, region.width, quadsX),
                                 Coverage(region.x0 / 2.0 - 0.25, region.x1 / 2.0 - 0.25, region.width, quadsX)};
    const Coverage rows[2] = {Coverage(region.y0 / 2.0 + 0.25, region.y1 / 2.0 + 0.25, region.height, quadsY),
                              Coverage(region.y0 / 2.0 - 0.25, region.y1 / 2.0 - 0.25, region.height, quadsY)};
    // Source quad columns any output column reads.
    int firstQuad = quadsX;
    int lastQuad = 0;
    for (const Coverage& c : columns) {
        if (c.quads.empty()) continue;
        firstQuad = std::min(firstQuad, *std::min_element(c.quads.begin(), c.quads.end()));
        lastQuad = std::max(lastQuad, *std::max_element(c.quads.begin(), c.quads.end()) + 1);
    }
    if (lastQuad <= firstQuad) return RawFrame{};
    const int spanQuads = lastQuad - firstQuad;
    const int spanSamples = 2 * spanQuads;
    // Per column position: each output column's quads (as offsets into a row of powers) and
    // their weights divided by the column's total, so sums come out as means.
    std::vector<int> offsets[2];
    std::vector<float> shares[2];
    for (int dx = 0; dx < 2; ++dx) {
        const Coverage& c = columns[dx];
        for (size_t n = 0; n < c.quads.size(); ++n) {
            offsets[dx].push_back(2 * (c.quads[n] - firstQuad) + dx);
        }
        for (int x = 0; x < region.width; ++x) {
            for (int n = c.begin[static_cast<size_t>(x)]; n < c.begin[static_cast<size_t>(x) + 1]; ++n) {
                shares[dx].push_back(c.weights[static_cast<size_t>(n)] / c.total[static_cast<size_t>(x)]);
            }
        }
    }
    const uint16_t* source = frame.data->data();
    uint16_t* target = reduced.data->data();
    const RowPowersFn convert = rowPowersFunction();

    runRows(workers, region.height, [&](int begin, int end) {
        // Powers of the source rows in use, each row converted once (neighbouring output rows
        // share rows): a ring indexed by row.
        constexpr int kRing = 16;
        std::vector<float> ring(static_cast<size_t>(kRing) * spanSamples);
        std::array<int, kRing> ringRow;
        ringRow.fill(-1);
        auto powers = [&](int pixelRow) -> const float* {
            float* slot = ring.data() + static_cast<size_t>(pixelRow % kRing) * spanSamples;
            if (ringRow[static_cast<size_t>(pixelRow % kRing)] == pixelRow) return slot;
            ringRow[static_cast<size_t>(pixelRow % kRing)] = pixelRow;
            const uint16_t* samples = source + static_cast<size_t>(pixelRow) * stride + 2 * static_cast<size_t>(firstQuad);
            convert(samples, slot, spanSamples, tables->rowPairs[static_cast<size_t>(pixelRow & 1)].data(), top);
            return slot;
        };
        std::vector<float> column(static_cast<size_t>(spanSamples));
        std::vector<float> means(static_cast<size_t>(region.width) * 4);
        for (int y = begin; y < end; ++y) {
            for (int dy = 0; dy < 2; ++dy) {
                // Weighted mean of the rows, then each quad's share to the output columns.
                const Coverage& cover = rows[dy];
                std::fill(column.begin(), column.end(), 0.0f);
                const float rowTotal = cover.total[static_cast<size_t>(y)];
                for (int n = cover.begin[static_cast<size_t>(y)]; n < cover.begin[static_cast<size_t>(y) + 1]; ++n) {
                    const float w = cover.weights[static_cast<size_t>(n)] / rowTotal;
                    const float* p = powers(2 * cover.quads[static_cast<size_t>(n)] + dy);
                    float* c = column.data();
                    for (int x = 0; x < spanSamples; ++x) c[x] += w * p[x];
                }
                for (int dx = 0; dx < 2; ++dx) {
                    const int t = 2 * dy + dx;
                    const std::vector<int>& begins = columns[dx].begin;
                    const int* offset = offsets[dx].data();
                    const float* share = shares[dx].data();
                    const float* c = column.data();
                    for (int x = 0; x < region.width; ++x) {
                        float sum = 0.0f;
                        for (int n = begins[static_cast<size_t>(x)]; n < begins[static_cast<size_t>(x) + 1]; ++n) {
                            sum += share[n] * c[offset[n]];
                        }
                        means[static_cast<size_t>(x) * 4 + t] = sum;
                    }
                }
            }
            uint16_t* outRows[2] = {target + static_cast<size_t>(2 * y) * reduced.width,
                                    target + static_cast<size_t>(2 * y + 1) * reduced.width};
            for (int x = 0; x < region.width; ++x) {
                for (int t = 0; t < 4; ++t) {
                    const float level = tables->black[t] + tables->level(t, means[static_cast<size_t>(x) * 4 + t]);
                    const float scaled = std::clamp(level * static_cast<float>(scale) + 0.5f, 0.0f, 65535.0f);
                    outRows[t >> 1][2 * x + (t & 1)] = static_cast<uint16_t>(scaled);
                }
            }
        }
    });
    return reduced;
}

}  // namespace quorvex::core
