// Saves the process-wide encoder support cache and puts it back when the test ends, so a test
// can pin the candidate lists (or clear them) without leaking into other tests.
#pragma once

#include <string>
#include <vector>

#include "core/encoder/encoder_support_state.h"

namespace quorvex::test {

class SupportStateScope {
public:
    SupportStateScope() {
        auto& state = core::GetEncoderSupportState();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (int i = 0; i < 3; ++i) {
            probed_[i] = state.probed[i];
            supported_[i] = state.supported[i];
        }
    }
    ~SupportStateScope() {
        auto& state = core::GetEncoderSupportState();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (int i = 0; i < 3; ++i) {
            state.probed[i] = probed_[i];
            state.supported[i] = supported_[i];
        }
    }
    SupportStateScope(const SupportStateScope&) = delete;
    SupportStateScope& operator=(const SupportStateScope&) = delete;

    // Marks a family probed with exactly these names.
    void pin(int family, std::vector<std::string> names) {
        auto& state = core::GetEncoderSupportState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.probed[family] = true;
        state.supported[family] = std::move(names);
    }
    // Forgets every family's result.
    void forgetAll() {
        auto& state = core::GetEncoderSupportState();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (int i = 0; i < 3; ++i) {
            state.probed[i] = false;
            state.supported[i].clear();
        }
    }
    // The software encoders only, so results do not depend on this machine's GPU.
    void pinSoftware() {
        pin(0, {"libx264"});
        pin(1, {"libx265"});
        pin(2, {"prores_ks"});
    }

private:
    bool probed_[3] = {};
    std::vector<std::string> supported_[3];
};

}  // namespace quorvex::test
