// Hands the decoder factory the codec library's adapter, so QUORVEX_USE_LEGACY_QVXC can select
// it. Core cannot reach the codec library itself; the program (or a test) registers it once.
// Linking the object library quorvex_legacy_decoder_autoregister registers it at start-up.
#pragma once

namespace quorvex::core {

void registerLegacyQvxcDecoder();

}  // namespace quorvex::core
