// Registers the codec library's adapter with the decoder factory when the program starts.
#include "video_codec/adapters/legacy_qvxc_decoder_registration.h"

namespace {

const bool kRegistered = (quorvex::core::registerLegacyQvxcDecoder(), true);

}  // namespace
