/*
 * Works out what kind of source a decoder is: a registered classifier is asked first, then the
 * built-in type and back-end name checks, and Other is the answer when nothing matches.
 */
#include "core/player/player_source_kind.h"

#include <cstring>
#include <mutex>

#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"

namespace quorvex::core {
namespace {

std::mutex& classifierMutex() {
    static std::mutex mutex;
    return mutex;
}

PlayerSourceClassifier& registeredClassifier() {
    static PlayerSourceClassifier classifier;
    return classifier;
}

}  // namespace

void setPlayerSourceClassifier(PlayerSourceClassifier classifier) {
    std::lock_guard lock(classifierMutex());
    registeredClassifier() = std::move(classifier);
}

PlayerSourceInfo classifyPlayerSource(const Decoder& decoder) {
    PlayerSourceClassifier classifier;
    {
        // Copied out so the call below runs without the mutex: a classifier may then register
        // another one without deadlocking, and a replacement cannot destroy it mid-call.
        std::lock_guard lock(classifierMutex());
        classifier = registeredClassifier();
    }
    if (classifier) {
        if (auto info = classifier(decoder)) return *info;
    }
    if (dynamic_cast<const QvxcRebuiltDecoderAdapter*>(&decoder)) return {PlayerSourceKind::Rebuilt, {}, {}};
    if (const auto* clip = dynamic_cast<const QvxcDecoderBase*>(&decoder)) {
        if (std::strcmp(clip->backendName(), "legacy") == 0) {
            return {PlayerSourceKind::Legacy, clip->getFilePath(), {}};
        }
    }
    return {};
}

}  // namespace quorvex::core
