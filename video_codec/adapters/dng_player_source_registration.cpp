#include "video_codec/adapters/dng_player_source_registration.h"

#include <memory>
#include <optional>

#include "core/player/player_source_kind.h"
#include "video_codec/adapters/dng_decoder_adapter.h"

namespace quorvex::core {

void registerDngPlayerSource() {
    setPlayerSourceClassifier([](const Decoder& decoder) -> std::optional<PlayerSourceInfo> {
        const auto* dng = dynamic_cast<const DngDecoderAdapter*>(&decoder);
        if (dng == nullptr) return std::nullopt;
        // Parallel decode workers open their own adapters on the same file or folder.
        return PlayerSourceInfo{PlayerSourceKind::Dng, dng->sourcePath(),
                                [] { return std::make_shared<DngDecoderAdapter>(); }};
    });
}

}  // namespace quorvex::core
