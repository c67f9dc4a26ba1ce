/*
 * Gives the decoder factory a callback that makes a new, unopened QVXCDecoderAdapter per call,
 * returned through its QvxcDecoderBase interface.
 */
#include "video_codec/adapters/legacy_qvxc_decoder_registration.h"

#include <memory>

#include "core/decoder/decoder_factory.h"
#include "video_codec/adapters/qvxc_decoder_adapter.h"

namespace quorvex::core {

void registerLegacyQvxcDecoder() {
    setLegacyQvxcDecoderFactory([]() -> std::shared_ptr<QvxcDecoderBase> {
        return std::make_shared<QVXCDecoderAdapter>();
    });
}

}  // namespace quorvex::core
