#include "core/raw/dither_table.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <random>
#include <unordered_map>

namespace quorvex::core {

namespace {

std::mutex& ditherMutex() {
    static std::mutex mutex;
    return mutex;
}

// Every distinct frame geometry keeps its table for the rest of the run.
std::unordered_map<int, std::shared_ptr<const std::vector<float>>>& ditherCache() {
    static std::unordered_map<int, std::shared_ptr<const std::vector<float>>> cache;
    return cache;
}

std::shared_ptr<const std::vector<float>> generateDither(int n) {
    auto table = std::make_shared<std::vector<float>>(static_cast<size_t>(n), 0.0f);
    std::mt19937 generator(42);
    constexpr float kScale = 1.0f / 4294967296.0f;  // 2^-32, exact in float
    for (int k = 0; k < n; ++k) {
        const uint32_t u1 = generator();
        const uint32_t u2 = generator();
        // Single precision throughout: two uniform draws on [0, 1) minus one (TPDF).
        const float sum = static_cast<float>(u1) + static_cast<float>(u2);
        const float scaled = sum * kScale;
        (*table)[static_cast<size_t>(k)] = scaled + -1.0f;
    }
    return table;
}

}  // namespace

std::shared_ptr<const std::vector<float>> get_dither(int n) {
    n = std::max(n, 0);
    std::lock_guard<std::mutex> lock(ditherMutex());
    auto& cache = ditherCache();
    const auto found = cache.find(n);
    if (found != cache.end()) return found->second;
    auto table = generateDither(n);
    cache.emplace(n, table);
    return table;
}

}  // namespace quorvex::core

extern "C" {

void correct_float_copy_dither_c(int count, float* dst) {
    if (dst == nullptr || count <= 0) return;
    try {
        const auto table = quorvex::core::get_dither(count);
        std::copy(table->begin(), table->end(), dst);
    } catch (...) {
        // Out of memory: nothing written, as for an invalid request.
    }
}

}  // extern "C"
