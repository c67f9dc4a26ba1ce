// The encoders tried per codec family, and the name tests that decide how each is configured.
// Hardware encoders come first; FFmpeg's software encoders close each list so that an export
// works on a machine without VideoToolbox, NVENC or Quick Sync.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace quorvex::core {

// Family index 1 is H.265, 2 ProRes; every other value is H.264 (index 0).
int CodecFamilyIndex(int codec);

// Candidate names in order of preference for a family index.
const std::vector<std::string>& CodecCandidates(int familyIndex);

// Candidates for ProRes 4444 and 4444 XQ (4:4:4 10-bit).
const std::vector<std::string>& Prores4444Candidates();

// Contains "videotoolbox", "qsv", "nvenc", "amf" or "vaapi" (case-sensitive).
bool IsHardwareEncoderName(const std::string& name);
// Ends in "_mf".
bool IsMediaFoundationName(const std::string& name);
// FFmpeg's own software encoders of the lists: "libx264", "libx265", "prores_ks".
bool IsSoftwareFallbackName(const std::string& name);

// The preset an export opens a name containing "libx264" or "libx265" with: the slowest one (the
// best picture at a given bitrate) that still codes 3840x2160 at 24 frames/s or more on 8 cores
// (bench_encode). Null for every other encoder. The preset only raises the features the job's
// profile allows (ultrafast would code any H.264 profile as Constrained Baseline).
const char* SoftwareEncoderPreset(const std::string& name);

// prores_ks quantiser per profile key: a fixed quantiser skips the per-slice rate search, which
// is most of prores_ks's time, and keeps quality near each profile's intended data rate.
int ProResQuantiser(const std::string& key);

// Frame threads prores_ks opens with, for pictures of pictureBytes on `cores` cores. Each thread
// codes whole frames and keeps, beside the picture it codes, a packet buffer for the largest
// frame the profile allows, zero-filled and so resident: together about twice the picture (some
// 120 MB a thread at 4608x3072 in 4:2:2 10-bit). As many threads as cores while that stays within
// kProResThreadMemory, and at least two. prores_ks codes every frame on its own, so the count
// changes how fast a file is written, not its bytes.
inline constexpr int64_t kProResThreadMemory = int64_t{320} << 20;
int ProResFrameThreads(int64_t pictureBytes, int cores);

// Pixel format of the support probe's test open.
AVPixelFormat ProbePixelFormat(const std::string& name);

}  // namespace quorvex::core
