/*
 * Creates the decoder for a clip path, and asks a decoder afterwards why its open failed. The
 * legacy creator sits in one mutex-guarded slot; CreateDecoderForSource reads it only when the
 * environment asks for the legacy decoder, and builds the rebuilt one otherwise or when the legacy
 * one cannot be had.
 */
#include "core/decoder/decoder_factory.h"

#include <mutex>

#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "core/decoder/source_type.h"
#include "core/utils/env.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

std::mutex& legacyMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hold legacyMutex() while using the returned reference. Both statics are constructed on first
// use, so registration also works during static initialization.
LegacyQvxcDecoderCreator& legacyCreator() {
    static LegacyQvxcDecoderCreator creator;
    return creator;
}

}  // namespace

void setLegacyQvxcDecoderFactory(LegacyQvxcDecoderCreator creator) {
    std::lock_guard<std::mutex> lock(legacyMutex());
    legacyCreator() = std::move(creator);
}

bool hasLegacyQvxcDecoderFactory() {
    std::lock_guard<std::mutex> lock(legacyMutex());
    return static_cast<bool>(legacyCreator());
}

bool legacyQvxcDecoderRequested() {
    int value = 0;
    return getenvPositive("QUORVEX_USE_LEGACY_QVXC", value);
}

std::shared_ptr<Decoder> CreateDecoderForSource(const std::string& path) {
    if (ClassifySourcePath(path) != SourceType::Qvxc) return {};
    if (legacyQvxcDecoderRequested()) {
        LegacyQvxcDecoderCreator creator;
        {
            // The creator is copied under the lock and called after its release, so a creator that
            // itself uses the registration functions cannot deadlock.
            std::lock_guard<std::mutex> lock(legacyMutex());
            creator = legacyCreator();
        }
        if (creator) {
            try {
                // An exception and an empty result end alike, in the warning and then the rebuilt
                // decoder.
                if (auto decoder = creator()) return decoder;
            } catch (...) {
            }
            LogBuilder(Logger::Warning) << "[DecoderFactory] legacy qvxc decoder could not be "
                                           "created; using the rebuilt decoder";
        } else {
            LogBuilder(Logger::Warning) << "[DecoderFactory] QUORVEX_USE_LEGACY_QVXC is set but "
                                           "no legacy qvxc decoder is available; using the "
                                           "rebuilt decoder";
        }
    }
    try {
        return std::make_shared<QvxcRebuiltDecoderAdapter>();
    } catch (...) {
        return {};
    }
}

std::string OpenFailureReason(const Decoder* decoder) {
    // dynamic_cast yields null for a null pointer as well as for another decoder type, so both
    // give an empty reason.
    if (const auto* rebuilt = dynamic_cast<const QvxcRebuiltDecoderAdapter*>(decoder)) return rebuilt->lastOpenError();
    return {};
}

bool OpenFoundNoClip(const Decoder* decoder) {
    const auto* rebuilt = dynamic_cast<const QvxcRebuiltDecoderAdapter*>(decoder);
    return rebuilt != nullptr && rebuilt->lastOpenFoundNoClip();
}

}  // namespace quorvex::core
