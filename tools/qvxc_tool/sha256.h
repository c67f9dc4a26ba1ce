// SHA-256 (FIPS 180-4), for the tool's per-frame digests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvex::tools {

class Sha256 {
public:
    Sha256();
    void update(const void* data, size_t length);
    std::array<uint8_t, 32> finish();
    // Lower-case hex digest of finish().
    std::string finishHex();

    static std::string hexOf(const void* data, size_t length);

private:
    void block(const uint8_t* chunk);

    uint32_t state_[8];
    uint8_t buffer_[64];
    size_t buffered_ = 0;
    uint64_t totalBytes_ = 0;
};

}  // namespace quorvex::tools
