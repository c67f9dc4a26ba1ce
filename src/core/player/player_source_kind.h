// What kind of clip source the player holds, and the path a second decoder instance can be
// opened on. The decoder kinds of the codec library and the DNG reader live above core, so they
// are recognised by what they report (the clip back-end name) or by a classifier that the layer
// owning them registers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/decoder/decoder.h"

namespace quorvex::core {

enum class PlayerSourceKind {
    Rebuilt,  // the own clip decoder: no reopenable path for parallel workers
    Legacy,   // the codec library's clip decoder
    Dng,      // a DNG file or DNG sequence
    Other,
};

struct PlayerSourceInfo {
    PlayerSourceKind kind = PlayerSourceKind::Other;
    // The path parallel decode workers open their own decoders on; empty when there is none.
    std::string reopenPath;
    // Makes an unopened decoder of the same kind for reopenPath; the decoder factory when empty.
    std::function<std::shared_ptr<Decoder>()> createDecoder;
};

// Consulted before the built-in rules; returns nothing for decoders it does not know. An empty
// function unregisters. Called on the decode thread.
using PlayerSourceClassifier = std::function<std::optional<PlayerSourceInfo>(const Decoder&)>;
void setPlayerSourceClassifier(PlayerSourceClassifier classifier);

PlayerSourceInfo classifyPlayerSource(const Decoder& decoder);

}  // namespace quorvex::core
