// Creation of the decoder for a path: the own rebuilt decoder by default, the maker codec
// library's adapter when QUORVEX_USE_LEGACY_QVXC is a number above 0.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/decoder/decoder.h"

namespace quorvex::core {

// A new, unopened decoder for a clip path; empty unless the path classifies as Qvxc.
std::shared_ptr<Decoder> CreateDecoderForSource(const std::string& path);

// The codec library lives above core, so it hands core its creator at start-up (or a test
// does). While none is registered, the legacy request falls back to the rebuilt decoder with a
// warning. Passing an empty function unregisters.
using LegacyQvxcDecoderCreator = std::function<std::shared_ptr<QvxcDecoderBase>()>;
void setLegacyQvxcDecoderFactory(LegacyQvxcDecoderCreator creator);
bool hasLegacyQvxcDecoderFactory();

// Whether QUORVEX_USE_LEGACY_QVXC asks for the codec library's decoder.
bool legacyQvxcDecoderRequested();

// The decoder's own words for why its last open failed ("file is smaller than its header");
// empty when it has none to give.
std::string OpenFailureReason(const Decoder* decoder);

// Whether the decoder's last open failed because the file holds no clip (it was read, but its
// header describes no frame of the format), not because it could not be read.
bool OpenFoundNoClip(const Decoder* decoder);

}  // namespace quorvex::core
